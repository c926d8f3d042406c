#pragma once

#include <QJsonValue>
#include <QList>
#include <optional>

// The clef an instrument reads; carried and stored only.
class ClefType {
public:
    enum Value : int { Treble = 0, AltoTreble = 1, Bass = 2, GrandStaff = 3 };

    constexpr ClefType() = default;
    constexpr ClefType(Value value)
        : value_(value)
    {
    }
    constexpr operator Value() const { return value_; }

    static const QList<ClefType>& allCases();
    static std::optional<ClefType> fromRawValue(int rawValue);
    int rawValue() const { return value_; }

    QJsonValue toJson() const { return rawValue(); }
    // Only a whole number naming a clef decodes.
    static std::optional<ClefType> fromJson(const QJsonValue& json);

private:
    Value value_ = Treble;
};

template <> struct std::hash<ClefType> {
    size_t operator()(ClefType c) const noexcept { return std::hash<int>()(c); }
};
