#pragma once

#include <cstdint>

// One captured state of the network tempo session: its beat timeline and its
// start/stop state. Times are host times (HostClock ticks). Used on the render
// thread only, between capture and commit; every call is real-time safe.
class TempoSessionState {
public:
    virtual ~TempoSessionState() = default;

    virtual double tempo() const = 0;
    virtual void setTempo(double beatsPerMinute, uint64_t hostTime) = 0;
    virtual double beatAtTime(uint64_t hostTime, double quantum) const = 0;
    // Maps the beat to the time; in a session with peers the beat falls at the next
    // time with the same phase instead.
    virtual void requestBeatAtTime(double beat, uint64_t hostTime, double quantum) = 0;
    virtual bool isPlaying() const = 0;
    virtual void setIsPlaying(bool playing, uint64_t hostTime) = 0;
};
