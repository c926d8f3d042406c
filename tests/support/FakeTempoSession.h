#pragma once

#include "audio/TempoSession.h"

#include <array>
#include <cstdint>

// A tempo session without a network: one linear beat timeline that tests steer
// and inspect. It remembers the host times the audio path asked about (up to a
// fixed number, so recording never allocates on the render thread).
class FakeTempoSession : public TempoSession, public TempoSessionState {
public:
    // Session.
    bool isEnabled() const override { return enabled; }
    void setEnabled(bool on) override { enabled = on; }
    bool isActive() const override { return active; }
    void setActive(bool on) override { active = on; }
    std::size_t numPeers() const override { return peers; }
    TempoSessionState& captureAudioSessionState() override
    {
        ++captures;
        return *this;
    }
    void commitAudioSessionState() override { ++commits; }

    // Timeline: beat(t) = originBeat + (t - originTime) × tempo / 60 s.
    double tempo() const override { return bpm; }
    void setTempo(double beatsPerMinute, uint64_t hostTime) override;
    double beatAtTime(uint64_t hostTime, double quantum) const override;
    void requestBeatAtTime(double beat, uint64_t hostTime, double quantum) override;
    bool isPlaying() const override { return playing; }
    void setIsPlaying(bool on, uint64_t hostTime) override;

    // The distinct host times asked about, in order.
    std::size_t queriedTimeCount() const { return queried; }
    uint64_t queriedTime(std::size_t i) const { return times[i]; }
    void clearQueries() { queried = 0; }

    bool enabled = false;
    bool active = false;
    std::size_t peers = 0;
    int captures = 0;
    int commits = 0;
    double bpm = 120.0;
    bool playing = false;
    int playRequests = 0;
    int tempoRequests = 0;
    uint64_t originTime = 0;
    double originBeat = 0.0;

private:
    void remember(uint64_t hostTime) const;
    mutable std::array<uint64_t, 8192> times {};
    mutable std::size_t queried = 0;
};
