/*
 * Filters its view's events. A press records its point and schedules fire after
 * minimumPressDuration, while moving too far or adding a second finger cancels the candidate. fire
 * marks the press recognised, releases a button and emits began. A recognised mouse release is
 * swallowed; touches are always consumed, and a plain tap on a button is turned into its click.
 */
#include "platform/gui/LongPressRecognizer.h"

#include <QAbstractButton>
#include <QLineF>
#include <QMouseEvent>
#include <QTouchEvent>

LongPressRecognizer::LongPressRecognizer(QWidget* view, Scheduler& scheduler)
    : QObject(view)
    , view_(view)
    , scheduler_(scheduler)
{
    // Without this attribute the view receives no touch events to filter.
    view->setAttribute(Qt::WA_AcceptTouchEvents);
    view->installEventFilter(this);
}

LongPressRecognizer::~LongPressRecognizer() { timer_.dispose(); }

bool LongPressRecognizer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != view_)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton)
            pressed(mouse->position());
        // The press still reaches the view, so a button goes down as usual.
        return false;
    }
    case QEvent::MouseMove:
        moved(static_cast<QMouseEvent*>(event)->position());
        return false;
    case QEvent::MouseButtonRelease:
        // Only a release ending a recognised long press is swallowed; any other release reaches
        // the view, which can then click.
        return static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && released();
    case QEvent::TouchBegin: {
        auto* touch = static_cast<QTouchEvent*>(event);
        if (touch->points().size() == 1)
            pressed(touch->points().first().position());
        // Accepting TouchBegin is what makes Qt send the rest of the touch sequence here.
        event->accept();
        return true;
    }
    case QEvent::TouchUpdate: {
        auto* touch = static_cast<QTouchEvent*>(event);
        // A second finger makes it no long press of one touch.
        if (touch->points().size() != 1) {
            timer_.dispose();
            start_.reset();
        } else {
            moved(touch->points().first().position());
        }
        return true;
    }
    case QEvent::TouchEnd: {
        // The touches are ours, so a touch that ends on a button without a long press is its tap.
        auto* touch = static_cast<QTouchEvent*>(event);
        // Computed before released() clears recognised_.
        const bool tap = !recognised_ && touch->points().size() == 1
            && view_->rect().contains(touch->points().first().position().toPoint());
        released();
        if (auto* button = qobject_cast<QAbstractButton*>(view_.data()); button && tap)
            button->click();
        return true;
    }
    case QEvent::TouchCancel:
        released();
        return true;
    default:
        return false;
    }
}

void LongPressRecognizer::pressed(const QPointF& point)
{
    timer_.dispose();
    start_ = point;
    recognised_ = false;
    timer_ = scheduler_.schedule(minimumPressDuration, [this] { fire(); });
}

void LongPressRecognizer::moved(const QPointF& point)
{
    if (!start_ || recognised_)
        return;
    // From (0,0), a move to (6,8) is exactly 10 and keeps the candidate; a move to (8,8), about
    // 11.3, cancels it.
    if (QLineF(*start_, point).length() > allowableMovement) {
        timer_.dispose();
        start_.reset();
    }
}

bool LongPressRecognizer::released()
{
    timer_.dispose();
    start_.reset();
    const bool wasRecognised = recognised_;
    recognised_ = false;
    return wasRecognised;
}

void LongPressRecognizer::fire()
{
    // Guards a tick that arrives after the press was cancelled or the view destroyed.
    if (!start_ || !view_)
        return;
    recognised_ = true;
    // The press became a long press: the button lets go, so its release is no click.
    if (auto* button = qobject_cast<QAbstractButton*>(view_.data()))
        button->setDown(false);
    emit began();
}
