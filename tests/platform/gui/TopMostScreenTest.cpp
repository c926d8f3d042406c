// The full-window presentation and the top-most screen: presented screens are followed to
// the last, then a navigation screen's visible screen or a container's selected screen.
#include "platform/gui/TopMostScreen.h"

#include "platform/VirtualScheduler.h"
#include "platform/gui/NavigationController.h"
#include "support/DeferredDeletes.h"
#include "support/RecordingViewController.h"

#include <QApplication>
#include <QMainWindow>
#include <QPointer>
#include <QTabWidget>
#include <QVBoxLayout>
#include <chrono>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// A screen with two child screens, one of them selected.
class TwoScreenContainer : public ViewController, public ScreenContainer {
public:
    // The container's only job here is to report `selected`; null means no child is selected, so
    // the search stops at the container itself, as the last check of the container test shows.
    ViewController* selectedScreen() const override { return selected; }
    ViewController* selected = nullptr;
};

// Builds a window 390 by 780 with two tabs: `first` sits directly in the first tab, and a
// navigation screen rooted at `list` sits inside a plain page in the second. Navigation
// transitions run on `clock`, so they advance only when the test advances it.
class TopMostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(390, 780);
        tabs = new QTabWidget;
        window.setCentralWidget(tabs);
        first = new RecordingViewController("first", log);
        tabs->addTab(first, "First");
        // The second tab's screen sits in a page of its own, as the main window's do.
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        list = new RecordingViewController("list", log);
        navigation = new NavigationController(list);
        navigation->setTransitionScheduler(clock);
        layout->addWidget(navigation);
        tabs->addTab(page, "Second");
        window.show();
    }

    // These are declared before `window`, so the window and its screens are destroyed first, while
    // the clock and log they were handed still exist.
    VirtualScheduler clock;
    QStringList log;
    QMainWindow window;
    QTabWidget* tabs = nullptr;
    RecordingViewController* first = nullptr;
    RecordingViewController* list = nullptr;
    NavigationController* navigation = nullptr;
};

TEST_F(TopMostTest, FollowsTheSelectedTabTheVisibleScreenAndPresentedScreens)
{
    // Tab 0 is selected at first, so the search ends at `first`.
    EXPECT_EQ(topMostScreen(&window), first);
    tabs->setCurrentIndex(1);
    // The tab holds a plain page, yet the result is the visible screen of the navigation screen
    // inside it.
    EXPECT_EQ(topMostScreen(&window), list);
    auto* folder = new RecordingViewController("folder", log);
    // The push is not animated, so `folder` is on top without advancing the clock.
    navigation->pushViewController(folder, false);
    EXPECT_EQ(topMostScreen(&window), folder);

    // A session screen in a navigation screen of its own, presented over the whole window.
    auto* session = new RecordingViewController("session", log);
    auto* sessionNavigation = new NavigationController(session);
    sessionNavigation->setTransitionScheduler(clock);
    // The presenter is whatever is top-most, here `folder`. The result then continues into the
    // presented navigation screen's visible screen.
    ASSERT_TRUE(presentOnTopMostScreen(sessionNavigation, PresentationStyle::fullWindow(), false, {}, &window));
    EXPECT_EQ(folder->presentedViewController(), sessionNavigation);
    EXPECT_EQ(topMostScreen(&window), session);
    auto* pushed = new RecordingViewController("pushed", log);
    sessionNavigation->pushViewController(pushed, false);
    EXPECT_EQ(topMostScreen(&window), pushed);

    // A card over that: the end of the chain.
    auto* card = new RecordingViewController("card", log);
    // This card is presented from `pushed`, which is top-most at that moment.
    ASSERT_TRUE(presentOnTopMostScreen(card, PresentationStyle::modalCard(QSize(200, 200), 10), false, {}, &window));
    EXPECT_EQ(pushed->presentedViewController(), card);
    EXPECT_EQ(topMostScreen(&window), card);

    // A screen on its way out is passed over.
    sessionNavigation->dismiss(true);
    // The animated dismissal has only started, because the clock is not advanced. The leaving
    // screen, and the card above it, are skipped.
    EXPECT_EQ(topMostScreen(&window), folder);
}

TEST_F(TopMostTest, ContainerScreensContinueWithTheirSelectedScreen)
{
    TwoScreenContainer container;
    auto* a = new RecordingViewController("a", log, &container);
    auto* inner = new NavigationController(new RecordingViewController("b", log), &container);
    container.selected = a;
    EXPECT_EQ(topMostScreen(&container), a);
    container.selected = inner;
    // A selected navigation screen continues to its top screen, `b`.
    EXPECT_EQ(topMostScreen(&container), inner->topViewController());
    container.selected = nullptr;
    EXPECT_EQ(topMostScreen(&container), &container);
}

TEST_F(TopMostTest, WithoutAWindowOrScreenNothingIsPresented)
{
    // A null window and a window without screens both give null.
    EXPECT_EQ(topMostScreen(nullptr), nullptr);
    QWidget empty;
    EXPECT_EQ(topMostScreen(&empty), nullptr);
    QPointer<RecordingViewController> screen = new RecordingViewController("lost", log);
    // The refused screen is not kept: once deferred deletions are flushed, its pointer is null.
    EXPECT_FALSE(presentOnTopMostScreen(screen, PresentationStyle::fullWindow(), false, {}, &empty));
    flushDeletions();
    EXPECT_FALSE(screen);
}

TEST_F(TopMostTest, FullWindowScreenSlidesUpOverTheWindowAndDownWhenDismissed)
{
    first->setTransitionScheduler(clock);
    auto* session = new RecordingViewController("session", log);
    auto* presented = new NavigationController(session);
    int shown = 0;
    first->present(presented, PresentationStyle::fullWindow(), true, [&] { ++shown; });
    QWidget* card = presented->parentWidget();
    // The card starts one window height down (y 780), at full window size.
    EXPECT_EQ(card->geometry(), QRect(0, 780, 390, 780));
    // After half of the 300 ms slide, the card lies between its start and end positions, and the
    // completion has not yet run.
    clock.advance(150ms);
    EXPECT_GT(card->y(), 0);
    EXPECT_LT(card->y(), 780);
    EXPECT_EQ(shown, 0);
    clock.advance(150ms);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(card->geometry(), QRect(0, 0, 390, 780));
    EXPECT_EQ(presented->size(), QSize(390, 780));
    EXPECT_TRUE(session->isAppeared()) << "the navigation screen passes its appearance on";
    // Follows the window's size.
    window.resize(800, 600);
    EXPECT_EQ(card->geometry(), QRect(0, 0, 800, 600));

    int gone = 0;
    // The dismissal slides the card down over the same 300 ms, and the completion runs only at the
    // end.
    presented->dismiss(true, [&] { ++gone; });
    clock.advance(150ms);
    EXPECT_GT(card->y(), 0);
    EXPECT_EQ(gone, 0);
    clock.advance(150ms);
    EXPECT_EQ(gone, 1);
    EXPECT_EQ(first->presentedViewController(), nullptr);
    // The appearance that the navigation screen passed on to `session` ends with the dismissal.
    EXPECT_FALSE(session->isAppeared());
}

} // namespace
