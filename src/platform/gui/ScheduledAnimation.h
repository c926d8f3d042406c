#pragma once

#include "platform/Scheduler.h"

#include <QAbstractAnimation>

// Starts a stopped Qt animation on a clock. On the application's main scheduler Qt's own
// animation timer drives it, exactly as QAbstractAnimation::start() does; on any other
// scheduler (a VirtualScheduler in tests) the animation is held paused and moves, one
// frame at a time, only when that clock does.
void startAnimation(QAbstractAnimation* animation, Scheduler& scheduler,
    QAbstractAnimation::DeletionPolicy policy = QAbstractAnimation::KeepWhenStopped);
