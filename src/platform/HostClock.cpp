/*
 * Reads a raw monotonic clock in nanoseconds and converts ticks through the time base that
 * timeBase() gives.
 */
#include "platform/HostClock.h"

#include <ctime>

uint64_t HostClock::now()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ULL + static_cast<uint64_t>(ts.tv_nsec);
}

HostClock::TimeBase HostClock::timeBase() { return {}; }

double HostClock::ticksPerSecond()
{
    const TimeBase base = timeBase();
    return static_cast<double>(base.denominator) * 1e9 / static_cast<double>(base.numerator);
}

uint64_t HostClock::ticksToMicroseconds(uint64_t ticks)
{
    const TimeBase base = timeBase();
    // Scales ticks to nanoseconds by numerator over denominator, then divides by 1000; with equal
    // numerator and denominator, 5,000,000 ticks give 5,000.
    return ticks * base.numerator / base.denominator / 1000ULL;
}
