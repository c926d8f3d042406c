/*
 * The instrument presets as a value type over the Value enum. It converts implicitly from and to
 * Value and exposes its position in declaration order. instrument() gives the preset's Instrument.
 */
#pragma once

#include "model/Instrument.h"

#include <QList>
#include <optional>

// The instrument presets.
class Instruments {
public:
    // Declaration order is a stored contract: older settings select a preset by position.
    enum Value : int {
        ConcertInstrument,
        Voice,
        Flute,
        AltoFluteG,
        Piccolo,
        Recorder,
        EFlatClarinet,
        BFlatClarinet,
        AClarinet,
        BassClarinet,
        Oboe,
        EnglishHorn,
        SopranoSax,
        AltoSax,
        TenorSax,
        BaritoneSax,
        Bassoon,
        Contrabassoon,
        Bagpipes,
        BFlatTrumpet,
        FrenchHorn,
        Baritone,
        Euphonium,
        Trombone,
        BassTrombone,
        Tuba,
        Violin,
        Viola,
        Cello,
        StringBass,
        Harp,
        Guitar,
        Ukelele,
        Banjo,
        Mandolin,
        Bells,
        Marimba,
        Vibraphone,
        Timpani,
        Glockenspiel,
        Xylophone,
        Piano,
    };

    constexpr Instruments() = default;
    constexpr Instruments(Value value)
        : value_(value)
    {
    }
    constexpr operator Value() const { return value_; }

    static const QList<Instruments>& allCases();
    static std::optional<Instruments> fromPosition(qsizetype position);
    // The position is the enum's raw value: 0 for ConcertInstrument up to 41 for Piano. Older
    // settings store this number, so reordering cases or inserting one would change which preset
    // they select.
    int position() const { return value_; }

    // The preset's value (a fresh copy each call).
    Instrument instrument() const;

private:
    Value value_ = ConcertInstrument;
};
