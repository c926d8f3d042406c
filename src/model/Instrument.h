#pragma once

#include "model/ClefType.h"
#include "model/InstrumentType.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

// An instrument or key the notes are written for. Sounding MIDI note = written + transposition.
// The empty name marks a transposition chosen by key rather than by instrument.
struct Instrument {
    QString name;
    int transposition = 0;
    InstrumentType type = InstrumentType::Other;
    ClefType clef = ClefType::Treble;

    bool operator==(const Instrument& other) const
    {
        return name == other.name && transposition == other.transposition && type == other.type && clef == other.clef;
    }

    // Stored form: {"name": text, "transposition": integer, "type": InstrumentType raw value,
    // "clef": ClefType raw value}. Decoding needs all four with those types and known raw values.
    QJsonObject toJson() const;
    // Anything but an object gives none.
    static std::optional<Instrument> fromJson(const QJsonValue& value);

    bool isChosenByKey() const { return name.isEmpty(); }
};
