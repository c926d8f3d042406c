#pragma once

#include "platform/Disposable.h"

#include <chrono>
#include <functional>

class Scheduler;

// Calls an action at the display's refresh interval (about 60 times a second) on a
// clock, until invalidated or destroyed: what drives a position read-out while a player
// plays. Tests drive it with a VirtualScheduler. Main thread only.
class DisplayRefreshTimer {
public:
    static constexpr std::chrono::microseconds interval { 16667 };

    DisplayRefreshTimer(Scheduler& scheduler, std::function<void()> action);
    ~DisplayRefreshTimer();
    DisplayRefreshTimer(const DisplayRefreshTimer&) = delete;
    DisplayRefreshTimer& operator=(const DisplayRefreshTimer&) = delete;

    void invalidate();
    bool isValid() const { return valid_; }

private:
    void scheduleNext();

    Scheduler& scheduler_;
    std::function<void()> action_;
    Disposable next_;
    bool valid_ = true;
};
