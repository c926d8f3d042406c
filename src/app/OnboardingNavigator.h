#pragma once

#include "app/OnboardingViewControllerDelegate.h"
#include "platform/gui/NavigationController.h"
#include "platform/gui/PageControl.h"
#include "ui/WeakDelegate.h"

#include <QPointer>
#include <memory>

class Scheduler;
class ViewController;

// The onboarding sequence: builds each page when it is reached, pushes it onto the
// navigation screen and moves the page indicator; leaving the last page tells the
// delegate. Every page holds the navigator, so it lives as long as one of them does; the
// navigation screen and the delegate are held weakly. Main thread only.
class OnboardingNavigator : public std::enable_shared_from_this<OnboardingNavigator> {
public:
    enum class Destination { welcome, instrument, experienceLevel, complete, completed };

    // Hides the navigation screen's bar, whitens its view and puts the page indicator at
    // its bottom; logs the "Onboarding" page view. Pushes nothing yet.
    static std::shared_ptr<OnboardingNavigator> create(NavigationController* navigationController);

    // Starting onboarding as the scene does: a new navigation screen, a navigator for it,
    // the welcome page without animation, then the delegate. The screen is returned to be
    // the window's root; the caller keeps no navigator (the pages do). Its pages appear
    // and disappear as the screen is shown and hidden.
    static NavigationController* start(OnboardingViewControllerDelegate* delegate);
    ~OnboardingNavigator();
    OnboardingNavigator(const OnboardingNavigator&) = delete;
    OnboardingNavigator& operator=(const OnboardingNavigator&) = delete;

    // completed: tells the delegate, when there is one, and pushes nothing. Any other
    // destination: builds its page and pushes it (the page is dropped when the navigation
    // screen is gone).
    void navigate(Destination to, bool animated);
    // Moves the indicator to the destination's page and returns a new page holding this
    // navigator; completed gives a plain empty screen and leaves the indicator.
    ViewController* viewController(Destination destination);
    // The indicator's page of a destination, or -1 for completed.
    static int pageNumber(Destination destination);

    OnboardingViewControllerDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(OnboardingViewControllerDelegate* delegate) { delegate_.set(delegate); }

    NavigationController* navigationController() const { return navigationController_; }
    PageControl* pageControl() const { return pageControl_; }

    // The clock of the pages' animations and of the pushes (the main scheduler by default).
    void setScheduler(Scheduler& scheduler) { scheduler_ = &scheduler; }
    Scheduler& scheduler() const { return *scheduler_; }

    static constexpr int pageCount = 4;
    static constexpr int pageControlHeight = 44;
    static constexpr int pageControlBottomMargin = 20;

private:
    explicit OnboardingNavigator(NavigationController* navigationController);
    void layout();
    void placePageControl();

    WeakDelegate<OnboardingViewControllerDelegate> delegate_;
    QPointer<NavigationController> navigationController_;
    QPointer<PageControl> pageControl_;
    QPointer<QObject> resizeWatcher_;
    Scheduler* scheduler_;
};
