#pragma once

#include "model/NoteHistory.h"

#include <QString>
#include <vector>

// A recording's score and summary statistics.
struct SessionData {
    float averageDeviation = 0;
    double averageTimeUntilInTune = 0;
    double percentInTune = 0;
    bool hasAnimated = false;
    std::vector<NoteHistory> noteHistory;
    QString id;

    // True for a copy read from the database; a new object is unstored until
    // DatabaseService::create or a write stores a copy of it.
    bool isManaged = false;

    bool operator==(const SessionData& other) const
    {
        return averageDeviation == other.averageDeviation && averageTimeUntilInTune == other.averageTimeUntilInTune
            && percentInTune == other.percentInTune && hasAnimated == other.hasAnimated
            && noteHistory == other.noteHistory && id == other.id;
    }
};
