/*
 * Keeps one linear beat timeline: a host time in nanoseconds maps to originBeat plus the elapsed
 * seconds times bpm/60, and each query records its time.
 */
#include "support/FakeTempoSession.h"

#include <algorithm>

void FakeTempoSession::setTempo(double beatsPerMinute, uint64_t hostTime)
{
    ++tempoRequests;
    // Re-anchoring at the current beat keeps the beat continuous: at 120 bpm, 2 s after beat 0,
    // the origin becomes beat 4.
    originBeat = beatAtTime(hostTime, 4);
    originTime = hostTime;
    // The requested tempo is held within 20 to 999 bpm.
    bpm = std::clamp(beatsPerMinute, 20.0, 999.0);
}

double FakeTempoSession::beatAtTime(uint64_t hostTime, double) const
{
    remember(hostTime);
    const double seconds = (static_cast<double>(hostTime) - static_cast<double>(originTime)) / 1e9;
    return originBeat + seconds * bpm / 60.0;
}

void FakeTempoSession::requestBeatAtTime(double beat, uint64_t hostTime, double)
{
    // Alone in the session: the beat is mapped to the time exactly.
    originBeat = beat;
    originTime = hostTime;
}

void FakeTempoSession::setIsPlaying(bool on, uint64_t)
{
    ++playRequests;
    playing = on;
}

void FakeTempoSession::remember(uint64_t hostTime) const
{
    // A time repeated back to back is recorded once; once the array is full, further times are
    // dropped.
    if (queried > 0 && times[queried - 1] == hostTime)
        return;
    if (queried < times.size())
        times[queried++] = hostTime;
}
