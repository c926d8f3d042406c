/*
 * A value type that wraps the Value enum so that a family can carry its stored text and its JSON
 * form. It converts implicitly from and to Value, so switches and comparisons work on it directly.
 * The std::hash specialization hashes the underlying int, which lets the type key unordered
 * containers.
 */
#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

// The family of an instrument. `Other` is stored and shown as "General".
class InstrumentType {
public:
    enum Value : int { Other, Woodwind, Brass, Strings, Percussion };

    constexpr InstrumentType() = default;
    constexpr InstrumentType(Value value)
        : value_(value)
    {
    }
    constexpr operator Value() const { return value_; }

    static const QList<InstrumentType>& allCases();
    static std::optional<InstrumentType> fromRawValue(const QString& rawValue);
    const QString& rawValue() const;

    QJsonValue toJson() const { return rawValue(); }
    static std::optional<InstrumentType> fromJson(const QJsonValue& json);

private:
    Value value_ = Other;
};

template <> struct std::hash<InstrumentType> {
    size_t operator()(InstrumentType t) const noexcept { return std::hash<int>()(t); }
};
