#include "platform/gui/ScrollView.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

ScrollView::ScrollView(QWidget* parent) : QScrollArea(parent)
{
    // Presses go to the content first, so the drag is watched on its way there.
    qApp->installEventFilter(this);
}

ScrollView::~ScrollView()
{
    qApp->removeEventFilter(this);
}

QPoint ScrollView::contentOffset() const
{
    return QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

void ScrollView::setContentOffset(const QPoint& offset)
{
    horizontalScrollBar()->setValue(offset.x());
    verticalScrollBar()->setValue(offset.y());
}

bool ScrollView::isControl(const QWidget* view)
{
    return qobject_cast<const QAbstractButton*>(view) || qobject_cast<const QAbstractSlider*>(view) ||
           qobject_cast<const QAbstractSpinBox*>(view) || qobject_cast<const QComboBox*>(view) ||
           qobject_cast<const QLineEdit*>(view);
}

bool ScrollView::touchesShouldCancelInContentView(QWidget* view) const
{
    return !isControl(view);
}

QWidget* ScrollView::touchedView(QWidget* receiver) const
{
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
    if (!view || view == viewport())
        return;
    // A release far outside the widget ends its press without activating it.
    const QPointF outside(-1e6, -1e6);
    QMouseEvent release(QEvent::MouseButtonRelease, outside, view->mapToGlobal(outside), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    // Our own release passes the filter untouched.
    cancelling_ = true;
    QApplication::sendEvent(view, &release);
    cancelling_ = false;
}

bool ScrollView::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    auto* receiver = qobject_cast<QWidget*>(watched);
    if (!receiver || cancelling_)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint global = mouse->globalPosition().toPoint();

    switch (type) {
    case QEvent::MouseButtonPress:
        // A press travels up the parents until one takes it; only its first step counts.
        if (drag_ != Drag::none || mouse->button() != Qt::LeftButton || !ownsEventsOf(receiver))
            return false;
        drag_ = Drag::undecided;
        touched_ = touchedView(receiver);
        pressGlobal_ = global;
        pressOffset_ = contentOffset();
        return false;
    case QEvent::MouseMove:
        if (drag_ == Drag::undecided && !(mouse->buttons() & Qt::LeftButton)) {
            drag_ = Drag::none;
            return false;
        }
        if (drag_ == Drag::undecided && (global - pressGlobal_).manhattanLength() >= QApplication::startDragDistance()) {
            if (scrollEnabled_ && touchesShouldCancelInContentView(touched_ ? touched_.data() : viewport())) {
                drag_ = Drag::scrolling;
                cancelPress(touched_);
            } else {
                drag_ = Drag::kept;
            }
        }
        if (drag_ != Drag::scrolling)
            return false;
        setContentOffset(pressOffset_ - (global - pressGlobal_));
        return true;
    case QEvent::MouseButtonRelease: {
        if (mouse->button() != Qt::LeftButton || drag_ == Drag::none)
            return false;
        const bool scrolling = drag_ == Drag::scrolling;
        drag_ = Drag::none;
        touched_ = nullptr;
        if (scrolling && pagingEnabled_)
            snapToPage();
        return scrolling;
    }
    default:
        return false;
    }
}

void ScrollView::snapToPage()
{
    const QSize page = viewport()->size();
    if (page.isEmpty())
        return;
    const QPoint offset = contentOffset();
    setContentOffset(QPoint(qRound(double(offset.x()) / page.width()) * page.width(),
                            qRound(double(offset.y()) / page.height()) * page.height()));
}

void ScrollView::wheelEvent(QWheelEvent* event)
{
    if (!scrollEnabled_) {
        event->ignore();
        return;
    }
    QScrollArea::wheelEvent(event);
}

void ScrollView::scrollContentsBy(int dx, int dy)
{
    QScrollArea::scrollContentsBy(dx, dy);
    emit didScroll();
}
