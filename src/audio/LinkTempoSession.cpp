/*
 * Adapts an ableton::Link instance to the TempoSession interface. Link runs only while both the
 * user's stored choice and the active flag are on, and apply() works that out again after each
 * change to either. The audio side captures the session state into one reused LinkState, reads and
 * changes it through TempoSessionState, then commits it back. Host clock times are turned into the
 * microseconds Link expects.
 */
#include "audio/LinkTempoSession.h"

#include "platform/HostClock.h"
#include "platform/UserDefaults.h"

#include <ableton/Link.hpp>
#include <optional>

namespace {

const QString enabledKey = QStringLiteral("linkEnabled");

// Link takes times in microseconds, so host clock ticks are converted and then narrowed to the
// duration's representation.
std::chrono::microseconds micros(uint64_t hostTime)
{
    return std::chrono::microseconds(
        static_cast<std::chrono::microseconds::rep>(HostClock::ticksToMicroseconds(hostTime)));
}

class LinkState : public TempoSessionState {
public:
    // Empty until the first capture, and every override dereferences it, so a LinkState is only
    // usable after captureAudioSessionState has filled it.
    std::optional<ableton::Link::SessionState> state;

    double tempo() const override { return state->tempo(); }
    void setTempo(double beatsPerMinute, uint64_t hostTime) override
    {
        state->setTempo(beatsPerMinute, micros(hostTime));
    }
    double beatAtTime(uint64_t hostTime, double quantum) const override
    {
        return state->beatAtTime(micros(hostTime), quantum);
    }
    void requestBeatAtTime(double beat, uint64_t hostTime, double quantum) override
    {
        state->requestBeatAtTime(beat, micros(hostTime), quantum);
    }
    bool isPlaying() const override { return state->isPlaying(); }
    void setIsPlaying(bool playing, uint64_t hostTime) override { state->setIsPlaying(playing, micros(hostTime)); }
};

} // namespace

struct LinkTempoSession::Impl {
    explicit Impl(double bpm)
        : link(bpm)
    {
    }
    ableton::Link link;
    // One object serves every capture, so the reference captureAudioSessionState returns stays
    // valid for the session's lifetime; each capture replaces the state it holds.
    LinkState captured;
    bool enabled = false;
    bool active = false;

    // Both flags must be on; turning either one off disables Link.
    void apply() { link.enable(enabled && active); }
};

LinkTempoSession::LinkTempoSession(double beatsPerMinute)
    : impl_(std::make_unique<Impl>(beatsPerMinute))
{
    impl_->enabled = storedEnabled();
}

LinkTempoSession::~LinkTempoSession() { impl_->link.enable(false); }

bool LinkTempoSession::isEnabled() const { return impl_->enabled; }

void LinkTempoSession::setEnabled(bool enabled)
{
    impl_->enabled = enabled;
    storeEnabled(enabled);
    impl_->apply();
}

bool LinkTempoSession::isActive() const { return impl_->active; }

void LinkTempoSession::setActive(bool active)
{
    impl_->active = active;
    impl_->apply();
}

std::size_t LinkTempoSession::numPeers() const { return impl_->link.numPeers(); }

TempoSessionState& LinkTempoSession::captureAudioSessionState()
{
    impl_->captured.state.emplace(impl_->link.captureAudioSessionState());
    return impl_->captured;
}

void LinkTempoSession::commitAudioSessionState()
{
    // Before the first capture there is nothing to commit, so the call does nothing.
    if (impl_->captured.state)
        impl_->link.commitAudioSessionState(*impl_->captured.state);
}

// A missing key reads as off.
bool LinkTempoSession::storedEnabled() { return UserDefaults::standard().boolean(enabledKey).value_or(false); }

void LinkTempoSession::storeEnabled(bool enabled) { UserDefaults::standard().setBool(enabledKey, enabled); }
