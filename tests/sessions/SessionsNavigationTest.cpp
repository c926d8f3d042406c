// The session list on a navigation screen: folders pushed and popped with the recorder's
// folder following them, the sort sheet and the row menu, the empty state and the search.
#include "SessionsTestSupport.h"
#include "audio/RecordService.h"
#include "model/Settings.h"
#include "platform/VirtualScheduler.h"
#include "platform/gui/NavigationController.h"
#include "platform/gui/SearchController.h"
#include "sessions/SessionsViewController.h"
#include "sessions/SessionsViewControllerCell.h"
#include "support/RecordingAnalyticsProvider.h"
#include "support/WavFixture.h"

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>
#include <chrono>

using namespace std::chrono_literals;

namespace {

// A session list on a NavigationController, driven by a VirtualScheduler, with helpers that create
// real files and folders under Paths::sessions().
class SessionsNavigationTest : public SessionsLibraryTest {
protected:
    void SetUp() override
    {
        SessionsLibraryTest::SetUp();
        // Saved so TearDown can restore whatever sort a test leaves behind.
        savedSort_ = Settings::shared().sessionSort;
    }
    void TearDown() override
    {
        // The window, and every controller in it, is destroyed before settings are restored and
        // the base fixture tears down.
        window.reset();
        Settings::shared().sessionSort = savedSort_;
        SessionsLibraryTest::TearDown();
    }

    // Creates the folder for path, writes a silent WAV at the session's file path, and then stores
    // the session. A SessionData carrying the percentage is attached only when a score is given.
    SessionRef addRecording(const QString& filename, const QString& path, std::optional<double> score = {})
    {
        Session session;
        session.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        session.setFilename(filename);
        session.path = path;
        session.duration = 1;
        session.fileSize = 1000;
        if (score) {
            SessionData data;
            data.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
            data.percentInTune = *score;
            session.data = data;
        }
        QDir().mkpath(Paths::sessions() + '/' + path);
        writeSilentWav(session.filePath(), 8000, 1, 8000);
        return store_->add(session);
    }
    // Creates the directory on disk and its store entry; an empty path puts it at the top level.
    SessionRef addFolder(const QString& name, const QString& path = {})
    {
        Session session;
        session.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        session.setFilename(name);
        session.isDirectory = true;
        session.path = path;
        QDir().mkpath(session.filePath());
        return store_->add(session);
    }

    // The top list at the root of a navigation screen in a phone-wide window (or the
    // given width), alone or as the one page of a tab container.
    SessionsViewController& open(SessionsSort sort, int width = 390, bool inTabs = false)
    {
        // A root session made for the list, named "Sessions", with a fresh id.
        auto top = std::make_shared<Session>();
        top->name = "Sessions";
        top->id = newUniqueId<Session>();
        // Replacing window destroys any earlier one, so open can be called again within a test.
        window = std::make_unique<QWidget>();
        window->resize(width, 780);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        list = new SessionsViewController(top, sort, *store_);
        list->setTransitionScheduler(clock);
        navigation = new NavigationController(list);
        navigation->setTransitionScheduler(clock);
        if (inTabs) {
            tabs = new QTabWidget;
            tabs->addTab(navigation, "Recorder");
            layout->addWidget(tabs);
        } else {
            layout->addWidget(navigation);
        }
        window->show();
        // The begin/end pair sends the appearance callbacks a presentation would.
        navigation->beginAppearanceTransition(true, false);
        navigation->endAppearanceTransition();
        layout->activate();
        settle(list);
        return *list;
    }
    // Activates the layout if there is one, then lays out the table so cell and header queries see
    // current content.
    static void settle(SessionsViewController* screen)
    {
        if (screen->layout())
            screen->layout()->activate();
        screen->tableView()->layoutIfNeeded();
    }
    // qobject_cast gives null when the cell is not a SessionsViewControllerCell.
    static SessionsViewControllerCell* row(SessionsViewController* screen, int section, int index)
    {
        return qobject_cast<SessionsViewControllerCell*>(screen->tableView()->cellForRow({ section, index }));
    }
    // Button titles in the sheet's order, Cancel included.
    static QStringList entries(const ActionSheet* sheet)
    {
        QStringList titles;
        for (const QPushButton* button : sheet->actionButtons())
            titles << button->text();
        return titles;
    }

    std::shared_ptr<RecordingAnalyticsProvider> analytics = RecordingAnalyticsProvider::install();
    // Transitions driven by this clock only move when it is advanced, hence the 400 ms steps after
    // each action.
    VirtualScheduler clock;
    std::unique_ptr<QWidget> window;
    SessionsViewController* list = nullptr;
    NavigationController* navigation = nullptr;
    QTabWidget* tabs = nullptr;
    SessionsSort savedSort_;
};

}

TEST_F(SessionsNavigationTest, AFolderPushesItsListInThisOrderAndBackSetsTheParentAgain)
{
    const SessionRef scales = addFolder("Scales");
    addRecording("inner.m4a", "Scales");
    open(SessionsSort::score);
    // The bar reads "Practice Sessions" although top->name is "Sessions".
    EXPECT_EQ(navigation->titleLabel()->text(), "Practice Sessions");
    EXPECT_EQ(list->tableView()->numberOfSections(), 1);
    // Row 0 of section 0 is the only entry, the Scales folder.
    list->didSelectRow(list->tableView(), { 0, 0 });
    clock.advance(400ms);
    ASSERT_EQ(navigation->viewControllers().size(), 2);
    auto* inner = qobject_cast<SessionsViewController*>(navigation->topViewController());
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->currentSession(), scales);
    // The pushed list keeps the parent's sort.
    EXPECT_EQ(inner->sort(), SessionsSort::score);
    // The recorder's folder follows the pushed list, and after the pop it is back to the sessions
    // root.
    EXPECT_EQ(RecordService::shared().currentSession().filePath(), scales->filePath());
    settle(inner);
    EXPECT_EQ(inner->header()->titleLabel->text(), "Scales");
    EXPECT_EQ(inner->tableView()->numberOfRows(0), 1);

    navigation->popViewController(true);
    clock.advance(400ms);
    EXPECT_EQ(navigation->topViewController(), list);
    EXPECT_EQ(RecordService::shared().currentSession().filePath(), Paths::sessions());
}

TEST_F(SessionsNavigationTest, TheSortSheetOffersTheOrdersAndAChoiceTakesEffect)
{
    addRecording("b.m4a", "");
    addRecording("a.wav", "");
    open(SessionsSort::date);
    // Cleared so only events from the sheet are counted.
    analytics->clear();
    list->header()->sortButton->click();
    clock.advance(400ms);
    ActionSheet* sheet = list->presentedSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->title(), "Select Sort");
    EXPECT_EQ(entries(sheet), QStringList({ "Score", "Type", "Name", "Date", "Size", "Cancel" }));
    EXPECT_EQ(sheet->actions().back().style, Alert::ActionStyle::Cancel);
    // Index 1 is "Type" in the order checked above.
    sheet->choose(1);
    clock.advance(400ms);
    EXPECT_EQ(list->sort(), SessionsSort::type);
    EXPECT_EQ(list->contents().sections(), QStringList({ "wav", "m4a" }));
    // The first event carries page_name "Session"; the second is the sort change with its value.
    ASSERT_EQ(analytics->events.size(), 2u);
    EXPECT_EQ(analytics->events[0].parameters.value("page_name"), "Session");
    EXPECT_EQ(analytics->events[1].name, "session_sort_changed");
    EXPECT_EQ(analytics->events[1].parameters.value("value"), "Type");
}

TEST_F(SessionsNavigationTest, TheRowMenuOfAScoredRecordingOffersSevenEntriesInOrder)
{
    addRecording("scored.m4a", "", 80);
    open(SessionsSort::date);
    row(list, 0, 0)->moreButton->click();
    clock.advance(400ms);
    ActionSheet* sheet = list->presentedSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->title(), "scored.m4a");
    EXPECT_EQ(entries(sheet),
        QStringList(
            { "Share Practice Clip", "Share Recording File", "Analyze", "Rename", "Move", "Delete", "Cancel" }));
    // Index 5 is "Delete", the only entry checked for the destructive style.
    EXPECT_EQ(sheet->actions()[5].style, Alert::ActionStyle::Destructive);
}

TEST_F(SessionsNavigationTest, AnEmptyFolderShowsTheEmptyState)
{
    open(SessionsSort::size);
    ASSERT_NE(list->emptyStateView(), nullptr);
    EXPECT_TRUE(list->emptyStateView()->isDisplayed());
    EXPECT_EQ(list->emptyStateView()->titleLabel()->text(), "No Sessions or Folders");
    EXPECT_EQ(list->emptyStateView()->descriptionLabel()->text(),
        QString::fromUtf8("Sessions and Folders will display here.\nStart recording a session. 😀"));
    // In size order with nothing stored, section 0 has no header view.
    EXPECT_EQ(list->tableView()->headerView(0), nullptr) << "no \"FILE SIZE\" above nothing";
    // The texts are drawn light grey in either theme, whatever colour the theme gives text.
    for (const char* theme : { "OriginalLight", "OriginalDark" }) {
        ASSERT_TRUE(ThemeManager::shared().loadTheme(theme));
        // Lets the theme change reach the labels before they are grabbed.
        QCoreApplication::processEvents();
        for (QLabel* label : { list->emptyStateView()->titleLabel(), list->emptyStateView()->descriptionLabel() }) {
            const QImage image = label->grab().toImage();
            // Starting at the opposite ends means the first pixel sets both; lightness runs from 0
            // to 255.
            int darkest = 255, lightest = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const int lightness = QColor(image.pixel(x, y)).lightness();
                    darkest = std::min(darkest, lightness);
                    lightest = std::max(lightest, lightness);
                }
            // Light grey text on a light background has no dark pixel; on a dark one it has light ones.
            if (QString(theme) == "OriginalLight")
                EXPECT_GT(darkest, 150) << theme;
            else
                EXPECT_GT(lightest, 150) << theme;
        }
    }
}

TEST_F(SessionsNavigationTest, ScrollingClosesTheSearchAndAChosenFolderResultOpensItsList)
{
    const SessionRef scales = addFolder("Scales");
    open(SessionsSort::date);
    list->searchButton()->click();
    clock.advance(400ms);
    ASSERT_TRUE(list->searchController()->isActive());
    // A scroll alone is expected to dismiss an active search.
    list->didScroll(list->tableView());
    clock.advance(400ms);
    EXPECT_FALSE(list->searchController()->isActive());

    list->searchAction();
    clock.advance(400ms);
    analytics->clear();
    // Choosing a folder result closes the search, logs the selection and pushes that folder's
    // list.
    list->openSearchResult(scales);
    clock.advance(400ms);
    EXPECT_FALSE(list->searchController()->isActive());
    ASSERT_FALSE(analytics->events.empty());
    EXPECT_EQ(analytics->events[0].parameters.value("button_name"), "Session Search Selected");
    auto* inner = qobject_cast<SessionsViewController*>(navigation->topViewController());
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->currentSession(), scales);
}

TEST_F(SessionsNavigationTest, SearchCoversTheTabContainerWhenPhoneWideAndTheListWhenTabletWide)
{
    const struct {
        int width;
        bool coversTabs;
    } cases[] = { { 390, true }, { 1100, false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        open(SessionsSort::date, c.width, true);
        list->searchAction();
        clock.advance(400ms);
        SearchController* search = list->searchController();
        ASSERT_TRUE(search->isActive());
        // Both sides are cast to QWidget* so the conditional has one type.
        QWidget* expected = c.coversTabs ? static_cast<QWidget*>(tabs) : static_cast<QWidget*>(list);
        EXPECT_EQ(search->host(), expected);
        EXPECT_EQ(search->geometry(), expected->rect());
        EXPECT_TRUE(search->cancelButton()->isVisible());

        // Handing the search this clock makes its dismissal finish on the advance below.
        search->setTransitionScheduler(clock);
        search->setActive(false);
        clock.advance(400ms);
        // isVisibleTo(search) checks the button relative to the search view itself.
        EXPECT_FALSE(search->cancelButton()->isVisibleTo(search)) << "dismissed, the cancel button is hidden";
        // Each case starts from a fresh window.
        window.reset();
    }
}
