// The recorder tab's navigation screen: the "Start Recording" strip and its moves with the
// popup player bar, and the split view around it.
#include "SessionsTestSupport.h"
#include "model/NotificationCenter.h"
#include "model/NotificationName.h"
#include "platform/VirtualScheduler.h"
#include "platform/gui/SplitView.h"
#include "sessions/SessionEmptyViewController.h"
#include "sessions/SessionViewController.h"
#include "sessions/SessionsNavigationController.h"
#include "sessions/SessionsViewController.h"

#include <QDir>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <chrono>

using namespace std::chrono_literals;

namespace {

// Being both a QObject and the delegate lets the same pointer fill both arguments of
// setRecordDelegate; the first test expects recordDelegate() to read null once this object is
// destroyed.
class CountingRecordDelegate : public QObject, public SessionsRecordDelegate {
public:
    void startRecording() override { ++starts; }
    // Counts every startRecording call, so a test can compare it with the number of clicks that
    // reached the delegate.
    int starts = 0;
};

// A bare screen for the stack.
class PlainScreen : public ViewController { };

// Puts a navigation controller in a real window and drives its transitions from a virtual clock,
// so animations move only when a test advances clock_.
class RecorderNavigationTest : public SessionsLibraryTest {
protected:
    // The navigation screen as the whole content of a window of this width.
    SessionsNavigationController* showNavigation(int width)
    {
        // Replacing window_ destroys any window from an earlier call together with its central
        // widget, because QMainWindow owns the widget set by setCentralWidget.
        window_ = std::make_unique<QMainWindow>();
        auto* navigation = new SessionsNavigationController(new PlainScreen);
        // Animated pushes and strip moves run on clock_, so nothing moves until clock_.advance is
        // called.
        navigation->setTransitionScheduler(clock_);
        window_->setCentralWidget(navigation);
        window_->resize(width, 800);
        window_->show();
        // Completing an appearance transition marks the screen as appeared before the test reads
        // its geometry.
        navigation->beginAppearanceTransition(true, false);
        navigation->endAppearanceTransition();
        return navigation;
    }
    // The window goes first, so its widgets are destroyed while the library fixture still exists.
    void TearDown() override
    {
        window_.reset();
        SessionsLibraryTest::TearDown();
    }

    // Declared before window_, so it is destroyed after the window even if TearDown never ran.
    VirtualScheduler clock_;
    std::unique_ptr<QMainWindow> window_;
};

TEST_F(RecorderNavigationTest, AClickAnywhereInTheStripStartsARecordingThroughItsDelegate)
{
    SessionsNavigationController* navigation = showNavigation(390);
    QWidget* strip = navigation->startRecordingView();
    EXPECT_EQ(strip->height(), SessionsNavigationController::stripHeight);
    // The button is inset 16 on the left, top and right; a strip 390 wide, for example, gives a
    // button at x 16 that is 358 wide.
    EXPECT_EQ(navigation->startRecordingButton()->geometry(),
        QRect(16, 16, strip->width() - 32, SessionsNavigationController::buttonHeight));

    // Without a delegate a click does nothing.
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(4, 4));

    auto delegate = std::make_unique<CountingRecordDelegate>();
    navigation->setRecordDelegate(delegate.get(), delegate.get());
    // The point lies in the 16-pixel margin, outside the button, yet it still counts as a start.
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(4, 4)); // the margin
    QTest::mouseClick(strip, Qt::LeftButton, {}, navigation->startRecordingButton()->geometry().center()); // the button
    // Only the two clicks made after the delegate was set are counted; the earlier click added
    // nothing.
    EXPECT_EQ(delegate->starts, 2);

    // Held weakly: a delegate that has gone is not called.
    delegate.reset();
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(4, 4));
    // After the delegate is destroyed, a click must not reach it, and the getter reads null.
    EXPECT_EQ(navigation->recordDelegate(), nullptr);
}

// The offsets are fixed pixel values per width, not a share of the height: both widths rise by 52,
// from −49 to −101 and from −59 to −111.
TEST_F(RecorderNavigationTest, TheStripRisesOverThePlayerBarByAbsoluteAmounts)
{
    struct Case {
        int width;
        int resting;
        int raised;
    };
    for (const Case& c : { Case { 390, -49, -101 }, Case { 1024, -59, -111 } }) {
        SCOPED_TRACE(c.width);
        SessionsNavigationController* navigation = showNavigation(c.width);
        // QRect::bottom() is top + height − 1, so the +1 gives the strip's bottom edge. A gap of
        // −49 means that edge sits 49 pixels above the navigation's bottom.
        auto bottomGap
            = [&] { return navigation->startRecordingView()->geometry().bottom() + 1 - navigation->height(); };
        EXPECT_EQ(navigation->startRecordingBottomOffset(), c.resting);
        EXPECT_EQ(bottomGap(), c.resting);

        // The second post arrives 100 ms into the move; ending at the single raised value shows
        // that a repeated notification does not raise the strip twice.
        NotificationCenter::defaultCenter().post(NotificationName::didSelectAnalyzeSession);
        clock_.advance(100ms);
        NotificationCenter::defaultCenter().post(NotificationName::didSelectAnalyzeSession);
        clock_.advance(1s);
        EXPECT_EQ(navigation->startRecordingBottomOffset(), c.raised);
        EXPECT_EQ(bottomGap(), c.raised);

        NotificationCenter::defaultCenter().post(NotificationName::didStopAnalyzeSession);
        clock_.advance(100ms);
        EXPECT_NE(navigation->startRecordingBottomOffset(), c.resting); // moving over 0.2 s
        clock_.advance(1s);
        // One second is longer than the 0.2 s move, so the strip is back at rest.
        EXPECT_EQ(bottomGap(), c.resting);
    }
}

// After the animated push finishes, the widget under the strip's centre must be the strip or one
// of its children, and it must be in the same window, so the strip draws over the pushed screen.
TEST_F(RecorderNavigationTest, TheStripStaysOverPushedScreens)
{
    SessionsNavigationController* navigation = showNavigation(390);
    auto* pushed = new PlainScreen;
    navigation->pushViewController(pushed, true);
    clock_.advance(1s);
    QWidget* strip = navigation->startRecordingView();
    const QPoint centre = strip->geometry().center();
    EXPECT_EQ(navigation->childAt(centre)->window(), window_.get());
    EXPECT_TRUE(strip->isAncestorOf(navigation->childAt(centre)) || navigation->childAt(centre) == strip);
}

// The recorder's split view: a window that narrows and widens again.
class RecorderSplitViewTest : public RecorderNavigationTest {
protected:
    // The navigation is the split's primary column and its delegate; the factory supplies a fresh
    // empty placeholder whenever the split widens again.
    SplitView* showSplit(int width)
    {
        window_ = std::make_unique<QMainWindow>();
        navigation_ = new SessionsNavigationController(new PlainScreen);
        auto* split = new SplitView(navigation_, new SessionEmptyViewController);
        split->setDelegate(navigation_);
        split->setPlaceholderFactory([] { return new SessionEmptyViewController; });
        window_->setCentralWidget(split);
        window_->resize(width, 800);
        window_->show();
        split->beginAppearanceTransition(true, false);
        split->endAppearanceTransition();
        return split;
    }
    // Stores a single recording with a fixed id, for use as the detail screen.
    SessionRef addRecording()
    {
        Session session;
        session.id = QStringLiteral("DETAIL");
        session.setFilename(QStringLiteral("Detail.m4a"));
        return store_->add(session);
    }

    SessionsNavigationController* navigation_ = nullptr;
};

TEST_F(RecorderSplitViewTest, CollapsingDropsThePlaceholderAndWideningBringsANewOne)
{
    SplitView* split = showSplit(1024);
    ASSERT_FALSE(split->isCollapsed());
    QPointer<ViewController> placeholder = split->secondary();
    ASSERT_TRUE(qobject_cast<SessionEmptyViewController*>(placeholder));
    // When expanded, the primary column takes the split's fixed column width.
    EXPECT_EQ(navigation_->width(), SplitView::primaryColumnWidth);
    EXPECT_TRUE(placeholder->isAppeared());

    window_->resize(390, 800);
    EXPECT_TRUE(split->isCollapsed());
    // On collapse the placeholder is dropped; it is not pushed onto the primary stack.
    EXPECT_EQ(navigation_->viewControllers().size(), 1); // dropped, not pushed
    // processEvents alone does not run deferred deletions, so DeferredDelete events are sent
    // explicitly; after that, the QPointer reads null once the placeholder is deleted.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(placeholder);

    window_->resize(1024, 800);
    EXPECT_FALSE(split->isCollapsed());
    // Widening asks the factory for a new placeholder, which must appear at once.
    EXPECT_TRUE(qobject_cast<SessionEmptyViewController*>(split->secondary()));
    EXPECT_TRUE(split->secondary()->isAppeared());
}

TEST_F(RecorderSplitViewTest, ASessionInTheDetailIsPushedWhenCollapsingAndMovedBackWhenWidening)
{
    SplitView* split = showSplit(1024);
    auto* detail = new SessionViewController(addRecording(), false, false);
    QPointer<SessionViewController> watched(detail);
    // The detail is wrapped in its own NavigationController, which is what the split moves when it
    // collapses and widens.
    split->showDetail(new NavigationController(detail));
    ASSERT_TRUE(detail->isAppeared());
    EXPECT_EQ(detail->closeButton(), nullptr); // neither presented nor a popup

    window_->resize(390, 800);
    ASSERT_TRUE(split->isCollapsed());
    ASSERT_TRUE(watched);
    // On collapse, the same detail object is pushed onto the primary stack and stays appeared.
    EXPECT_EQ(navigation_->topViewController(), detail);
    EXPECT_TRUE(detail->isAppeared());

    window_->resize(1024, 800);
    ASSERT_TRUE(watched);
    // On widening, the detail leaves the primary stack and becomes the top of a
    // NavigationController in the secondary column.
    EXPECT_EQ(navigation_->viewControllers().size(), 1);
    auto* secondary = qobject_cast<NavigationController*>(split->secondary());
    ASSERT_NE(secondary, nullptr);
    EXPECT_EQ(secondary->topViewController(), detail);
    EXPECT_TRUE(detail->isAppeared());
    // SplitView::of finds the split from the moved controller, so the controller is placed back
    // under this split.
    EXPECT_EQ(SplitView::of(detail), split);
}

// PNG files under the build folder's test output ("sessions/"): the recorder tab at phone
// width with the strip, and at tablet width with the list beside the placeholder.
TEST_F(RecorderSplitViewTest, ScreenshotsInBothThemes)
{
    // Shots go to a "sessions" folder under the build's test output directory; mkpath creates it
    // if it is missing.
    const QString folder = QStringLiteral(VELTORO_TEST_OUTPUT_DIR) + "/sessions";
    QDir().mkpath(folder);
    // Two themes times two widths give four PNG files per run.
    for (const char* theme : { "OriginalLight", "OriginalDark" }) {
        ASSERT_TRUE(ThemeManager::shared().loadTheme(theme));
        for (const int width : { 390, 1024 }) {
            window_ = std::make_unique<QMainWindow>();
            // The top-of-library row is built in memory and never stored; the list shows what the
            // store holds under it.
            auto top = std::make_shared<Session>();
            top->name = QStringLiteral("Sessions");
            top->id = QStringLiteral("TOP");
            navigation_
                = new SessionsNavigationController(new SessionsViewController(top, SessionsSort::date, *store_));
            auto* split = new SplitView(navigation_, new SessionEmptyViewController);
            split->setDelegate(navigation_);
            window_->setCentralWidget(split);
            window_->resize(width, 844);
            window_->show();
            split->beginAppearanceTransition(true, false);
            split->endAppearanceTransition();
            // Lets pending layout and paint events run before the window is grabbed.
            QCoreApplication::processEvents();
            EXPECT_TRUE(window_->grab().save(
                folder + QStringLiteral("/recorder_tab_%1_%2.png").arg(width == 390 ? "phone" : "tablet", theme)));
        }
    }
    // Switches back to the light theme so later tests start from it.
    ASSERT_TRUE(ThemeManager::shared().loadTheme("OriginalLight"));
}

} // namespace
