#pragma once

#include "platform/Disposable.h"

#include <chrono>
#include <functional>

// A clock that can run an action later. Reactive operators that depend on time
// (throttling) take one, so tests can drive them with a VirtualScheduler.
class Scheduler {
public:
    using Duration = std::chrono::nanoseconds;

    virtual ~Scheduler() = default;
    // Time since an arbitrary start of this clock.
    virtual Duration now() const = 0;
    // Runs the action once after the delay; disposing the result cancels it.
    virtual Disposable schedule(Duration delay, std::function<void()> action) = 0;

    // The application's main-thread scheduler.
    static Scheduler& main();
};
