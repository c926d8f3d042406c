/*
 * Drives a PopupBar docked in a phone-sized window between the tab's content and a fixed tab bar,
 * with every slide timed on a virtual clock. Each test presents a bar screen and a content screen,
 * then opens, closes, replaces or dismisses them. Both screens write their lifecycle calls into
 * the shared log. QPointer fields let the tests see when the bar deletes a screen, once settle()
 * has run its deferred deletions.
 */
#include "platform/gui/PopupBar.h"

#include "platform/VirtualScheduler.h"
#include "support/RecordingViewController.h"

#include <QPointer>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <chrono>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// A custom bar asking for 52 points.
class BarScreen : public RecordingViewController {
public:
    using RecordingViewController::RecordingViewController;
    // The 52-point hint is the height the docked bar takes once presented and closed.
    QSize sizeHint() const override { return QSize(375, 52); }
};

// A window of a phone's size: the tab's content, the docked bar, then a 49-point tab bar.
class PopupBarTest : public ::testing::Test {
protected:
    // The layout has no margins and no spacing, so heights add up exactly: 667 = tab content + bar
    // + 49. The content's stretch of 1 makes it the part that shrinks when the bar grows.
    void SetUp() override
    {
        window.resize(375, 667);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        tabContent = new QWidget(&window);
        layout->addWidget(tabContent, 1);
        bar = new PopupBar(&window);
        bar->setTransitionScheduler(clock);
        layout->addWidget(bar);
        auto* tabBar = new QWidget(&window);
        tabBar->setFixedHeight(49);
        layout->addWidget(tabBar);
        window.show();
    }

    // Presents without animation and then settles, so the geometry checks that follow see the
    // final layout.
    void present(const QString& name)
    {
        custom = new BarScreen(name + "Bar", log);
        content = new RecordingViewController(name + "Content", log);
        bar->presentPopupBar(custom, content, false);
        settle();
    }
    // Activating the layout applies pending size changes. processEvents runs queued work. Sending
    // DeferredDelete events destroys anything the bar scheduled with deleteLater, so the QPointer
    // checks can see it gone.
    void settle()
    {
        window.layout()->activate();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QStringList log;
    QWidget window;
    QWidget* tabContent = nullptr;
    PopupBar* bar = nullptr;
    // Guarded pointers: they become null once the bar deletes the screen.
    QPointer<ViewController> custom;
    QPointer<ViewController> content;
    VirtualScheduler clock;
};

TEST_F(PopupBarTest, PresentedClosedItDocksAboveTheTabBarAtTheBarsHeight)
{
    EXPECT_EQ(bar->state(), PopupBar::State::hidden);
    EXPECT_EQ(bar->height(), 0);
    QSignalSpy heights(bar, &PopupBar::visibleHeightChanged);
    present("first");

    EXPECT_EQ(bar->state(), PopupBar::State::closed);
    EXPECT_EQ(bar->height(), 52);
    // The bar's bottom edge is at y 617, so bottom()+1 is 618 = 667 - 49, just above the tab bar.
    // The content keeps 667 - 49 - 52 = 566.
    EXPECT_EQ(bar->geometry().bottom() + 1, 667 - 49);
    EXPECT_EQ(tabContent->height(), 667 - 49 - 52);
    EXPECT_TRUE(custom->isAppeared());
    // The content screen is not loaded until the popup is first opened.
    EXPECT_FALSE(content->isViewLoaded());
    // The last emission of the height signal carries the docked height, 52.
    EXPECT_EQ(heights.last().front().toInt(), 52);
}

TEST_F(PopupBarTest, AnimatedPresentationRisesOverTheTransition)
{
    custom = new BarScreen("bar", log);
    bool done = false;
    bar->presentPopupBar(custom, new RecordingViewController("content", log), true, [&] { done = true; });
    // Mid-rise, the height lies strictly between 0 and 52 and the completion has not run. At 310
    // ms in all, the rise is over.
    clock.advance(150ms);
    EXPECT_GT(bar->height(), 0);
    EXPECT_LT(bar->height(), 52);
    EXPECT_FALSE(done);
    clock.advance(160ms);
    EXPECT_EQ(bar->height(), 52);
    EXPECT_TRUE(done);
    EXPECT_TRUE(custom->isAppeared());
}

TEST_F(PopupBarTest, OpenedContentCoversTheWindowAndClosesBackDownLeavingTheBar)
{
    present("first");
    log.clear();
    // The content loads only now, which is why the log's first entry is its viewDidLoad.
    bar->openPopup(true);
    clock.advance(150ms);
    ASSERT_NE(bar->contentLayer(), nullptr);
    EXPECT_GT(content->y(), 0); // still sliding up
    clock.advance(160ms);
    EXPECT_EQ(bar->state(), PopupBar::State::open);
    // Open, the content covers the whole 375x667 window, tab bar included, starting at y 0.
    EXPECT_EQ(content->geometry(), QRect(0, 0, 375, 667));
    EXPECT_TRUE(bar->contentLayer()->isVisible());
    EXPECT_EQ(log,
        QStringList({ "firstContent:viewDidLoad", "firstContent:viewWillAppear animated",
            "firstContent:viewDidAppear animated" }));

    bar->closePopup(false);
    EXPECT_EQ(bar->state(), PopupBar::State::closed);
    EXPECT_FALSE(bar->contentLayer()->isVisible());
    EXPECT_FALSE(content->isAppeared());
    EXPECT_TRUE(custom->isAppeared());
    EXPECT_EQ(bar->height(), 52);

    // Reopening reuses the content that is already loaded, so the same screen appears again.
    bar->openPopup(false); // the same content again
    EXPECT_TRUE(content->isAppeared());
}

TEST_F(PopupBarTest, PresentingAgainReplacesBarAndContent)
{
    present("first");
    bar->openPopup(false);
    const QPointer<ViewController> firstBar = custom;
    const QPointer<ViewController> firstContent = content;
    // The second presentation deletes the first bar and content, which settle() makes visible. It
    // leaves the new pair closed, and the first content is told it disappeared without animation.
    present("second");

    EXPECT_TRUE(firstBar.isNull());
    EXPECT_TRUE(firstContent.isNull());
    EXPECT_EQ(bar->customBarViewController(), custom.data());
    EXPECT_EQ(bar->popupContentViewController(), content.data());
    EXPECT_EQ(bar->state(), PopupBar::State::closed);
    EXPECT_FALSE(bar->contentLayer()->isVisible());
    EXPECT_TRUE(log.contains("firstContent:viewDidDisappear"));
}

TEST_F(PopupBarTest, DismissalLowersTheBarCompletesAndDeletesBoth)
{
    present("first");
    bar->openPopup(false);
    QStringList order;
    // Records the order of the completion and the bar screen's destruction.
    QObject::connect(custom, &QObject::destroyed, [&] { order << "bar deleted"; });
    bar->dismissPopupBar(true, [&] { order << "completion"; });
    EXPECT_EQ(bar->state(), PopupBar::State::hidden);
    EXPECT_FALSE(bar->contentLayer()->isVisible());
    clock.advance(310ms);
    EXPECT_EQ(order, QStringList({ "completion" }));
    settle(); // deleted on the next turn: the bar may be the one that asked
    EXPECT_EQ(order, QStringList({ "completion", "bar deleted" }));
    EXPECT_TRUE(content.isNull());
    EXPECT_EQ(bar->height(), 0);
    EXPECT_FALSE(bar->isVisible());

    bool called = false; // nothing presented: the completion still runs
    bar->dismissPopupBar(true, [&] { called = true; });
    EXPECT_TRUE(called);
}

} // namespace
