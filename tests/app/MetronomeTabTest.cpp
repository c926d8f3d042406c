// The Metronome tab: its screen is made the first time the tab is selected, shown, kept,
// and told when it appears.
#include "app/MainWindow.h"
#include "metronome/MetronomeViewController.h"
#include "platform/gui/ThemeManager.h"
#include "support/RecordingAnalyticsProvider.h"

#include <QApplication>
#include <QLabel>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

TEST(MetronomeTab, TheTabShowsTheMetronomeScreenMadeOnceOnFirstSelection)
{
    ASSERT_TRUE(ThemeManager::shared().loadTheme("OriginalLight"));
    const auto analytics = RecordingAnalyticsProvider::install();
    MainWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.tabs()->setCurrentIndex(1);
    QCoreApplication::processEvents();
    auto* screen = qobject_cast<MetronomeViewController*>(window.screen(1));
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->isVisible());
    EXPECT_TRUE(screen->isAppeared());
    EXPECT_TRUE(screen->tempoMarkingLabel->isVisible());
    EXPECT_FALSE(screen->tempoMarkingLabel->text().isEmpty());
    int pageViews = 0;
    for (const RecordingAnalyticsProvider::Event& event : analytics->events)
        pageViews += event.name == "page_viewed" && event.parameters.value("page_name") == "Metronome";
    EXPECT_EQ(pageViews, 1);

    window.tabs()->setCurrentIndex(0);
    EXPECT_FALSE(screen->isAppeared());
    window.tabs()->setCurrentIndex(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.screen(1), screen);
    EXPECT_TRUE(screen->isAppeared());
    EXPECT_TRUE(screen->isVisible());
}

// A window at a phone's width keeps it whichever tab opens: no tab asks for more room.
TEST(MetronomeTab, EveryTabFitsTheWindowAtAPhonesWidth)
{
    ASSERT_TRUE(ThemeManager::shared().loadTheme("OriginalLight"));
    MainWindow window;
    window.resize(390, 844);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (int tab = 0; tab < window.tabs()->count(); ++tab) {
        SCOPED_TRACE(tab);
        window.tabs()->setCurrentIndex(tab);
        QCoreApplication::processEvents();
        EXPECT_LE(window.tabs()->currentWidget()->minimumSizeHint().width(), 390);
    }
    // The window takes a larger minimum on a later turn of the loop.
    QTest::qWait(50);
    EXPECT_EQ(window.width(), 390);
    EXPECT_LE(window.minimumSizeHint().width(), 390);
}
