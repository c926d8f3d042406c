// The main window's tabs drive their screens' lifecycle: a screen is made and loaded the
// first time its tab is selected, and appears and disappears with its tab, in the order
// will-disappear, will-appear, did-disappear, did-appear. Showing the window again is not
// an appearance.
#include "app/MainWindow.h"
#include "support/RecordingViewController.h"

#include <QCoreApplication>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace {

class MainWindowLifecycleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.setScreenFactory(1, [this] { return new RecordingViewController("A", log); });
        window.setScreenFactory(2, [this] { return new RecordingViewController("B", log); });
    }

    // The log since the last call.
    QStringList take() { return std::exchange(log, {}); }
    ViewController* tuner() { return qobject_cast<ViewController*>(window.screen(0)); }

    QStringList log;
    MainWindow window;
};

TEST_F(MainWindowLifecycleTest, TabSwitchesLoadEachScreenOnceAndPairTheirAppearances)
{
    ASSERT_NE(tuner(), nullptr);
    EXPECT_FALSE(tuner()->isViewLoaded()) << "loaded before the window was shown";
    window.show();
    EXPECT_TRUE(tuner()->isAppeared());
    EXPECT_TRUE(take().isEmpty()) << "screens of other tabs made before their tab was selected";

    window.tabs()->setCurrentIndex(1);
    EXPECT_EQ(take(), QStringList({ "A:viewDidLoad", "A:viewWillAppear", "A:viewDidAppear" }));
    EXPECT_FALSE(tuner()->isAppeared());

    window.tabs()->setCurrentIndex(2);
    EXPECT_EQ(take(),
        QStringList(
            { "A:viewWillDisappear", "B:viewDidLoad", "B:viewWillAppear", "A:viewDidDisappear", "B:viewDidAppear" }));

    window.tabs()->setCurrentIndex(1);
    EXPECT_EQ(
        take(), QStringList({ "B:viewWillDisappear", "A:viewWillAppear", "B:viewDidDisappear", "A:viewDidAppear" }));

    // Back to the tuner, which was never deleted nor loaded again.
    window.tabs()->setCurrentIndex(0);
    EXPECT_EQ(take(), QStringList({ "A:viewWillDisappear", "A:viewDidDisappear" }));
    EXPECT_TRUE(tuner()->isAppeared());
    window.tabs()->setCurrentIndex(1);
    EXPECT_EQ(take(), QStringList({ "A:viewWillAppear", "A:viewDidAppear" }));
}

TEST_F(MainWindowLifecycleTest, HidingOrMinimisingTheWindowAndShowingItAgainIsNoAppearance)
{
    window.tabs()->setCurrentIndex(1);
    EXPECT_TRUE(take().isEmpty()) << "a screen appeared in a window never shown";
    window.show();
    EXPECT_EQ(take(), QStringList({ "A:viewDidLoad", "A:viewWillAppear", "A:viewDidAppear" }));

    window.hide();
    QCoreApplication::processEvents();
    window.show();
    QCoreApplication::processEvents();
    window.showMinimized();
    QCoreApplication::processEvents();
    window.showNormal();
    QCoreApplication::processEvents();
    EXPECT_TRUE(take().isEmpty());
    EXPECT_TRUE(qobject_cast<ViewController*>(window.screen(1))->isAppeared());
}

TEST_F(MainWindowLifecycleTest, AFactoryIsReplacedOnlyBeforeItsScreenIsMade)
{
    window.show();
    window.tabs()->setCurrentIndex(1);
    QWidget* made = window.screen(1);
    window.setScreenFactory(1, [this] { return new RecordingViewController("C", log); });
    window.tabs()->setCurrentIndex(0);
    window.tabs()->setCurrentIndex(1);
    EXPECT_EQ(window.screen(1), made);
    EXPECT_FALSE(log.join(' ').contains("C:"));
}

} // namespace
