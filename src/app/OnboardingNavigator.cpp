/*
 * Runs the onboarding flow on a navigation screen. start() makes the screen and gets a navigator
 * from create(). The navigator's constructor sets up the page indicator, and layout() floats it
 * over the screen and keeps it placed through a resize watcher. navigate() either tells the
 * delegate that onboarding is done, or has viewController() move the indicator and build the next
 * page, which holds the navigator, and then pushes that page. The screen and the indicator are
 * held by QPointer, so each step checks that they still exist.
 */
#include "app/OnboardingNavigator.h"

#include "app/OnboardingCompleteViewController.h"
#include "app/OnboardingExperienceLevelViewController.h"
#include "app/OnboardingInstrumentViewController.h"
#include "app/OnboardingWelcomeViewController.h"
#include "model/VeltoroAnalytics.h"
#include "platform/Scheduler.h"
#include "platform/gui/NavigationController.h"
#include "platform/gui/PageControl.h"
#include "platform/gui/ThemeManager.h"

#include <QEvent>
#include <QPalette>

namespace {

// The page indicator's colour for the pages not shown: the system blue, faint.
const QColor otherPagesColor(0, 122, 255, 51);

// Calls back whenever the watched widget changes size.
class ResizeWatcher : public QObject {
public:
    // The watcher is a child of the watched widget and is destroyed with it.
    ResizeWatcher(QWidget* watched, std::function<void()> resized)
        : QObject(watched)
        , resized_(std::move(resized))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Show is handled as well, so the placement is right the first time the widget appears.
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
            resized_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> resized_;
};

// Gives a navigation screen that is a window's root its appearance calls when the window
// shows and hides it, as the tabs do for their screens.
class AppearanceWithVisibility : public QObject {
public:
    explicit AppearanceWithVisibility(NavigationController* screen)
        : QObject(screen)
        , screen_(screen)
    {
        screen->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A minimised window coming back is no appearance.
        const bool shownOrHidden = event->type() == QEvent::Show || event->type() == QEvent::Hide;
        if (watched == screen_ && shownOrHidden && !event->spontaneous()) {
            // Each show or hide becomes a complete appearance transition at once, with no
            // animation.
            screen_->beginAppearanceTransition(event->type() == QEvent::Show, false);
            screen_->endAppearanceTransition();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    NavigationController* screen_;
};

} // namespace

NavigationController* OnboardingNavigator::start(OnboardingViewControllerDelegate* delegate)
{
    auto* navigation = new NavigationController;
    new AppearanceWithVisibility(navigation);
    // The navigator pointer is dropped when start() returns; the welcome page pushed next holds
    // the other reference, which keeps the navigator alive.
    const auto navigator = create(navigation);
    navigator->navigate(Destination::welcome, false);
    // The delegate is set after the first push; only the completed destination reads it.
    navigator->setDelegate(delegate);
    return navigation;
}

std::shared_ptr<OnboardingNavigator> OnboardingNavigator::create(NavigationController* navigationController)
{
    // The constructor is private, so make_shared cannot reach it.
    std::shared_ptr<OnboardingNavigator> navigator(new OnboardingNavigator(navigationController));
    return navigator;
}

OnboardingNavigator::OnboardingNavigator(NavigationController* navigationController)
    : navigationController_(navigationController)
    , pageControl_(new PageControl)
    , scheduler_(&Scheduler::main())
{
    pageControl_->setNumberOfPages(pageCount);
    pageControl_->setCurrentPage(0);
    pageControl_->setPageIndicatorTintColor(otherPagesColor);
    pageControl_->setCurrentPageIndicatorTintColor(
        ThemeManager::shared().color(QStringLiteral("Global.tintColor")).value_or(QColor()));
    VeltoroAnalytics::shared().log(VeltoroAppEvent::pageViewed(QStringLiteral("Onboarding")));
    layout();
}

OnboardingNavigator::~OnboardingNavigator()
{
    // The indicator lives in the navigation screen's view but belongs to the navigator.
    delete resizeWatcher_.data();
    // Each QPointer reads null when its object already went with the screen, and deleting null
    // does nothing.
    delete pageControl_.data();
}

void OnboardingNavigator::layout()
{
    if (!navigationController_) {
        // Nowhere to show it: it stays with the navigator alone.
        return;
    }
    NavigationController* navigation = navigationController_;
    navigation->setNavigationBarHidden(true);
    QPalette palette = navigation->palette();
    palette.setColor(QPalette::Window, Qt::white);
    navigation->setPalette(palette);
    navigation->setAutoFillBackground(true);
    navigation->addFloatingView(pageControl_);
    pageControl_->show();
    // The lambda captures the raw navigator. The destructor deletes the watcher, so the lambda is
    // not called after the navigator is gone.
    resizeWatcher_ = new ResizeWatcher(navigation, [this] { placePageControl(); });
    placePageControl();
}

void OnboardingNavigator::placePageControl()
{
    if (!navigationController_ || !pageControl_)
        return;
    const QRect area = navigationController_->rect();
    const int width = pageControl_->sizeHint().width();
    // Example: an 800 x 600 screen and an indicator hint 60 wide. center().x() is 399, so x = 399
    // - 30 + 1 = 370, and y = 599 + 1 - 20 - 44 = 536, which leaves 20 px below the indicator.
    pageControl_->setGeometry(area.center().x() - width / 2 + 1,
        area.bottom() + 1 - pageControlBottomMargin - pageControlHeight, width, pageControlHeight);
}

int OnboardingNavigator::pageNumber(Destination destination)
{
    switch (destination) {
    case Destination::welcome:
        return 0;
    case Destination::instrument:
        return 1;
    case Destination::experienceLevel:
        return 2;
    case Destination::complete:
        return 3;
    case Destination::completed:
        break;
    }
    // completed falls through to -1, which is why viewController() leaves the indicator alone for
    // it.
    return -1;
}

ViewController* OnboardingNavigator::viewController(Destination destination)
{
    if (destination != Destination::completed && pageControl_)
        pageControl_->setCurrentPage(pageNumber(destination));
    auto self = shared_from_this();
    ViewController* page = nullptr;
    switch (destination) {
    case Destination::welcome:
        page = new OnboardingWelcomeViewController(self);
        break;
    case Destination::instrument:
        page = new OnboardingInstrumentViewController(self);
        break;
    case Destination::experienceLevel:
        page = new OnboardingExperienceLevelViewController(self);
        break;
    case Destination::complete:
        page = new OnboardingCompleteViewController(self);
        break;
    case Destination::completed:
        // completed gets a plain ViewController; navigate() returns before asking for it.
        page = new ViewController;
        break;
    }
    // Every page animates on the navigator's scheduler, so setScheduler() changes the clock only
    // for pages built after the call.
    page->setTransitionScheduler(*scheduler_);
    return page;
}

void OnboardingNavigator::navigate(Destination to, bool animated)
{
    // A dropped page may hold the last other reference.
    auto self = shared_from_this();
    // completed pushes nothing and leaves the current page and the indicator as they are.
    if (to == Destination::completed) {
        if (OnboardingViewControllerDelegate* target = delegate())
            target->onboardingDidComplete();
        return;
    }
    ViewController* page = viewController(to);
    // Without a screen, the new page is deleted at once, which releases its reference to the
    // navigator; self keeps the navigator alive until this call returns.
    if (navigationController_)
        navigationController_->pushViewController(page, animated);
    else
        delete page;
}
