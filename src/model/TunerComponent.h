#pragma once

#include <QJsonValue>
#include <QList>
#include <functional>
#include <optional>

// Which keyboard the tone-generator panel shows; stored as its raw integer.
class TunerComponent {
public:
    enum Value : int {
        ToneGenerator = 0, // the hexagonal tone keys
        Piano = 1, // the scrolling piano
    };

    constexpr TunerComponent() = default;
    constexpr TunerComponent(Value value)
        : value_(value)
    {
    }
    constexpr operator Value() const { return value_; }

    static const QList<TunerComponent>& allCases();
    static std::optional<TunerComponent> fromRawValue(int rawValue);
    int rawValue() const { return value_; }

    // JSON form: the bare raw integer.
    QJsonValue toJson() const { return rawValue(); }
    static std::optional<TunerComponent> fromJson(const QJsonValue& json);

private:
    Value value_ = ToneGenerator;
};

template <> struct std::hash<TunerComponent> {
    size_t operator()(TunerComponent c) const noexcept { return std::hash<int>()(c.rawValue()); }
};
