#pragma once

#include <atomic>
#include <cstdlib>
#include <string_view>
#include <thread>

// Busy loops on two processors while they live, as a musician's machine compiling or
// rendering beside the tuner.
//
// Tests beside busy processors run only in scripts/stress-tests.sh (which sets
// VELTORO_STRESS_TESTS), not in CI: there the machine makes gaps on top of whatever else CI
// runs, often enough that a test could not hear anything of ours between them. Such a test
// starts with `if (!BusyProcessors::testsRunHere()) GTEST_SKIP() << BusyProcessors::skipped;`.
class BusyProcessors {
public:
    static bool testsRunHere()
    {
        const char* stress = std::getenv("VELTORO_STRESS_TESTS");
        return stress && std::string_view(stress) == "1";
    }
    static constexpr const char* skipped = "beside busy processors: run by scripts/stress-tests.sh";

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
