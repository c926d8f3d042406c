#pragma once

#include "model/SessionData.h"
#include "model/TuningHistory.h"

#include <QString>
#include <map>
#include <vector>

// A recording's score and per-note statistics, computed from its note events.
//
// Two comparisons with the in-tune tolerance, on purpose different at the
// boundary: a reading *reaches* tune (time until in tune) when |cents| <= tol,
// and *is* in tune (every percentage) when |cents| < tol.
class SessionStatistics {
public:
    using NoteEvent = std::vector<TuningHistory>;
    using NoteEvents = std::map<qint64, std::vector<NoteEvent>>;

    // Phase windows are 1/8 of an event's length, but never longer than this.
    static constexpr double maximumPhaseWindow = 0.125;
    // Time until in tune of a note that never came in tune.
    static constexpr double neverInTune = -1.0;

    // The tuning width, widened by the vibrato width when the tuning width is 2.
    static float inTuneTolerance(int tuningWidth, float vibratoWidth);

    static NoteHistory noteStatistics(qint64 note, const std::vector<NoteEvent>& events, float tolerance);

    // The summary with one NoteHistory per note, in the map's order. The score
    // (percentInTune) is the share of all the recording's readings that are in tune.
    static SessionData sessionData(const NoteEvents& allNoteHistory, float tolerance, const QString& id);

private:
    SessionStatistics() = delete;
};
