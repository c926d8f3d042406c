#include "platform/gui/FormTableView.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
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

QWidget* FormTableView::valueControl(QWidget* receiver) const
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
    return view ? control : nullptr;
}

bool FormTableView::isChosen(const QWidget* control) const
{
    const QWidget* focus = QApplication::focusWidget();
    const bool focused = focus && (focus == control || control->isAncestorOf(focus));
    return focused && chosen_ == control;
}

void FormTableView::focusChanged(QWidget* receiver, Qt::FocusReason reason)
{
    QWidget* control = valueControl(receiver);
    if (!control)
        return;
    switch (reason) {
    // A button moves the focus on an arrow key as if Tab had been pressed: that focus is
    // where the arrow happened to lead, not the musician's choice of the control.
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
        chosen_ = keyInHand_ == 0 || keyInHand_ == Qt::Key_Tab || keyInHand_ == Qt::Key_Backtab ? control : nullptr;
        break;
    case Qt::MouseFocusReason:
    case Qt::ShortcutFocusReason:
        chosen_ = control;
        break;
    // The focus coming back with its window, or after a popup, is the focus it had.
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
        break;
    default:
        chosen_ = nullptr;
        break;
    }
}

bool FormTableView::eventFilter(QObject* watched, QEvent* event)
{
    if (!watched->isWidgetType())
        return TableView::eventFilter(watched, event);
    auto* receiver = static_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::FocusIn:
        focusChanged(receiver, static_cast<QFocusEvent*>(event)->reason());
        break;
    case QEvent::Wheel:
        if (QWidget* control = valueControl(receiver); control && !isChosen(control)) {
            const auto* wheel = static_cast<QWheelEvent*>(event);
            const QPointF global = wheel->globalPosition();
            QWheelEvent scroll(viewport()->mapFromGlobal(global), global, wheel->pixelDelta(), wheel->angleDelta(),
                wheel->buttons(), wheel->modifiers(), wheel->phase(), wheel->inverted(), wheel->source());
            QApplication::sendEvent(viewport(), &scroll);
            // Taken: the wheel goes no further up to scroll a second time.
            event->accept();
            return true;
        }
        break;
    case QEvent::KeyRelease:
        keyInHand_ = 0;
        break;
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Until its release, or the next turn of the event loop at the latest: the focus
        // moves a key press makes happen while it is handled.
        if (keyInHand_ != key->key()) {
            keyInHand_ = key->key();
            QMetaObject::invokeMethod(
                this, [this] { keyInHand_ = 0; }, Qt::QueuedConnection);
        }
        // Tab and Backtab still move the focus on from the control.
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            break;
        if (QWidget* control = valueControl(receiver); control && !isChosen(control)) {
            setFocus(Qt::OtherFocusReason);
            QApplication::sendEvent(this, event);
            return true;
        }
        break;
    }
    default:
        break;
    }
    return TableView::eventFilter(watched, event);
}
