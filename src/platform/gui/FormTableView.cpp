#include "platform/gui/FormTableView.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QWheelEvent>

FormTableView::FormTableView(QWidget* parent)
    : TableView(parent)
{
}

bool FormTableView::touchesShouldCancelInContentView(QWidget* view) const
{
    // The check box is the switch of the desktop (SwitchRow paints one as a switch).
    const bool keeps = qobject_cast<const QAbstractSlider*>(view) || qobject_cast<const QCheckBox*>(view)
        || qobject_cast<const QLineEdit*>(view);
    return !keeps;
}

QWidget* FormTableView::unfocusedValueControl(QWidget* receiver) const
{
    QWidget* control = nullptr;
    QWidget* view = receiver;
    for (; view && view != viewport(); view = view->parentWidget()) {
        // A list inside a row scrolls by itself.
        if (qobject_cast<QAbstractScrollArea*>(view))
            return nullptr;
        if (!control
            && (qobject_cast<QAbstractSlider*>(view) || qobject_cast<QAbstractSpinBox*>(view)
                || qobject_cast<QComboBox*>(view)))
            control = view;
    }
    if (!view || !control)
        return nullptr;
    const QWidget* focus = QApplication::focusWidget();
    const bool focused = focus && (focus == control || control->isAncestorOf(focus));
    return focused ? nullptr : control;
}

bool FormTableView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel && watched->isWidgetType()) {
        if (unfocusedValueControl(static_cast<QWidget*>(watched))) {
            const auto* wheel = static_cast<QWheelEvent*>(event);
            const QPointF global = wheel->globalPosition();
            QWheelEvent scroll(viewport()->mapFromGlobal(global), global, wheel->pixelDelta(), wheel->angleDelta(),
                wheel->buttons(), wheel->modifiers(), wheel->phase(), wheel->inverted(), wheel->source());
            QApplication::sendEvent(viewport(), &scroll);
            // Taken: the wheel goes no further up to scroll a second time.
            event->accept();
            return true;
        }
    }
    return TableView::eventFilter(watched, event);
}
