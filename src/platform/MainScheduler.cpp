#include "platform/MainScheduler.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <memory>

Scheduler& Scheduler::main()
{
    static MainScheduler instance;
    return instance;
}

MainScheduler::MainScheduler() { clock_.start(); }

Scheduler::Duration MainScheduler::now() const { return Duration(clock_.nsecsElapsed()); }

Disposable MainScheduler::schedule(Duration delay, std::function<void()> action)
{
    // The guard object ties the timer to the main thread. Deleting it cancels the timer,
    // but only later when disposal comes from elsewhere than its thread or from inside
    // a queued call whose timer is already due: the shared flag cancels at once, so an
    // owner that disposes in its destructor is never called back.
    auto* guard = new QObject();
    if (QCoreApplication::instance())
        guard->moveToThread(QCoreApplication::instance()->thread());
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(std::max(delay, Duration::zero()));
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, guard, [guard, cancelled, action = std::move(action)] {
        guard->deleteLater();
        if (!cancelled->exchange(true))
            action();
    });
    return Disposable([cancelled, pointer = QPointer<QObject>(guard)] {
        cancelled->store(true);
        if (pointer)
            pointer->deleteLater();
    });
}

bool MainScheduler::isMainThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void MainScheduler::runOnMainThread(std::function<void()> action)
{
    if (isMainThread()) {
        action();
        return;
    }
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(action), Qt::QueuedConnection);
}
