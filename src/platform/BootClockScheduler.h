#pragma once

#include "platform/MainScheduler.h"

// A main-thread scheduler whose clock is CLOCK_BOOTTIME: it never goes back and keeps
// counting while the machine sleeps, so time measured across a suspend includes it.
// Its actions run on the main thread's event loop, as MainScheduler's do.
class BootClockScheduler : public MainScheduler {
public:
    Duration now() const override;

    static BootClockScheduler& shared();
};
