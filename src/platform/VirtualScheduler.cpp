/*
 * Runs actions on a clock that moves only when asked: schedule() files each action under its due
 * time and a sequence number, and advanceTo() runs them in that order.
 */
#include "platform/VirtualScheduler.h"

Disposable VirtualScheduler::schedule(Duration delay, std::function<void()> action)
{
    const auto key = std::make_pair(now_ + std::max(delay, Duration::zero()), sequence_++);
    queue_->emplace(key, std::move(action));
    return Disposable([queue = std::weak_ptr<Queue>(queue_), key] {
        if (auto alive = queue.lock())
            alive->erase(key);
    });
}

void VirtualScheduler::advance(Duration by) { advanceTo(now_ + by); }

void VirtualScheduler::advanceTo(Duration time)
{
    while (!queue_->empty() && queue_->begin()->first.first <= time) {
        auto first = queue_->begin();
        now_ = first->first.first;
        // The action is taken out before it runs, so it may schedule or cancel others, and
        // anything it schedules that falls due by time runs in this same call.
        std::function<void()> action = std::move(first->second);
        queue_->erase(first);
        action();
    }
    if (time > now_)
        now_ = time;
}
