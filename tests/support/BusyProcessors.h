#pragma once

#include <atomic>
#include <thread>

// Busy loops on two processors while they live, as a musician's machine compiling or
// rendering beside the tuner.
class BusyProcessors {
public:
    BusyProcessors()
    {
        for (std::thread& loop : loops_)
            loop = std::thread([this] {
                unsigned long spins = 0;
                while (!done_.load(std::memory_order_relaxed))
                    spins = spins * 31 + 7;
                sink_ += spins;
            });
    }
    ~BusyProcessors()
    {
        done_ = true;
        for (std::thread& loop : loops_)
            loop.join();
    }
    BusyProcessors(const BusyProcessors&) = delete;
    BusyProcessors& operator=(const BusyProcessors&) = delete;

private:
    std::atomic<bool> done_ { false };
    std::atomic<unsigned long> sink_ { 0 };
    std::thread loops_[2];
};
