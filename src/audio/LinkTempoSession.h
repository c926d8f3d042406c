#pragma once

#include "audio/TempoSession.h"

#include <memory>

// The tempo session over Ableton Link. This is the only file pair that sees the
// Link headers (they take long to compile).
//
// The user's enable choice is stored in the user defaults ("linkEnabled") and read at creation; it is
// off by default, since an enabled session sends multicast on every interface.
class LinkTempoSession : public TempoSession {
public:
    explicit LinkTempoSession(double beatsPerMinute);
    ~LinkTempoSession() override;

    bool isEnabled() const override;
    void setEnabled(bool enabled) override;
    bool isActive() const override;
    void setActive(bool active) override;
    std::size_t numPeers() const override;

    TempoSessionState& captureAudioSessionState() override;
    void commitAudioSessionState() override;

    // The stored enable choice.
    static bool storedEnabled();
    static void storeEnabled(bool enabled);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
