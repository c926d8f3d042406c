/*
 * Brings a view in from below while fading it up. The constructor parks the view at progress 0.
 * start() runs a pause, then an eased 0-to-1 animation that passes every value to apply(). apply()
 * turns progress into an opacity and a downward offset, and place() applies that offset against
 * the parent's rect.
 */
#include "app/OnboardingEntrance.h"

#include "platform/gui/ScheduledAnimation.h"
#include "ui/ViewAlpha.h"

#include <QEvent>
#include <QPauseAnimation>
#include <QSequentialAnimationGroup>
#include <QVariantAnimation>
#include <QWidget>

OnboardingEntrance::OnboardingEntrance(QWidget* view)
    : QObject(view)
    , view_(view)
{
    // The parent's resizes are watched so that the view keeps filling it at the current offset.
    if (QWidget* parent = view->parentWidget())
        parent->installEventFilter(this);
    apply(0.0);
}

void OnboardingEntrance::start(Scheduler& scheduler)
{
    auto* group = new QSequentialAnimationGroup(this);
    group->addPause(delayMilliseconds);
    auto* move = new QVariantAnimation(group);
    move->setStartValue(0.0);
    move->setEndValue(1.0);
    move->setDuration(durationMilliseconds);
    move->setEasingCurve(QEasingCurve::OutQuad);
    connect(move, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { apply(value.toReal()); });
    group->addAnimation(move);
    startAnimation(group, scheduler, QAbstractAnimation::DeleteWhenStopped);
}

bool OnboardingEntrance::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize)
        place();
    return QObject::eventFilter(watched, event);
}

void OnboardingEntrance::apply(qreal progress)
{
    if (!view_)
        return;
    ViewAlpha::set(view_, progress);
    // Progress 0.5 gives 100 * 0.5 = 50 px below its place; progress 1 gives 0.
    offset_ = distance * (1.0 - progress);
    place();
}

void OnboardingEntrance::place()
{
    if (!view_ || !view_->parentWidget())
        return;
    view_->setGeometry(view_->parentWidget()->rect().translated(0, qRound(offset_)));
}
