// The search results: the library search through the screen, its rows, choosing a row,
// and the preview that plays from a row.
#include "sessions/SessionsSearchResultsController.h"

#include "SessionsTestSupport.h"
#include "platform/AudioFilePlayer.h"
#include "platform/DrivenAudioDevice.h"
#include "platform/ErrorReporter.h"
#include "platform/gui/BannerPresenter.h"
#include "platform/gui/BannerWindow.h"
#include "platform/gui/NotificationMessageView.h"
#include "sessions/SessionsViewControllerCell.h"
#include "support/WavFixture.h"
#include "ui/PlayPauseButton.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QUuid>

namespace {

// Collects, in order, every session the screen hands to its delegate, so a test can check which
// row was chosen and how many times.
class Opener : public QObject, public SessionsSearchResultsControllerDelegate {
public:
    QList<SessionRef> opened;
    void openSearchResult(const SessionRef& session) override { opened << session; }
};

// A library in nested folders; every recording is a real (silent) file.
class SearchResultsTest : public SessionsLibraryTest {
protected:
    // Every player the preview creates gets a DrivenAudioDevice with input turned off instead of
    // the default device. Error reports are collected into reports so a test can check their count
    // and text. The library is then built in a fixed order, and that order is the stored order the
    // expected title lists follow.
    void SetUp() override
    {
        SessionsLibraryTest::SetUp();
        AudioFilePlayer::setDefaultDeviceFactory([](const AudioStreamDescription& description) {
            AudioDeviceOptions options;
            options.inputEnabled = false;
            return std::make_unique<DrivenAudioDevice>(description, options);
        });
        ErrorReporter::setListener([this](const QString&, const QString& description) { reports << description; });

        addFolder("Études", "");
        addFolder("Scales", "");
        addFolder("Major", "Scales");
        addRecording("Session.m4a", "");
        addRecording("Session (1).m4a", "Études");
        // The accented letter is an E followed by a combining acute accent. The
        // ComposedAndDecomposedAccents case finds this row with a composed "étu", and the row
        // shows the name exactly as it was stored.
        addRecording(QString("E\u0301tude in C.m4a"), "Études"); // written decomposed
        addRecording("Session (2).wav", "Scales/Major");
        addRecording("100% scale.m4a", "Scales");
        addRecording("long_tone.wav", "Scales");
        addRecording("Lesson 3.m4a", "Scales");

        // The height is 44 for the search bar plus room for twelve 64-point rows. All ten named
        // rows are therefore laid out at once, and titles(), which reads only visible cells, sees
        // every match.
        screen = std::make_unique<SessionsSearchResultsController>(*store_);
        screen->resize(414, 44 + 64 * 12);
        screen->setDelegate(&opener);
        screen->show();
        // The screen goes through a whole appearance, begin then end. The disappearance test later
        // begins the opposite transition from this state.
        screen->beginAppearanceTransition(true, false);
        screen->endAppearanceTransition();
        settle();
    }
    // Lets the screen's layout place the table now.
    void settle()
    {
        // The screen may have no layout, so activation is only attempted when one exists. The
        // table then places its cells, which cellForRow and visibleCells rely on.
        if (screen->layout())
            screen->layout()->activate();
        table()->layoutIfNeeded();
    }
    void TearDown() override
    {
        // The screen is destroyed first, while the device factory and error listener it may still
        // use are installed. The banner, listener and factory are then reset so the next test
        // starts with the defaults, and the library fixture is torn down last.
        screen.reset();
        BannerPresenter::shared().dismissCurrent();
        ErrorReporter::setListener({});
        AudioFilePlayer::setDefaultDeviceFactory({});
        SessionsLibraryTest::TearDown();
    }

    // Stores a recording with a fresh uppercase UUID as its id, a 1-second duration and a size of
    // 1000. The recording's folder under Paths::sessions() is created first, so the silent WAV can
    // be written at the session's own filePath. path is relative to the sessions folder, and ""
    // means the top level.
    SessionRef addRecording(const QString& filename, const QString& path)
    {
        Session session;
        session.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        session.setFilename(filename);
        session.path = path;
        session.duration = 1;
        session.fileSize = 1000;
        QDir().mkpath(Paths::sessions() + '/' + path);
        writeSilentWav(session.filePath(), 8000, 1, 8000);
        return store_->add(session);
    }
    // Unlike addRecording, this creates the directory at the folder session's own filePath, so the
    // folder exists on disk as well as in the store.
    SessionRef addFolder(const QString& name, const QString& path)
    {
        Session session;
        session.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        session.setFilename(name);
        session.isDirectory = true;
        session.path = path;
        QDir().mkpath(session.filePath());
        return store_->add(session);
    }

    TableView* table() { return screen->tableView(); }
    // The cast gives null when the cell at that row is not a session row, as with the "No Results"
    // row.
    SessionsViewControllerCell* row(int index)
    {
        return qobject_cast<SessionsViewControllerCell*>(table()->cellForRow({ 0, index }));
    }
    // Each session row contributes its name label. Any other cell contributes its text in angle
    // brackets, so the empty-result row reads "<No Results>" and cannot be mistaken for a
    // recording with that name.
    QStringList titles()
    {
        table()->layoutIfNeeded();
        QStringList result;
        for (TableViewCell* cell : table()->visibleCells()) {
            auto* sessionRow = qobject_cast<SessionsViewControllerCell*>(cell);
            result << (sessionRow ? sessionRow->nameLabel->text() : "<" + cell->textLabel()->text() + ">");
        }
        return result;
    }
    // The result is -1 when no visible row has that title, which is why callers check it with
    // ASSERT_GE before using it.
    int indexOf(const QString& title) { return int(titles().indexOf(title)); }

    std::unique_ptr<SessionsSearchResultsController> screen;
    Opener opener;
    QStringList reports;
};

// The recording's name as it was stored, decomposed.
const QString decomposedEtude = QString("E\u0301tude in C");

// name becomes the generated test's suffix through the naming lambda of the instantiation below.
struct SearchCase {
    const char* name;
    QString text;
    QStringList titles; // in the order the rows were stored
};

class SearchTableTest : public SearchResultsTest, public ::testing::WithParamInterface<SearchCase> { };

TEST_P(SearchTableTest, FindsFileNamesInAnyFolder)
{
    screen->updateSearchResults(GetParam().text);
    EXPECT_EQ(titles(), GetParam().titles);
}

// The "m4a" case shows that the extension is searched even though rows show names without it, so
// the .wav recordings drop out. The "%" and "_" queries each list only the one row that contains
// the character, and "scales" matches only the folder, case-insensitively. The empty text lists
// folders and recordings alike, in stored order.
INSTANTIATE_TEST_SUITE_P(Library, SearchTableTest,
    ::testing::Values(SearchCase { "FirstLettersInLowerCase", "sess", { "Session", "Session (1)", "Session (2)" } },
        SearchCase { "TheExtension", "m4a", { "Session", "Session (1)", decomposedEtude, "100% scale", "Lesson 3" } },
        SearchCase { "PercentIsAPlainCharacter", "%", { "100% scale" } },
        SearchCase { "UnderscoreIsAPlainCharacter", "_", { "long_tone" } },
        SearchCase { "ComposedAndDecomposedAccents", "étu", { "Études", decomposedEtude } },
        SearchCase { "AFolderByItsName", "scales", { "Scales" } },
        SearchCase { "EmptyTextListsEveryNamedRow", "",
            { "Études", "Scales", "Major", "Session", "Session (1)", decomposedEtude, "Session (2)", "100% scale",
                "long_tone", "Lesson 3" } },
        SearchCase { "NothingMatches", "zzz", { "<No Results>" } }),
    [](const ::testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.name); });

// Before any update the table holds one centred placeholder with no separators. A click, a Down
// key and Return must neither select it nor reach the delegate. A search with no matches gives the
// same single row.
TEST_F(SearchResultsTest, BeforeAnySearchTheOneRowIsNoResultsWhichCannotBeChosen)
{
    EXPECT_EQ(titles(), QStringList { "<No Results>" });
    EXPECT_EQ(table()->separatorStyle(), TableView::SeparatorStyle::none);
    TableViewCell* none = table()->cellForRow({ 0, 0 });
    EXPECT_EQ(none->textLabel()->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    QTest::mouseClick(none, Qt::LeftButton, {}, none->rect().center());
    QTest::keyClick(table(), Qt::Key_Down);
    QTest::keyClick(table(), Qt::Key_Return);
    EXPECT_EQ(table()->indexPathForSelectedRow(), std::nullopt);
    EXPECT_TRUE(opener.opened.isEmpty());

    screen->updateSearchResults("zzz");
    EXPECT_EQ(titles(), QStringList { "<No Results>" });
}

// The table starts under the 44-point bar. Its bottom equals height − 1, because a QRect's bottom
// is top + height − 1, so the table fills the rest of the screen.
TEST_F(SearchResultsTest, ResultRowsAre64PointsBelowTheSearchBarWithoutTheMoreButton)
{
    screen->updateSearchResults("scales");
    EXPECT_EQ(table()->geometry().top(), 44);
    EXPECT_EQ(table()->geometry().bottom(), screen->height() - 1);
    EXPECT_EQ(table()->rectForRow({ 0, 0 }).height(), 64);
    EXPECT_EQ(table()->separatorStyle(), TableView::SeparatorStyle::singleLine);
    EXPECT_TRUE(row(0)->moreButton->isHidden());
    // A folder keeps the folder look.
    EXPECT_FALSE(row(0)->iconImageView->isHidden());
    EXPECT_TRUE(row(0)->playPauseButton->isHidden());
}

// The click at (60, 20) lands inside the second row. The delegate then receives that row's own
// session object, and the row also stays selected afterwards.
TEST_F(SearchResultsTest, AChosenRowGoesToTheDelegateAndStaysSelected)
{
    screen->updateSearchResults("sess");
    SessionsViewControllerCell* second = row(1);
    QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(60, 20));
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened[0]->displayName(), "Session (1)");
    EXPECT_EQ(opener.opened[0], second->session);
    EXPECT_EQ(table()->indexPathForSelectedRow(), (TableIndexPath { 0, 1 }));
    EXPECT_TRUE(second->isSelected());
}

// This controller is never shown or laid out, yet an update still filters the three "sess" matches
// and the table already reports three rows.
TEST_F(SearchResultsTest, AnUpdateBeforeTheScreenLoadsIsServed)
{
    SessionsSearchResultsController fresh(*store_);
    fresh.updateSearchResults("sess");
    ASSERT_TRUE(fresh.filteredDocuments());
    EXPECT_EQ(fresh.filteredDocuments()->size(), 3);
    EXPECT_EQ(fresh.tableView()->numberOfRows(0), 3);
}

TEST_F(SearchResultsTest, ScrollingTheResultsTakesTheFocusFromTheSearchField)
{
    // The line edit sits over the top 44 points like a search bar. The window has to be active
    // before it can hold keyboard focus.
    auto* field = new QLineEdit(screen.get());
    field->setGeometry(0, 0, 414, 44);
    field->show();
    screen->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));
    field->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), field);
    screen->updateSearchResults("");
    // With room for only three rows, the ten results can scroll. An offset of 64 moves the list by
    // one row.
    screen->resize(414, 44 + 64 * 3);
    settle();
    table()->setContentOffset(64);
    EXPECT_NE(QApplication::focusWidget(), field);
}

// The first row's session is kept because the preview works on the session object's isPlaying
// flag. A paused look on a button means it shows play.
TEST_F(SearchResultsTest, ANewPreviewStopsTheFirstAndItsRowShowsPlayAgain)
{
    screen->updateSearchResults("sess");
    SessionsViewControllerCell* first = row(0);
    SessionsViewControllerCell* second = row(1);
    const SessionRef firstSession = first->session;
    first->playPauseButton->click();
    ASSERT_NE(screen->preview().audioPlayer(), nullptr);
    EXPECT_TRUE(screen->preview().audioPlayer()->isPlaying());
    EXPECT_TRUE(firstSession->isPlaying);
    EXPECT_FALSE(first->playPauseButton->isPaused());

    second->playPauseButton->click();
    EXPECT_FALSE(firstSession->isPlaying);
    EXPECT_TRUE(first->playPauseButton->isPaused()); // the play look again
    EXPECT_TRUE(second->session->isPlaying);
    EXPECT_FALSE(second->playPauseButton->isPaused());
    EXPECT_EQ(screen->preview().currentSessionPlaying(), second->session);
    EXPECT_EQ(screen->preview().audioPlayer()->path(), second->session->filePath());

    // Its own button stops it.
    second->playPauseButton->click();
    EXPECT_EQ(screen->preview().audioPlayer(), nullptr);
    EXPECT_EQ(screen->preview().currentSessionPlaying(), nullptr);
    EXPECT_TRUE(second->playPauseButton->isPaused());
}

// Deleting the file on disk makes the preview fail. The test then expects no player, a play look
// on the button, exactly one non-empty report, and a banner titled "Oops" whose description is
// that same report.
TEST_F(SearchResultsTest, AFileThatCannotBePlayedShowsOopsReportsItAndShowsPlayAgain)
{
    screen->updateSearchResults("lesson");
    SessionsViewControllerCell* lesson = row(0);
    QFile::remove(lesson->session->filePath());
    lesson->playPauseButton->click();

    // Nothing plays, so nothing looks as if it did.
    EXPECT_EQ(screen->preview().audioPlayer(), nullptr);
    EXPECT_EQ(screen->preview().currentSessionPlaying(), nullptr);
    EXPECT_FALSE(lesson->session->isPlaying);
    EXPECT_TRUE(lesson->playPauseButton->isPaused());
    ASSERT_EQ(reports.size(), 1);
    EXPECT_FALSE(reports[0].isEmpty());
    BannerWindow* banner = BannerPresenter::shared().currentWindow();
    ASSERT_NE(banner, nullptr);
    auto* message = qobject_cast<NotificationMessageView*>(banner->view());
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->titleLabel()->text(), "Oops");
    EXPECT_EQ(message->descriptionLabel()->text(), reports[0]);
}

// The row is found by title because "s" matches many rows. After narrowing to "session (", the
// same player must still be playing. Only the playing row's button keeps the pause look, while
// Session (1) shows play.
TEST_F(SearchResultsTest, TypingOnKeepsThePreviewAndThePlayingRowKeepsThePauseLook)
{
    screen->updateSearchResults("s");
    const int at = indexOf("Session (2)");
    ASSERT_GE(at, 0);
    const SessionRef playing = row(at)->session;
    row(at)->playPauseButton->click();
    AudioFilePlayer* player = screen->preview().audioPlayer();
    ASSERT_NE(player, nullptr);

    screen->updateSearchResults("session (");
    EXPECT_EQ(screen->preview().audioPlayer(), player);
    EXPECT_TRUE(player->isPlaying());
    const int now = indexOf("Session (2)");
    ASSERT_GE(now, 0);
    EXPECT_EQ(row(now)->session, playing);
    EXPECT_FALSE(row(now)->playPauseButton->isPaused());
    EXPECT_TRUE(row(indexOf("Session (1)"))->playPauseButton->isPaused());
}

// First, starting the disappearance alone stops the preview. Then the loop plays the second row
// twice: pass 0 emits finished(true) and pass 1 emits interruptionBegan. Each ending must clear
// the player, the flag and the button, and the pass number is streamed into the failure messages.
TEST_F(SearchResultsTest, ThePreviewStopsWhenTheScreenDisappearsAndWhenThePlayerEnds)
{
    screen->updateSearchResults("sess");
    row(0)->playPauseButton->click();
    ASSERT_NE(screen->preview().audioPlayer(), nullptr);
    screen->beginAppearanceTransition(false, false);
    EXPECT_EQ(screen->preview().audioPlayer(), nullptr);
    EXPECT_FALSE(row(0)->session->isPlaying);
    EXPECT_TRUE(row(0)->playPauseButton->isPaused());
    screen->endAppearanceTransition();

    for (int signal = 0; signal < 2; ++signal) {
        row(1)->playPauseButton->click();
        AudioFilePlayer* player = screen->preview().audioPlayer();
        ASSERT_NE(player, nullptr);
        if (signal == 0)
            emit player->finished(true);
        else
            emit player->interruptionBegan();
        EXPECT_EQ(screen->preview().audioPlayer(), nullptr) << signal;
        EXPECT_FALSE(row(1)->session->isPlaying) << signal;
        EXPECT_TRUE(row(1)->playPauseButton->isPaused()) << signal;
    }
}

// The removal goes through the store and not through the screen. The first "sess" row, "Session",
// must then vanish while the other two keep their order.
TEST_F(SearchResultsTest, ADeletionElsewhereReloadsTheResults)
{
    screen->updateSearchResults("sess");
    ASSERT_EQ(titles().size(), 3);
    ASSERT_TRUE(store_->remove({ row(0)->session }));
    // The results hear of the commit on a later turn of the event loop.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(titles(), (QStringList { "Session (1)", "Session (2)" }));
}

} // namespace
