#pragma once

#include <cstdint>

// The host clock that audio time stamps and the network tempo session share:
// CLOCK_MONOTONIC_RAW in nanoseconds (the tempo library reads the same clock).
class HostClock {
public:
    // Host ticks are converted to nanoseconds as ticks × numerator ÷ denominator.
    struct TimeBase {
        uint32_t numerator = 1;
        uint32_t denominator = 1;
    };

    // Current host time in ticks. Real-time safe.
    static uint64_t now();
    static TimeBase timeBase();
    // Host ticks per second, from the time base.
    static double ticksPerSecond();
    static uint64_t ticksToMicroseconds(uint64_t ticks);
};
