#include "support/WheelNotch.h"

#include <QApplication>
#include <QWheelEvent>
#include <QWidget>

// Falls back to the window itself when no child lies under the point.
void turnWheelAt(QWidget* window, const QPoint& at, bool up)
{
    QWidget* target = window->childAt(at);
    if (!target)
        target = window;
    const QPoint global = window->mapToGlobal(at);
    // Each widget gets the event in its own coordinates. The loop stops at the first one that
    // accepts it, or at the window. A delta of 120 is one notch.
    for (QWidget* view = target; view; view = view->parentWidget()) {
        const QPointF local = view->mapFromGlobal(QPointF(global));
        QWheelEvent notch(local, QPointF(global), QPoint(), QPoint(0, up ? 120 : -120), Qt::NoButton, Qt::NoModifier,
            Qt::NoScrollPhase, false);
        if (QApplication::sendEvent(view, &notch) && notch.isAccepted())
            return;
        if (view == window)
            return;
    }
}
