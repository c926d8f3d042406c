/*
 * Finds a component's column widget by hit-testing the middle of its equal-width slice of the
 * picker, then sends synthetic clicks, press-move-release drags and wheel events straight to that
 * widget.
 */
#include "support/PickerViewDriver.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

namespace PickerViewDriver {

QWidget* column(PickerView& picker, int component)
{
    // Columns are taken as equal slices, so with 3 components over 300 pixels, component 1 is hit
    // at x 150; max(1, …) avoids a division by zero when there are no components.
    const int width = picker.width() / std::max(1, picker.numberOfComponents());
    return picker.childAt(QPoint(component * width + width / 2, picker.height() / 2));
}

namespace {
    void send(QWidget* target, QEvent::Type type, QPointF position, Qt::MouseButtons buttons)
    {
        // The event's button is always the left one; `buttons` is the state after the event, which
        // is why the release passes NoButton.
        QMouseEvent event(type, position, target->mapToGlobal(position), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }
} // namespace

void clickRow(PickerView& picker, int component, int offset)
{
    QWidget* target = column(picker, component);
    // A positive offset moves down from the column's middle by whole rows, and a negative one
    // moves up.
    const QPoint point(target->width() / 2, target->height() / 2 + offset * picker.rowHeight());
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, point);
}

void drag(PickerView& picker, int component, double rows)
{
    QWidget* target = column(picker, component);
    const QPointF start(target->width() / 2.0, target->height() / 2.0);
    send(target, QEvent::MouseButtonPress, start, Qt::LeftButton);
    // Ten intermediate moves make the drag gradual, and the pointer ends rows × rowHeight above
    // the start; with rows 2 and rowHeight 40, each step rises 8 pixels.
    const int steps = 10;
    for (int i = 1; i <= steps; ++i)
        send(target, QEvent::MouseMove, start - QPointF(0, rows * picker.rowHeight() * i / steps), Qt::LeftButton);
    send(target, QEvent::MouseButtonRelease, start - QPointF(0, rows * picker.rowHeight()), Qt::NoButton);
}

void turnWheel(PickerView& picker, int component, int notches)
{
    QWidget* target = column(picker, component);
    const QPointF centre(target->width() / 2.0, target->height() / 2.0);
    for (int i = 0; i < std::abs(notches); ++i) {
        // One event is sent per notch, each with an angle delta of 120 (one standard wheel notch);
        // a positive notches sends negative y, towards later rows.
        QWheelEvent event(centre, target->mapToGlobal(centre), QPoint(), QPoint(0, notches > 0 ? -120 : 120),
            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    }
}

} // namespace PickerViewDriver
