/*
 * Makes a widget bob vertically around a resting position. start() builds an endlessly looping
 * two-leg animation whose values feed setTranslationY. setTranslationY moves the widget relative
 * to restingPosition_. moveEvent keeps that resting position in step with moves that come from
 * outside.
 */
#include "sessions/SessionsTooltipView.h"

#include "platform/Scheduler.h"
#include "platform/gui/ScheduledAnimation.h"

#include <QMoveEvent>
#include <QSequentialAnimationGroup>
#include <QVariantAnimation>

SessionsTooltipView::SessionsTooltipView(QWidget* parent)
    : QWidget(parent)
{
    start(Scheduler::main());
}

void SessionsTooltipView::setScheduler(Scheduler& scheduler) { start(scheduler); }

void SessionsTooltipView::start(Scheduler& scheduler)
{
    // Restarting on a new scheduler replaces any running animation and sets the lift back to zero
    // first.
    delete animation_;
    setTranslationY(0);
    auto* group = new QSequentialAnimationGroup(this);
    for (const auto& [from, to] : { std::pair<qreal, qreal> { 0, travel }, std::pair<qreal, qreal> { travel, 0 } }) {
        auto* leg = new QVariantAnimation(group);
        leg->setStartValue(from);
        leg->setEndValue(to);
        leg->setDuration(halfPeriodMilliseconds);
        connect(leg, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setTranslationY(value.toReal()); });
        group->addAnimation(leg);
    }
    // A loop count of -1 repeats the rise and fall for as long as the widget lives.
    group->setLoopCount(-1);
    animation_ = group;
    startAnimation(group, scheduler);
}

void SessionsTooltipView::setTranslationY(qreal value)
{
    translationY_ = value;
    // moving_ marks this move as the widget's own, so moveEvent does not treat it as a new resting
    // place. For example, with a resting place of (20,100) and a value of -5, the widget moves to
    // (20,95).
    moving_ = true;
    move(restingPosition_ + QPoint(0, qRound(value)));
    moving_ = false;
}

void SessionsTooltipView::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // A move from outside (the parent or a layout) is the new resting place; the next
    // frame of the bobbing lifts the view from there.
    if (!moving_)
        restingPosition_ = event->pos();
}
