// The navigation screen: pushes and pops slide on its clock, the screens it shows and hides
// get their lifecycle calls in order, popped screens are released, and the bar follows the
// top screen.
#include "platform/gui/NavigationController.h"

#include "platform/VirtualScheduler.h"
#include "platform/gui/TabletWidth.h"
#include "support/DeferredDeletes.h"
#include "support/RecordingViewController.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <chrono>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

class NavigationTest : public ::testing::Test {
protected:
    // The 390x780 window has no margins, so the navigation fills it exactly; that is where the 390
    // and 780 - 44 figures come from. Slides run on the virtual clock. The root is made to appear,
    // and the log is then cleared, so tests see only their own calls.
    void SetUp() override
    {
        window.resize(390, 780);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        root = screen("root");
        NavigationItem::of(root)->setTitle("Root");
        navigation = new NavigationController(root);
        navigation->setTransitionScheduler(clock);
        layout->addWidget(navigation);
        window.show();
        appear(navigation);
        log.clear();
    }

    // A screen that writes each lifecycle call into log as "name:call", with " animated" appended
    // when the call was animated.
    RecordingViewController* screen(const QString& name) { return new RecordingViewController(name, log); }
    // A complete, non-animated appearance: begin, then end, with no time in between.
    static void appear(ViewController* screen)
    {
        screen->beginAppearanceTransition(true, false);
        screen->endAppearanceTransition();
    }

    // Advanced by hand, so slides move only when a test calls advance().
    VirtualScheduler clock;
    QStringList log;
    QWidget window;
    RecordingViewController* root = nullptr;
    NavigationController* navigation = nullptr;
};

TEST_F(NavigationTest, AnimatedPushSlidesInOverTheBarAndCallsBothScreens)
{
    auto* second = screen("second");
    NavigationItem::of(second)->setTitle("Second");
    navigation->pushViewController(second, true);
    // Before any time passes, the push has already logged three calls: root's will-disappear,
    // second's load and second's will-appear. It has also made second the top screen and shown its
    // title and the back button.
    EXPECT_EQ(log,
        QStringList({ "root:viewWillDisappear animated", "second:viewDidLoad", "second:viewWillAppear animated" }));
    EXPECT_EQ(navigation->topViewController(), second);
    EXPECT_EQ(navigation->visibleViewController(), second);
    EXPECT_EQ(navigation->titleLabel()->text(), "Second");
    EXPECT_TRUE(navigation->backButton()->isVisible());
    // Under the bar, starting off the right edge.
    EXPECT_EQ(second->geometry(), QRect(390, NavigationController::barHeight, 390, 780 - 44));

    // Halfway through the slide, second lies between x 0 and 390, root has moved left of 0 and is
    // still shown, and no further calls are logged.
    clock.advance(150ms);
    EXPECT_GT(second->x(), 0);
    EXPECT_LT(second->x(), 390);
    EXPECT_LT(root->x(), 0);
    EXPECT_TRUE(root->isVisible());
    EXPECT_TRUE(navigation->isTransitioning());
    EXPECT_EQ(log.size(), 3);

    // After 300 ms in all, the slide ends: the did-calls follow, second sits at 0,44 at 390x736,
    // and root is hidden.
    clock.advance(150ms);
    EXPECT_FALSE(navigation->isTransitioning());
    EXPECT_EQ(log.mid(3), QStringList({ "root:viewDidDisappear animated", "second:viewDidAppear animated" }));
    EXPECT_EQ(second->geometry(), QRect(0, 44, 390, 736));
    EXPECT_FALSE(root->isVisible());
    EXPECT_TRUE(second->isAppeared());
    EXPECT_FALSE(root->isAppeared());
    EXPECT_EQ(NavigationController::of(second), navigation);
}

TEST_F(NavigationTest, AnimatedPopSlidesOutCallsBothScreensAndReleasesThePoppedOne)
{
    // Guarded so the test can see when the popped screen is deleted.
    QPointer<RecordingViewController> second = screen("second");
    navigation->pushViewController(second, false);
    log.clear();

    // The pop immediately removes second from the stack, sets the title back to Root and hides the
    // back button, while the slide still has to run.
    EXPECT_TRUE(navigation->popViewController(true));
    EXPECT_EQ(log, QStringList({ "second:viewWillDisappear animated", "root:viewWillAppear animated" }));
    EXPECT_EQ(navigation->viewControllers(), QList<ViewController*>({ root }));
    EXPECT_EQ(navigation->titleLabel()->text(), "Root");
    EXPECT_FALSE(navigation->backButton()->isVisible());
    clock.advance(150ms);
    EXPECT_GT(second->x(), 0);
    EXPECT_LT(root->x(), 0);
    EXPECT_TRUE(root->isVisible());
    // Mid-slide, flushing deletions must leave second alive because it is still on screen.
    flushDeletions();
    ASSERT_TRUE(second) << "released only once it has gone";

    clock.advance(150ms);
    EXPECT_EQ(log.mid(2), QStringList({ "second:viewDidDisappear animated", "root:viewDidAppear animated" }));
    EXPECT_EQ(root->geometry(), QRect(0, 44, 390, 736));
    // After the slide ends, the flush deletes second, and its deletion is the last entry in the
    // log.
    flushDeletions();
    EXPECT_FALSE(second);
    EXPECT_EQ(log.last(), "second:deleted");
}

TEST_F(NavigationTest, RootStaysAndPopToRootReleasesEveryScreenAboveIt)
{
    // With only the root left, pop does nothing and returns false.
    EXPECT_FALSE(navigation->popViewController(true));
    QPointer<RecordingViewController> second = screen("second");
    QPointer<RecordingViewController> third = screen("third");
    navigation->pushViewController(second, false);
    navigation->pushViewController(third, false);
    navigation->pushViewController(third, false); // already there: ignored
    EXPECT_EQ(navigation->viewControllers().size(), 3);
    log.clear();

    // Non-animated, so the entries carry no " animated". Second was never on screen during this
    // pop, so it shows up only as deleted.
    navigation->popToRootViewController(false);
    flushDeletions();
    // Only the screens seen going and coming are called.
    EXPECT_EQ(log,
        QStringList({ "third:viewWillDisappear", "root:viewWillAppear", "third:viewDidDisappear", "root:viewDidAppear",
            "second:deleted", "third:deleted" }));
    EXPECT_FALSE(second);
    EXPECT_FALSE(third);
}

TEST_F(NavigationTest, BackButtonPopsAndAPushDuringASlideFinishesItFirst)
{
    navigation->pushViewController(screen("second"), true);
    clock.advance(100ms);
    // The second push comes 100 ms into the first slide. The first slide's did-calls are logged
    // before the third screen's will-calls.
    navigation->pushViewController(screen("third"), true);
    EXPECT_EQ(log.mid(3),
        QStringList({ "root:viewDidDisappear animated", "second:viewDidAppear animated",
            "second:viewWillDisappear animated", "third:viewDidLoad", "third:viewWillAppear animated" }));
    clock.advance(300ms);
    log.clear();

    // A click on the back button pops with animation. 300 ms completes that slide and leaves two
    // screens.
    QTest::mouseClick(navigation->backButton(), Qt::LeftButton);
    clock.advance(300ms);
    EXPECT_EQ(log,
        QStringList({ "third:viewWillDisappear animated", "second:viewWillAppear animated",
            "third:viewDidDisappear animated", "second:viewDidAppear animated" }));
    EXPECT_EQ(navigation->viewControllers().size(), 2);
}

TEST_F(NavigationTest, OffScreenStackChangesWaitForTheNavigationScreenToAppear)
{
    // Hiding the navigation screen passes disappear calls to its root.
    navigation->beginAppearanceTransition(false, false);
    navigation->endAppearanceTransition();
    EXPECT_EQ(log, QStringList({ "root:viewWillDisappear", "root:viewDidDisappear" }));
    log.clear();

    navigation->pushViewController(screen("second"), true);
    clock.advance(300ms);
    // While the navigation screen is off screen, the push logs nothing, even after the slide's
    // time has passed.
    EXPECT_TRUE(log.isEmpty()) << log.join(", ").toStdString();
    appear(navigation);
    // Once it appears, the pushed screen is loaded and appears without animation.
    EXPECT_EQ(log, QStringList({ "second:viewDidLoad", "second:viewWillAppear", "second:viewDidAppear" }));
}

TEST_F(NavigationTest, BarShowsTheTopScreensItemsAndTakesTheThemeRoles)
{
    auto* more = new QToolButton;
    auto* search = new QToolButton;
    // The root's right bar items are shown while it is the top screen.
    NavigationItem::of(root)->setRightBarItems({ more, search });
    EXPECT_TRUE(more->isVisible());
    EXPECT_TRUE(search->isVisible());
    // From the right edge leftwards.
    EXPECT_GT(more->x(), search->x());
    // The rightmost item keeps a margin of at least 8 points from the 390-point edge.
    EXPECT_LE(more->geometry().right(), 390 - 8);
    EXPECT_EQ(more->property("veltoroRole").toString(), "barItem");
    EXPECT_EQ(navigation->navigationBar()->property("veltoroRole").toString(), "navigationBar");
    EXPECT_EQ(navigation->titleLabel()->property("veltoroRole").toString(), "navigationTitle");
    EXPECT_EQ(navigation->backButton()->property("veltoroRole").toString(), "backButton");

    // A pushed screen has its own items, so root's are hidden until root is on top again.
    navigation->pushViewController(screen("second"), false);
    EXPECT_FALSE(more->isVisible());
    navigation->popViewController(false);
    EXPECT_TRUE(more->isVisible());

    // A transparent bar lets the screen reach under it.
    navigation->setBarTransparent(true);
    // With a transparent bar, the screen starts at y 0 and takes the full 780. With an opaque bar
    // it starts below the 44-point bar, at 736 high.
    EXPECT_EQ(root->geometry(), QRect(0, 0, 390, 780));
    navigation->setBarTransparent(false);
    EXPECT_EQ(root->geometry(), QRect(0, 44, 390, 736));
}

TEST_F(NavigationTest, BarOpacityAnimatesOnTheClock)
{
    // Starting from 0, the fade is partway at 150 ms and exactly 1.0 at 300 ms.
    navigation->setBarOpacity(0.0);
    navigation->animateBarOpacity(1.0);
    clock.advance(150ms);
    EXPECT_GT(navigation->barOpacity(), 0.0);
    EXPECT_LT(navigation->barOpacity(), 1.0);
    clock.advance(150ms);
    EXPECT_DOUBLE_EQ(navigation->barOpacity(), 1.0);
}

TEST(TabletWidth, StartsAt768PointsOfWindowWidth)
{
    struct Case {
        int width;
        bool tablet;
    };
    // The window's width decides, not the child's 100 points: 767 is below the threshold, and 768
    // and 1024 are at or above it.
    for (const Case& c : { Case { 390, false }, Case { 767, false }, Case { 768, true }, Case { 1024, true } }) {
        QWidget window;
        auto* child = new QWidget(&window);
        window.resize(c.width, 600);
        child->resize(100, 100);
        EXPECT_EQ(isTabletWide(child), c.tablet) << c.width;
    }
    // A null widget has no window, and the answer is false.
    EXPECT_FALSE(isTabletWide(nullptr));
}

} // namespace
