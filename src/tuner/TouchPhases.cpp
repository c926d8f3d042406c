/*
 * Turns one touch event, or a left-button mouse event, into lists of points sorted by phase, so
 * callers handle both kinds of input through one began, moved and ended path.
 */
#include "tuner/TouchPhases.h"

#include <QMouseEvent>
#include <QTouchEvent>

std::optional<TouchPhases> TouchPhases::from(QEvent* event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
        // Only the left button counts as a touch; other buttons give none.
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            return std::nullopt;
        break;
    case QEvent::MouseMove:
        // A move reports no single button, so the held buttons are checked instead.
        if (!(static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton))
            return std::nullopt;
        break;
    default:
        return std::nullopt;
    }
    TouchPhases phases;
    phases.cancelled = event->type() == QEvent::TouchCancel;
    phases.all = static_cast<QPointerEvent*>(event)->points();
    for (const QEventPoint& point : phases.all) {
        switch (point.state()) {
        case QEventPoint::State::Pressed:
            phases.began << point;
            break;
        case QEventPoint::State::Updated:
            phases.moved << point;
            break;
        case QEventPoint::State::Released:
            phases.ended << point;
            break;
        default:
            break;
        }
    }
    // If a double click has no point in the pressed state, every point counts as begun, so the
    // second click still starts a touch.
    if (event->type() == QEvent::MouseButtonDblClick && phases.began.isEmpty())
        phases.began = phases.all;
    return phases;
}
