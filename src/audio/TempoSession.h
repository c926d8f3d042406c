#pragma once

#include "audio/TempoSessionState.h"

#include <cstddef>

// The network tempo session as the audio service drives it.
//
// It joins the network only while it is both enabled (the user's choice, kept
// across runs) and active (audio is running). Main-thread members except the
// capture/commit pair, which the render thread calls around each callback.
class TempoSession {
public:
    virtual ~TempoSession() = default;

    virtual bool isEnabled() const = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual bool isActive() const = 0;
    virtual void setActive(bool active) = 0;
    // Peers in the session besides us. Thread-safe.
    virtual std::size_t numPeers() const = 0;
    bool isConnected() const { return isEnabled() && isActive() && numPeers() > 0; }

    // Render thread. The returned state stays valid until the next capture.
    virtual TempoSessionState& captureAudioSessionState() = 0;
    virtual void commitAudioSessionState() = 0;
};
