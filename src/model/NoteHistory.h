#pragma once

#include <QtGlobal>

// The statistics of one note within a recording. Stored only inside the ordered
// list of its SessionData; it has no key of its own.
struct NoteHistory {
    qint64 note = 0;
    float averageDeviation = 0;
    double averageTimeUntilInTune = 0;
    double percentInTune = 0;
    double averageAttackDeviation = 0;
    double averageSustainDeviation = 0;
    double averageReleaseDeviation = 0;
    qint64 playCount = 0;

    bool operator==(const NoteHistory&) const = default;
};
