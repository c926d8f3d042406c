#pragma once

#include <QPoint>
#include <QPointer>
#include <QScrollArea>

// A scroll area that also scrolls when its content is dragged with the mouse or a finger,
// the way a phone's scroll view does. The press reaches the content at once; once the
// pointer has moved by the drag distance, touchesShouldCancelInContentView() decides:
// either the touched widget loses its press and the content follows the pointer, or the
// widget keeps it and the drag does not scroll.
class ScrollView : public QScrollArea {
    Q_OBJECT
public:
    explicit ScrollView(QWidget* parent = nullptr);
    ~ScrollView() override;

    // Whether the user may scroll (by dragging or with the wheel); code always may.
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool enabled) { scrollEnabled_ = enabled; }
    // Whether a drag comes to rest on a whole page (a multiple of the viewport size).
    bool isPagingEnabled() const { return pagingEnabled_; }
    void setPagingEnabled(bool enabled) { pagingEnabled_ = enabled; }

    QPoint contentOffset() const;
    void setContentOffset(const QPoint& offset);

    // Whether a drag that began on view cancels the view's press and scrolls. By default,
    // yes for everything but controls (buttons, sliders, switches, text fields, ...).
    virtual bool touchesShouldCancelInContentView(QWidget* view) const;

    // The widgets that take touches as controls.
    static bool isControl(const QWidget* view);

signals:
    void didScroll();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    // The widget a press on receiver belongs to: the nearest control (or the receiver).
    virtual QWidget* touchedView(QWidget* receiver) const;

private:
    bool ownsEventsOf(QWidget* receiver) const;
    void beginDrag(QWidget* receiver, const QPoint& global, bool touch);
    // True when the drag scrolls, so the event is the scroll view's and goes no further.
    bool moveDrag(const QPoint& global);
    bool endDrag();
    void cancelPress(QWidget* view);
    void snapToPage();

    bool scrollEnabled_ = true;
    bool pagingEnabled_ = false;
    bool cancelling_ = false;
    bool touchDrag_ = false;

    enum class Drag { none, undecided, kept, scrolling };
    Drag drag_ = Drag::none;
    QPointer<QWidget> touched_;
    QPoint pressGlobal_;
    QPoint pressOffset_;
};
