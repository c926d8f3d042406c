#pragma once

// Private stand-in for the metronome manager while it is being written elsewhere: only the
// running state the tuner screen mirrors. Replaced by the real manager once it is on main.
class MetronomeManagerStandIn {
public:
    enum class State { on, off };

    static MetronomeManagerStandIn& shared()
    {
        static MetronomeManagerStandIn instance;
        return instance;
    }

    State state() const { return state_; }
    void setState(State state) { state_ = state; }

private:
    State state_ = State::off;
};
