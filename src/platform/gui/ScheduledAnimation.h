#pragma once

#include "platform/Scheduler.h"

#include <QAbstractAnimation>
#include <QEasingCurve>
#include <QPointer>
#include <QVariantAnimation>
#include <functional>

// Starts a stopped Qt animation on a clock. On the application's main scheduler Qt's own
// animation timer drives it, exactly as QAbstractAnimation::start() does; on any other
// scheduler (a VirtualScheduler in tests) the animation is held paused and moves, one
// frame at a time, only when that clock does.
void startAnimation(QAbstractAnimation* animation, Scheduler& scheduler,
    QAbstractAnimation::DeletionPolicy policy = QAbstractAnimation::KeepWhenStopped);

// Moves an overlay's 0…1 progress from one value to another on a clock, handing every
// frame to apply and, at the end, the exact target. Starting a new move, or stop(),
// replaces the running one, whose done never runs.
class ProgressAnimation {
public:
    ProgressAnimation(QObject* owner, std::function<void(qreal)> apply);
    ~ProgressAnimation();
    ProgressAnimation(const ProgressAnimation&) = delete;
    ProgressAnimation& operator=(const ProgressAnimation&) = delete;

    void run(qreal from, qreal to, int milliseconds, const QEasingCurve& curve, Scheduler& scheduler,
        std::function<void()> done);
    void stop();
    bool isRunning() const { return !animation_.isNull(); }

private:
    QObject* owner_;
    std::function<void(qreal)> apply_;
    QPointer<QVariantAnimation> animation_;
};
