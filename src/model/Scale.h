#pragma once

#include "model/Note.h"

#include <QList>
#include <QString>

// The twelve names of one notation, pitch class 0 (C) to 11 (B).
struct Scale {
    static constexpr int pitchClassCount = 12;

    QString name; // the raw value of its notation
    QList<Note> notes;

    // The note of a pitch class; any integer wraps into 0...11 (a MIDI note number works as is).
    const Note& note(int pitchClass) const;
    static int pitchClass(int midiNote);

    bool operator==(const Scale&) const = default;
};

// The note-name table: one scale per notation, in the order of Notation::allCases().
// Built once on first use and shared read-only.
const QList<Scale>& scales();
