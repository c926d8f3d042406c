/*
 * Reports time as CLOCK_BOOTTIME read into a scheduler duration, and keeps one process-wide
 * instance made on first call.
 */
#include "platform/BootClockScheduler.h"

#include <time.h>

Scheduler::Duration BootClockScheduler::now() const
{
    timespec time {};
    clock_gettime(CLOCK_BOOTTIME, &time);
    return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
}

BootClockScheduler& BootClockScheduler::shared()
{
    static BootClockScheduler instance;
    return instance;
}
