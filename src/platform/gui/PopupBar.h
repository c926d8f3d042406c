#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

class QVariantAnimation;
class Scheduler;
class ViewController;

// The popup player bar: a bar docked above a tab bar, showing a custom bar screen (as tall
// as that screen's size hint asks), and a content screen that slides up over the whole
// window when the bar is opened and back down when it is closed. The content has no close
// button of its own: whoever shows it closes it.
//
// The host puts the bar into its layout where it should dock; the bar takes no room while
// no custom bar is presented. Presenting again replaces both custom bar and content (the
// old ones are deleted on the next turn of the event loop). The bar is dark in both themes, with a hairline along its
// top, so a custom bar draws light controls on it. Animated changes run 0.3 s on the transition scheduler.
//
// Main thread only.
class PopupBar : public QWidget {
    Q_OBJECT
public:
    enum class State { hidden, closed, open };

    explicit PopupBar(QWidget* parent = nullptr);
    ~PopupBar() override;

    // Takes ownership of both screens and shows the bar closed. The completion runs once
    // the bar is in.
    void presentPopupBar(
        ViewController* customBar, ViewController* content, bool animated, std::function<void()> completion = {});
    // Slides the content up over the window (nothing without a presented bar).
    void openPopup(bool animated, std::function<void()> completion = {});
    // Slides the content down again; the bar stays.
    void closePopup(bool animated, std::function<void()> completion = {});
    // Closes the content, lowers the bar and deletes both screens; the completion runs
    // once they are gone (at once when no bar is presented).
    void dismissPopupBar(bool animated, std::function<void()> completion = {});

    State state() const { return state_; }
    ViewController* customBarViewController() const { return customBar_; }
    ViewController* popupContentViewController() const { return content_; }
    // The layer covering the window that holds the content (null until first opened).
    QWidget* contentLayer() const { return layer_; }
    // The custom bar's height, once presented (0 while hidden).
    int barHeight() const;

    void setTransitionScheduler(Scheduler& scheduler) { scheduler_ = &scheduler; }

    static constexpr int transitionMilliseconds = 300;

signals:
    void stateChanged(PopupBar::State state);
    // The room the bar takes now, as it rises and lowers.
    void visibleHeightChanged(int height);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setState(State state);
    void animateBar(qreal target, bool animated, std::function<void()> done);
    void animateContent(qreal target, bool animated, std::function<void()> done);
    void setBarProgress(qreal progress);
    void setContentProgress(qreal progress);
    void layoutContent();
    void ensureLayer();
    void retire(ViewController* screen);
    static void stop(QPointer<QVariantAnimation>& animation);

    QPointer<ViewController> customBar_;
    QPointer<ViewController> content_;
    QPointer<QWidget> layer_;
    QPointer<QVariantAnimation> barAnimation_;
    QPointer<QVariantAnimation> contentAnimation_;
    std::function<void()> barDone_;
    std::function<void()> contentDone_;
    qreal barProgress_ = 0.0;
    qreal contentProgress_ = 0.0;
    State state_ = State::hidden;
    Scheduler* scheduler_;
};
