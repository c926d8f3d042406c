#include "platform/MainScheduler.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>

Scheduler& Scheduler::main()
{
    static MainScheduler instance;
    return instance;
}

MainScheduler::MainScheduler() { clock_.start(); }

Scheduler::Duration MainScheduler::now() const { return Duration(clock_.nsecsElapsed()); }

Disposable MainScheduler::schedule(Duration delay, std::function<void()> action)
{
    // The guard object ties the timer to the main thread and lets disposal cancel it.
    auto* guard = new QObject();
    if (QCoreApplication::instance())
        guard->moveToThread(QCoreApplication::instance()->thread());
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(std::max(delay, Duration::zero()));
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, guard, [guard, action = std::move(action)] {
        guard->deleteLater();
        action();
    });
    return Disposable([pointer = QPointer<QObject>(guard)] {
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
