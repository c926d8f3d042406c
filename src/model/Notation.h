#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class NotationSections;
struct Scale;

// A note-naming system. The raw value is both the stored setting and the name shown.
class Notation {
public:
    // Declaration order is a stored contract: older settings refer to a notation by position,
    // and the position indexes scales(). "Eurpoean" is spelled so in the stored values.
    enum Value : int {
        English,
        English_Sharp,
        English_Flat,
        Numbers,
        French_Sharp,
        French_Flat,
        Fixed_Do_Sharp,
        Fixed_Do_Flat,
        Moveable_Do_Ascending,
        Moveable_Do_Descending,
        Northern_Eurpoean_ES,
        Northern_Eurpoean_IS,
        Northern_European,
        Carnatic,
        Hindustani,
    };

    constexpr Notation() = default;
    constexpr Notation(Value value)
        : value_(value)
    {
    }
    constexpr operator Value() const { return value_; }

    static const QList<Notation>& allCases();
    // Exact, case-sensitive match of the raw value; anything else gives none.
    static std::optional<Notation> fromRawValue(const QString& rawValue);
    static std::optional<Notation> fromPosition(qsizetype position);

    const QString& rawValue() const;
    int position() const { return value_; }
    const Scale& scale() const;
    // The picker section that lists this notation.
    NotationSections section() const;

    // Encoded as its raw value text.
    QJsonValue toJson() const { return rawValue(); }
    static std::optional<Notation> fromJson(const QJsonValue& json);

private:
    Value value_ = English;
};

template <> struct std::hash<Notation> {
    size_t operator()(Notation n) const noexcept { return std::hash<int>()(n.position()); }
};
