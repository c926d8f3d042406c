#pragma once

#include <QPointer>
#include <QSize>
#include <QWidget>
#include <functional>
#include <vector>

class Scheduler;
class PresentationContainer;

// How a screen is presented over another: a card of a given size and corner radius,
// centred in the window over a dimmed backdrop, or the whole window, sliding up over it.
struct PresentationStyle {
    enum class Kind { ModalCard, FullWindow };
    Kind kind = Kind::ModalCard;
    QSize size;
    int cornerRadius = 10;

    static PresentationStyle modalCard(QSize size, int cornerRadius)
    {
        return PresentationStyle { Kind::ModalCard, size, cornerRadius };
    }
    static PresentationStyle fullWindow() { return PresentationStyle { Kind::FullWindow, QSize(), 0 }; }
};

// The base of every screen. It tells a screen when its content is first needed
// (viewDidLoad, once, before the first appearance) and when it comes and goes
// (viewWillAppear ... viewDidDisappear). Its containers drive those calls: the main
// window's tabs, the presentation layer below and, later, the navigation screen. Showing
// and hiding the widget for other reasons (the window minimised and restored) is not an
// appearance.
//
// A screen presents another inside its window: presented screens live in an overlay of
// child widgets over the window's content, so the dimmed backdrop and the rounded card
// need no compositor. A screen shows one presented screen at a time; a second request
// while one is up is refused and logged, so two quick alerts never stack.
//
// Main thread only.
class ViewController : public QWidget {
    Q_OBJECT
public:
    explicit ViewController(QWidget* parent = nullptr);
    ~ViewController() override;

    // Lifecycle.
    bool isViewLoaded() const { return loaded_; }
    // Runs viewDidLoad the first time it is called.
    void loadViewIfNeeded();
    // For containers: the screen is about to appear (or disappear), then has. An
    // appearance loads the screen first. Calls that would repeat the current state are
    // ignored, so a container may call them freely.
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();
    // Between viewDidAppear and viewWillDisappear.
    bool isAppeared() const { return phase_ == Phase::Appeared; }

    // Presentation.
    // Presents the screen over this one; the presentation takes ownership of it and deletes
    // it once it is dismissed. Refused (and the screen deleted) while this screen already
    // presents one. The completion runs once the screen has appeared.
    void present(
        ViewController* screen, const PresentationStyle& style, bool animated, std::function<void()> completion = {});
    // Dismisses what this screen presents or, when it presents nothing, this screen from
    // its presenter. Screens presented above the dismissed one go with it. The completion
    // runs once it is gone.
    void dismiss(bool animated, std::function<void()> completion = {});
    ViewController* presentedViewController() const { return presented_; }
    // Between the start of this screen's dismissal and its end.
    bool isBeingDismissed() const;
    ViewController* presentingViewController() const { return presenting_; }
    // The presented screen on top of everything this screen presents (this one when it
    // presents nothing), not counting one being dismissed.
    ViewController* topMostViewController();

    // A click on the backdrop of a card, or Escape that nothing in the card took, asks the
    // card's screen whether it may go; the flag says whether a text field in it has the
    // focus. Yes by default.
    virtual bool shouldDismissModalCard(bool keyboardShowing);

    // The clock of presentation animations (the main scheduler by default).
    void setTransitionScheduler(Scheduler& scheduler) { transitionScheduler_ = &scheduler; }
    Scheduler& transitionScheduler() const { return *transitionScheduler_; }

    // How long an animated presentation or dismissal takes.
    static constexpr int transitionMilliseconds = 300;

signals:
    void appearanceChanged();

protected:
    virtual void viewDidLoad() { }
    virtual void viewWillAppear(bool animated) { Q_UNUSED(animated); }
    virtual void viewDidAppear(bool animated) { Q_UNUSED(animated); }
    virtual void viewWillDisappear(bool animated) { Q_UNUSED(animated); }
    virtual void viewDidDisappear(bool animated) { Q_UNUSED(animated); }

private:
    friend class PresentationContainer;
    enum class Phase { Disappeared, Appearing, Appeared, Disappearing };

    void finishDismissal(bool animated, std::function<void()> completion);
    // Ends a dismissal still animating at once (its completions run now).
    void completeDismissalNow();

    bool loaded_ = false;
    Phase phase_ = Phase::Disappeared;
    bool transitionAnimated_ = false;
    QPointer<ViewController> presented_;
    QPointer<ViewController> presenting_;
    QPointer<PresentationContainer> container_; // the container of the screen this one presents
    bool dismissing_ = false;
    // Completions of every dismiss() asked for while the dismissal runs.
    std::vector<std::function<void()>> dismissCompletions_;
    Scheduler* transitionScheduler_;
};

// Keeps the children of a top-level window that float over its content in order:
// presented screens (backdrop and card, covering the window) in the order they were
// presented, and above them transient views such as banners. They are plain child
// widgets of the window, resized with it.
class WindowOverlay : public QObject {
    Q_OBJECT
public:
    // The overlay of the window the widget is in (created on first use).
    static WindowOverlay* of(QWidget* widget);

    QWidget* window() const { return window_; }
    // A view covering the window above the views added before it, below the top views.
    void addLayer(QWidget* layer);
    // Keeps a view (a banner) above every layer; it keeps its own geometry.
    void addTopView(QWidget* view);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit WindowOverlay(QWidget* window);
    void restack();

    QWidget* window_;
    QList<QPointer<QWidget>> layers_;
    QList<QPointer<QWidget>> topViews_;
};
