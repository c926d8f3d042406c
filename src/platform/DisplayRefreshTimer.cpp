#include "platform/DisplayRefreshTimer.h"

#include "platform/Scheduler.h"

DisplayRefreshTimer::DisplayRefreshTimer(Scheduler& scheduler, std::function<void()> action)
    : scheduler_(scheduler)
    , action_(std::move(action))
{
    scheduleNext();
}

DisplayRefreshTimer::~DisplayRefreshTimer() { invalidate(); }

void DisplayRefreshTimer::invalidate()
{
    valid_ = false;
    next_.dispose();
}

void DisplayRefreshTimer::scheduleNext()
{
    next_ = scheduler_.schedule(interval, [this] {
        if (!valid_)
            return;
        scheduleNext();
        // The action may invalidate (or destroy) the timer: nothing of it is touched after.
        action_();
    });
}
