#pragma once

#include "platform/Scheduler.h"

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

// A clock that only moves when told to, for tests of timed behaviour: advance()
// runs every action that falls due, in time order, with now() at each action's time.
class VirtualScheduler : public Scheduler {
public:
    Duration now() const override { return now_; }
    Disposable schedule(Duration delay, std::function<void()> action) override;

    void advance(Duration by);
    void advanceTo(Duration time);
    int pendingCount() const { return static_cast<int>(queue_->size()); }

private:
    Duration now_ { 0 };
    std::uint64_t sequence_ = 0;
    // Ordered by due time, then by scheduling order. Shared with the cancel actions,
    // which may outlive the scheduler.
    using Queue = std::map<std::pair<Duration, std::uint64_t>, std::function<void()>>;
    std::shared_ptr<Queue> queue_ = std::make_shared<Queue>();
};
