#pragma once

#include "platform/Scheduler.h"

#include <QElapsedTimer>

// Runs scheduled actions on the main thread's event loop, on the monotonic clock.
class MainScheduler : public Scheduler {
public:
    MainScheduler();

    Duration now() const override;
    Disposable schedule(Duration delay, std::function<void()> action) override;

    // True on the application's main thread, and anywhere before a QCoreApplication exists.
    static bool isMainThread();
    // Runs the action on the main thread: at once when already there, else queued.
    static void runOnMainThread(std::function<void()> action);

private:
    QElapsedTimer clock_;
};
