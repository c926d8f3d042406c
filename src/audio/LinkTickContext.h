#pragma once

#include <atomic>
#include <cstdint>

class TempoSession;
class TempoSessionState;

// What the audio service hands to the tempo-clock object (abl_link~) for each
// patch block: the session state captured for the current render callback and
// the host time at which the block will be heard.
//
// Thread rules: the state and the tick time are written on the render thread
// right before each block and read by the object within that block (same
// thread, under the engine's lock). The session is set on the main thread
// before the object is registered and only read afterwards.
class LinkTickContext {
public:
    static void publishSessionState(TempoSessionState* state) { state_ = state; }
    static TempoSessionState* sessionState() { return state_; }
    static void publishTickHostTime(uint64_t hostTime) { tickHostTime_ = hostTime; }
    static uint64_t tickHostTime() { return tickHostTime_; }

    static void setSession(TempoSession* session) { session_.store(session, std::memory_order_release); }
    static TempoSession* session() { return session_.load(std::memory_order_acquire); }

private:
    static inline TempoSessionState* state_ = nullptr;
    static inline uint64_t tickHostTime_ = 0;
    static inline std::atomic<TempoSession*> session_ { nullptr };
};
