#pragma once

#include "model/Instrument.h"

#include <QList>
#include <optional>

// Transpositions chosen by key: position i transposes by i − 11 semitones.
class Transpositions {
public:
    enum Value : int {
        CSHARP_Neg,
        D_Neg,
        EFLAT_Neg,
        E_Neg,
        F_Neg,
        FSHARP_Neg,
        G_Neg,
        AFLAT_Neg,
        A_Neg,
        BFLAT_Neg,
        B_Neg,
        C,
        CSHARP_Pos,
        D_Pos,
        EFLAT_Pos,
        E_Pos,
        F_Pos,
        FSHARP_Pos,
        G_Pos,
        AFLAT_Pos,
        A_Pos,
        BFLAT_Pos,
        B_Pos,
    };

    constexpr Transpositions() = default;
    constexpr Transpositions(Value value)
        : value_(value)
    {
    }
    constexpr operator Value() const { return value_; }

    static const QList<Transpositions>& allCases();
    static std::optional<Transpositions> fromPosition(qsizetype position);
    int position() const { return value_; }

    int semitones() const { return value_ - C; }
    // An instrument with the empty name, these semitones, type Other and clef Treble.
    Instrument instrument() const;

private:
    Value value_ = C;
};
