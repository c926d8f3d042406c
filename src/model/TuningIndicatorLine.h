#pragma once

#include <QJsonValue>
#include <QList>
#include <functional>
#include <optional>

// The trace style of the tuning indicator; stored as its raw integer.
class TuningIndicatorLine {
public:
    enum Value : int { connected = 0, disconnected = 1, none = 2 };

    constexpr TuningIndicatorLine() = default;
    constexpr TuningIndicatorLine(Value value)
        : value_(value)
    {
    }
    constexpr operator Value() const { return value_; }

    static const QList<TuningIndicatorLine>& allCases();
    static std::optional<TuningIndicatorLine> fromRawValue(int rawValue);
    int rawValue() const { return value_; }

    // JSON form: the bare raw integer.
    QJsonValue toJson() const { return rawValue(); }
    static std::optional<TuningIndicatorLine> fromJson(const QJsonValue& json);

private:
    Value value_ = connected;
};

template <> struct std::hash<TuningIndicatorLine> {
    size_t operator()(TuningIndicatorLine l) const noexcept { return std::hash<int>()(l.rawValue()); }
};
