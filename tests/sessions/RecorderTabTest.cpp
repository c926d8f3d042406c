// The main window's Recorder tab: the list of the top of the library, in the stored order.
#include "SessionsTestSupport.h"
#include "app/MainWindow.h"
#include "model/Settings.h"
#include "platform/gui/NavigationController.h"
#include "platform/gui/SplitView.h"
#include "sessions/SessionsViewController.h"
#include "sessions/SessionsViewHeader.h"
#include "support/RecordingAnalyticsProvider.h"

#include <QLabel>
#include <QTabWidget>
#include <QTest>

// The stored sort is set to score, tab index 2 is opened, and the test checks that the screen is a
// split whose primary navigation holds one list. The list sorts by score and shows an unstored top
// session whose path is the sessions folder.
TEST_F(SessionsLibraryTest, RecorderTabShowsTheTopListInTheStoredOrder)
{
    // Records analytics events for the whole test, so page views can be counted at the end.
    const auto analytics = RecordingAnalyticsProvider::install();
    // The shared setting is restored after the window's block closes, so later tests see the old
    // order.
    const SessionsSort saved = Settings::shared().sessionSort;
    Settings::shared().sessionSort = SessionsSort::score;
    {
        // The window lives in an inner block, so it is destroyed before the setting is restored.
        MainWindow window;
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.tabs()->setCurrentIndex(2);
        QCoreApplication::processEvents();
        auto* split = qobject_cast<SplitView*>(window.screen(2));
        ASSERT_NE(split, nullptr);
        NavigationController* navigation = split->primary();
        ASSERT_NE(navigation, nullptr);
        ASSERT_EQ(navigation->viewControllers().size(), 1);
        auto* list = qobject_cast<SessionsViewController*>(navigation->topViewController());
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(navigation->titleLabel()->text(), "Practice Sessions");
        EXPECT_TRUE(list->isAppeared());
        EXPECT_EQ(list->sort(), SessionsSort::score);
        const Session& top = *list->currentSession();
        EXPECT_EQ(top.name, "Sessions");
        EXPECT_FALSE(top.filename());
        EXPECT_TRUE(top.path.isEmpty());
        EXPECT_FALSE(top.id.isEmpty());
        EXPECT_FALSE(store_->session(top.id)); // never stored
        EXPECT_EQ(top.filePath(), Paths::sessions());
        EXPECT_EQ(list->header()->titleLabel->text(), "Sessions");
        int pageViews = 0;
        // A bool adds 0 or 1, so this counts the page_viewed events named "Sessions". Exactly one
        // means opening the tab logged the page once.
        for (const RecordingAnalyticsProvider::Event& event : analytics->events)
            pageViews += event.name == "page_viewed" && event.parameters.value("page_name") == "Sessions";
        EXPECT_EQ(pageViews, 1);
    }
    Settings::shared().sessionSort = saved;
}
