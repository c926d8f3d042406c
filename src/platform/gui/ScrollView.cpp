/*
 * Makes a QScrollArea scroll when its content is dragged by mouse or touch. An application-wide
 * event filter sees every press before the content does. beginDrag records where and on which
 * widget a press landed, moveDrag decides once the pointer has travelled the drag distance, and
 * endDrag resets everything. Deciding to scroll sends the touched widget a synthetic release or
 * cancel, and the cancelling_ flag lets that event through the filter. Moves and releases are
 * swallowed only while scrolling. Wheel and key scrolling obey the same enable flag, and didScroll
 * fires on every offset change.
 */
#include "platform/gui/ScrollView.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTouchEvent>
#include <QWheelEvent>

ScrollView::ScrollView(QWidget* parent)
    : QScrollArea(parent)
{
    // Presses go to the content first, so the drag is watched on its way there.
    qApp->installEventFilter(this);
}

// The filter sits on the application, so it must come off before this object is gone.
ScrollView::~ScrollView() { qApp->removeEventFilter(this); }

// The offset is the scroll-bar values: how far the content is scrolled, x from the horizontal bar.
QPoint ScrollView::contentOffset() const
{
    return QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

void ScrollView::setContentOffset(const QPoint& offset)
{
    // QScrollBar::setValue clamps to the bar's range, so an offset past the content stops at its
    // edge.
    horizontalScrollBar()->setValue(offset.x());
    verticalScrollBar()->setValue(offset.y());
}

bool ScrollView::isControl(const QWidget* view)
{
    // Subclasses count too, e.g. QCheckBox through QAbstractButton.
    return qobject_cast<const QAbstractButton*>(view) || qobject_cast<const QAbstractSlider*>(view)
        || qobject_cast<const QAbstractSpinBox*>(view) || qobject_cast<const QComboBox*>(view)
        || qobject_cast<const QLineEdit*>(view);
}

bool ScrollView::touchesShouldCancelInContentView(QWidget* view) const { return !isControl(view); }

QWidget* ScrollView::touchedView(QWidget* receiver) const
{
    // Walks up to, but not including, the viewport; a label inside a button resolves to the
    // button.
    for (QWidget* view = receiver; view && view != viewport(); view = view->parentWidget()) {
        if (isControl(view))
            return view;
    }
    return receiver;
}

bool ScrollView::ownsEventsOf(QWidget* receiver) const
{
    // The innermost scroll view handles the drags of its own content.
    for (QWidget* view = receiver; view; view = view->parentWidget()) {
        if (view == viewport())
            return true;
        if (view != receiver && qobject_cast<ScrollView*>(view))
            return false;
    }
    return false;
}

void ScrollView::cancelPress(QWidget* view)
{
    // The viewport has no press to take back, and a deleted touched widget reads as null.
    if (!view || view == viewport())
        return;
    if (touchDrag_) {
        QTouchEvent cancel(QEvent::TouchCancel);
        // Without the flag the filter would see this TouchCancel and call endDrag, dropping the
        // scrolling state just entered.
        cancelling_ = true;
        QApplication::sendEvent(view, &cancel);
        cancelling_ = false;
        return;
    }
    // A release far outside the widget ends its press without activating it.
    const QPointF outside(-1e6, -1e6);
    // NoButton because no button is held once this release has happened.
    QMouseEvent release(
        QEvent::MouseButtonRelease, outside, view->mapToGlobal(outside), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    // Our own release passes the filter untouched.
    cancelling_ = true;
    QApplication::sendEvent(view, &release);
    cancelling_ = false;
}

bool ScrollView::eventFilter(QObject* watched, QEvent* event)
{
    auto* receiver = qobject_cast<QWidget*>(watched);
    // Non-widget objects never reach the QScrollArea filter below.
    if (!receiver || cancelling_)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton)
            beginDrag(receiver, mouse->globalPosition().toPoint(), false);
        return false;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // While undecided, a move with no left button held means the press ended without a release
        // seen here, so the pending drag is dropped.
        if (drag_ == Drag::undecided && !(mouse->buttons() & Qt::LeftButton)) {
            endDrag();
            return false;
        }
        // True only while scrolling, so the content gets no moves once its press has been
        // cancelled.
        return moveDrag(mouse->globalPosition().toPoint());
    }
    case QEvent::MouseButtonRelease:
        // Only the release that ends a scroll is swallowed; an undecided or kept drag's release
        // reaches the widget normally.
        return static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && endDrag();
    // Widgets that take touch events get them in place of mouse events; the first point drags.
    case QEvent::TouchBegin: {
        auto* touch = static_cast<QTouchEvent*>(event);
        if (!touch->points().isEmpty())
            beginDrag(receiver, touch->points().first().globalPosition().toPoint(), true);
        return false;
    }
    case QEvent::TouchUpdate: {
        auto* touch = static_cast<QTouchEvent*>(event);
        // Only a drag that began with a touch follows touch updates.
        if (!touchDrag_ || touch->points().isEmpty())
            return false;
        return moveDrag(touch->points().first().globalPosition().toPoint());
    }
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        return touchDrag_ && endDrag();
    default:
        // The scroll area watches its content's size through this filter too.
        return QScrollArea::eventFilter(watched, event);
    }
}

void ScrollView::beginDrag(QWidget* receiver, const QPoint& global, bool touch)
{
    // A press travels up the parents until one takes it; only its first step counts.
    if (drag_ != Drag::none || !ownsEventsOf(receiver))
        return;
    drag_ = Drag::undecided;
    touchDrag_ = touch;
    // touched_ is a QPointer, so a widget deleted mid-drag reads as null in moveDrag and
    // cancelPress.
    touched_ = touchedView(receiver);
    pressGlobal_ = global;
    // Each move applies the total displacement to this starting offset rather than adding up
    // deltas.
    pressOffset_ = contentOffset();
}

bool ScrollView::moveDrag(const QPoint& global)
{
    // Manhattan distance, e.g. with a drag distance of 10 a move of (6, 5) sums to 11 and decides
    // the drag.
    if (drag_ == Drag::undecided && (global - pressGlobal_).manhattanLength() >= QApplication::startDragDistance()) {
        if (scrollEnabled_ && touchesShouldCancelInContentView(touched_ ? touched_.data() : viewport())) {
            drag_ = Drag::scrolling;
            cancelPress(touched_);
        } else {
            // Scrolling disabled or the widget keeps its press: the drag stays kept until release
            // and never scrolls.
            drag_ = Drag::kept;
        }
    }
    if (drag_ != Drag::scrolling)
        return false;
    // The content moves against the pointer, e.g. from offset (0, 100) a drag 30 px upward gives
    // (0, 130).
    setContentOffset(pressOffset_ - (global - pressGlobal_));
    return true;
}

bool ScrollView::endDrag()
{
    if (drag_ == Drag::none)
        return false;
    const bool scrolling = drag_ == Drag::scrolling;
    drag_ = Drag::none;
    touchDrag_ = false;
    touched_ = nullptr;
    // Only a drag that actually scrolled snaps.
    if (scrolling && pagingEnabled_)
        snapToPage();
    return scrolling;
}

void ScrollView::snapToPage()
{
    const QSize page = viewport()->size();
    // An empty viewport would make the division below divide by zero.
    if (page.isEmpty())
        return;
    const QPoint offset = contentOffset();
    // Rounds to the nearest page, e.g. with 200 px pages offset 250 goes to 200 and 310 goes to
    // 400.
    setContentOffset(QPoint(qRound(double(offset.x()) / page.width()) * page.width(),
        qRound(double(offset.y()) / page.height()) * page.height()));
}

void ScrollView::wheelEvent(QWheelEvent* event)
{
    if (!scrollEnabled_) {
        // An ignored wheel event goes on to the parent widget, so an enclosing scroll view can
        // take it.
        event->ignore();
        return;
    }
    QScrollArea::wheelEvent(event);
}

void ScrollView::keyPressEvent(QKeyEvent* event)
{
    if (!scrollEnabled_) {
        event->ignore();
        return;
    }
    QScrollArea::keyPressEvent(event);
}

void ScrollView::scrollContentsBy(int dx, int dy)
{
    QScrollArea::scrollContentsBy(dx, dy);
    // Fires for every offset change: drag, wheel, keys or setContentOffset.
    emit didScroll();
}
