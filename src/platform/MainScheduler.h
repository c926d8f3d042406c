#pragma once

#include "platform/Scheduler.h"

#include <QElapsedTimer>
#include <cstddef>
#include <memory>

class ScheduledActions;

// Runs scheduled actions on the main thread's event loop, on the monotonic clock.
// An action that has not run yet is dropped, with what it captured, when the
// application object or the scheduler is destroyed, whichever comes first.
class MainScheduler : public Scheduler {
public:
    MainScheduler();
    ~MainScheduler() override;
    MainScheduler(const MainScheduler&) = delete;
    MainScheduler& operator=(const MainScheduler&) = delete;

    Duration now() const override;
    Disposable schedule(Duration delay, std::function<void()> action) override;

    // Actions whose guards are still there: not yet run or dropped, or run or disposed
    // since the main thread's last turn.
    std::size_t pendingCount() const;

    // True on the application's main thread, and anywhere before a QCoreApplication exists.
    static bool isMainThread();
    // Runs the action on the main thread: at once when already there, else queued.
    static void runOnMainThread(std::function<void()> action);

private:
    QElapsedTimer clock_;
    std::shared_ptr<ScheduledActions> pending_;
};
