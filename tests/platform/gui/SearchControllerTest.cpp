// The search entry: shown at the top of the screen the delegate picks, with the results
// over the rest, the updater told of every change of the text, the navigation bar left
// alone, and the cancel button closing it.
#include "platform/gui/SearchController.h"

#include "platform/VirtualScheduler.h"
#include "platform/gui/NavigationController.h"
#include "support/RecordingViewController.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <chrono>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Acts as both the updater, recording each text it is handed, and the delegate, recording present
// and dismiss calls in order; it presents only when host is set, so a test can leave the search
// with nowhere to appear.
class Listener : public SearchResultsUpdater, public SearchControllerDelegate {
public:
    void updateSearchResults(SearchController* search) override { texts << search->text(); }
    void presentSearchController(SearchController* search) override
    {
        calls << "present";
        if (host)
            search->presentOver(host, true);
    }
    void willDismissSearchController(SearchController*) override { calls << "willDismiss"; }
    void didDismissSearchController(SearchController* search) override
    {
        calls << "didDismiss";
        // Hides the cancel button after each dismissal, so the reopen check in the cancel test
        // shows the controller showing it again itself.
        search->cancelButton()->hide();
    }

    QStringList texts;
    QStringList calls;
    ViewController* host = nullptr;
};

class SearchTest : public ::testing::Test {
protected:
    // The list screen sits in a navigation controller filling a 390 by 780 window; transitions use
    // the virtual clock, so they move only on clock.advance.
    void SetUp() override
    {
        window.resize(390, 780);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        list = new RecordingViewController("list", log);
        navigation = new NavigationController(list);
        layout->addWidget(navigation);
        results = new RecordingViewController("results", log);
        search = new SearchController(results, list);
        search->setTransitionScheduler(clock);
        search->setPlaceholder("Search");
        search->setSearchResultsUpdater(&listener);
        search->setDelegate(&listener);
        listener.host = list;
        window.show();
        // Makes the navigation controller appear once without animation so the list is on screen,
        // then clears the log so each test sees only the results screen's callbacks.
        navigation->beginAppearanceTransition(true, false);
        navigation->endAppearanceTransition();
        log.clear();
    }

    // Declared before window, so the window and everything under it are destroyed first, while the
    // clock, log and listener given to them still exist.
    VirtualScheduler clock;
    QStringList log;
    Listener listener;
    QWidget window;
    RecordingViewController* list = nullptr;
    NavigationController* navigation = nullptr;
    RecordingViewController* results = nullptr;
    SearchController* search = nullptr;
};

TEST_F(SearchTest, OpensAtTheTopOfTheListWithTheResultsOverItAndTheBarLeftAlone)
{
    const QRect barBefore = navigation->navigationBar()->geometry();
    // Activation reaches the delegate at once; the present call is recorded before any time
    // passes.
    search->setActive(true);
    EXPECT_EQ(listener.calls, QStringList({ "present" }));
    EXPECT_TRUE(search->isActive());
    EXPECT_EQ(search->host(), list);
    // Finishes the transition before the layout is checked.
    clock.advance(300ms);
    EXPECT_EQ(search->geometry(), list->rect());
    EXPECT_EQ(search->mapTo(&window, QPoint(0, 0)), list->mapTo(&window, QPoint(0, 0)));
    // The bar spans the full 390-point window width at the top, and the results start right below
    // it.
    EXPECT_EQ(search->searchBar()->geometry(), QRect(0, 0, 390, SearchController::barHeight));
    EXPECT_EQ(results->geometry().top(), SearchController::barHeight);
    EXPECT_TRUE(results->isVisible());
    // Animated because the delegate presents with animation on.
    EXPECT_EQ(log,
        QStringList({ "results:viewDidLoad", "results:viewWillAppear animated", "results:viewDidAppear animated" }));
    // The navigation bar stays where and as it was.
    EXPECT_TRUE(navigation->navigationBar()->isVisible());
    EXPECT_EQ(navigation->navigationBar()->geometry(), barBefore);
    EXPECT_DOUBLE_EQ(navigation->barOpacity(), 1.0);
    EXPECT_FALSE(SearchController::obscuresBackgroundDuringPresentation);
    // The bar's look.
    EXPECT_EQ(search->searchField()->placeholderText(), "Search");
    EXPECT_EQ(search->searchBar()->property("veltoroRole").toString(), "searchBar");
    EXPECT_EQ(search->searchBar()->property("searchBarStyle").toString(), "minimal");
    EXPECT_TRUE(search->cancelButton()->isVisible());
}

TEST_F(SearchTest, UpdaterRunsOnEveryChangeOfTheText)
{
    search->setActive(true);
    clock.advance(300ms);
    listener.texts.clear();
    QTest::keyClicks(search->searchField(), "ab");
    QTest::keyClick(search->searchField(), Qt::Key_Backspace);
    search->searchField()->setText("scales");
    // Four edits, four calls: each typed key, the backspace and a setText from code all reach the
    // updater.
    EXPECT_EQ(listener.texts, QStringList({ "a", "ab", "a", "scales" }));
}

TEST_F(SearchTest, CancelClosesClearsAndTellsTheDelegate)
{
    search->setActive(true);
    clock.advance(300ms);
    search->searchField()->setText("scales");
    listener.texts.clear();
    log.clear();

    // willDismiss comes at once on the click, didDismiss only after the transition time.
    QTest::mouseClick(search->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(search->isActive());
    EXPECT_EQ(listener.calls, QStringList({ "present", "willDismiss" }));
    clock.advance(300ms);
    EXPECT_EQ(listener.calls, QStringList({ "present", "willDismiss", "didDismiss" }));
    EXPECT_FALSE(search->isVisible());
    // isVisibleTo(search) reads the button's own hidden state, set by didDismiss, apart from the
    // search itself being hidden.
    EXPECT_FALSE(search->cancelButton()->isVisibleTo(search));
    EXPECT_EQ(log, QStringList({ "results:viewWillDisappear animated", "results:viewDidDisappear animated" }));
    EXPECT_TRUE(search->text().isEmpty());
    EXPECT_TRUE(listener.texts.isEmpty()) << "clearing is no search";

    // Opened again, the cancel button is back.
    search->setActive(true);
    clock.advance(300ms);
    EXPECT_TRUE(search->cancelButton()->isVisible());
}

TEST_F(SearchTest, WithoutAPlaceToShowItTheSearchStaysClosed)
{
    listener.host = nullptr;
    // With no host the delegate presents nothing, and the activation is undone.
    search->setActive(true);
    EXPECT_FALSE(search->isActive());
    EXPECT_FALSE(search->isVisible());
    // A fallback host takes it when the delegate presents nothing.
    search->setFallbackHost(navigation);
    // Passed false as second argument, and the geometry is then checked without advancing the
    // clock.
    search->setActive(true, false);
    EXPECT_TRUE(search->isActive());
    EXPECT_EQ(search->geometry(), navigation->rect());
}

} // namespace
