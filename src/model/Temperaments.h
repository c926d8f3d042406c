#pragma once

#include "model/Temperament.h"

#include <QList>
#include <QStringList>
#include <optional>

// The built-in temperaments.
class Temperaments {
public:
    // Declaration order is a stored contract: older settings name a built-in by position.
    enum Value : int {
        EQUAL,
        PYTHAGOREAN,
        JUST,
        PYTHAGOREANJUST,
        PERFECT,
        MINOR_THIRDS,
        ARON,
        ATTENUATED,
        ALMOST_EQUAL,
        BARNES_BACH,
        KELLNERS_BACH,
        KIRNBERGER_III,
        SHIFTED_VALLOTTI_YOUNG,
        VALLOTTI,
        WERCKMEISTER_III,
        WERCKMEISTER_IV,
        WERCKMEISTER_V,
        ROUSSEAU_II,
    };

    constexpr Temperaments() = default;
    constexpr Temperaments(Value value)
        : value_(value)
    {
    }
    constexpr operator Value() const { return value_; }

    static const QList<Temperaments>& allCases();
    static std::optional<Temperaments> fromPosition(qsizetype position);
    int position() const { return value_; }

    // A fresh value each call; its offsets list is shared constant data.
    Temperament temperament() const;

private:
    Value value_ = EQUAL;
};

// The temperament picker's groups and their headers, in the same order. Group 1 lists
// Just / Pure before Pythagorean, unlike the declaration order.
const QList<QList<Temperament>>& temperamentGroups();
const QStringList& temperamentGroupHeaders();
