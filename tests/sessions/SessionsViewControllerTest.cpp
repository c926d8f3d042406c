// The session list screen: its table, row menu entries, sort choice, previews,
// analytics and the recorder's target folder.
#include "sessions/SessionsViewController.h"

#include "SessionsTestSupport.h"
#include "audio/AudioFileDuration.h"
#include "audio/RecordService.h"
#include "model/MigrationService.h"
#include "model/NotificationCenter.h"
#include "model/NotificationName.h"
#include "model/Settings.h"
#include "model/SettingsKey.h"
#include "platform/AudioFilePlayer.h"
#include "platform/DrivenAudioDevice.h"
#include "platform/ErrorReporter.h"
#include "sessions/SessionsViewControllerCell.h"
#include "sessions/SessionsViewHeader.h"
#include "support/Eventually.h"
#include "support/RecordingAnalyticsProvider.h"
#include "support/ShownBanner.h"
#include "support/UnplayableOutput.h"
#include "support/WavFixture.h"
#include "ui/PlayPauseButton.h"

#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QToolButton>
#include <QUuid>

namespace {

using Logged = std::vector<std::pair<QString, QStringList>>;

// Each test gets a list screen whose audio players use a DrivenAudioDevice with input disabled,
// and an error reporter whose listener drops every report. The session sort it starts with is
// saved and put back afterwards, because selectSort writes the musician's choice into the shared
// Settings.
class SessionsScreenTest : public SessionsLibraryTest {
protected:
    void SetUp() override
    {
        SessionsLibraryTest::SetUp();
        // Every AudioFilePlayer made while the fixture is up gets its device from this factory, so
        // previews in these tests never reach for the player's default device.
        AudioFilePlayer::setDefaultDeviceFactory([](const AudioStreamDescription& description) {
            AudioDeviceOptions options;
            options.inputEnabled = false;
            return std::make_unique<DrivenAudioDevice>(description, options);
        });
        ErrorReporter::setListener([](const QString&, const QString&) {});
        // Saved here because ChoosingAnOrderStoresLogsAndReloadsOnlyWhenItChanged and the header
        // test change Settings::shared().sessionSort through selectSort.
        savedSort_ = Settings::shared().sessionSort;
    }
    void TearDown() override
    {
        // The controller goes first, while the device factory, error listener and library it may
        // still touch during destruction are all in place.
        screen.reset();
        Settings::shared().sessionSort = savedSort_;
        // An empty function clears the hook that SetUp installed, so later tests see no leftover
        // listener.
        ErrorReporter::setListener({});
        AudioFilePlayer::setDefaultDeviceFactory({});
        SessionsLibraryTest::TearDown();
    }

    // A recording with a fresh uppercase UUID, duration 1 and fileSize 1000, added to the store. A
    // score adds SessionData with that percentInTune. withFile false leaves nothing on disk, which
    // the row-menu test needs.
    SessionRef addRecording(
        const QString& filename, const QString& path = {}, std::optional<double> score = {}, bool withFile = true)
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
        if (withFile) {
            // The subfolder has to exist before the WAV can be written into it; an empty path
            // makes the sessions root itself.
            QDir().mkpath(Paths::sessions() + '/' + path);
            writeSilentWav(session.filePath(), 8000, 1, 8000);
        }
        return store_->add(session);
    }
    SessionRef addFolder(const QString& name, const QString& path = {})
    {
        Session session;
        session.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        session.setFilename(name);
        session.isDirectory = true;
        session.path = path;
        // A folder row needs its directory on disk as well as its store entry.
        QDir().mkpath(session.filePath());
        return store_->add(session);
    }
    // The top list's folder is built in memory and never added to the store. Its name is what the
    // header title shows, checked as "Sessions" in the first test.
    static SessionRef top()
    {
        auto session = std::make_shared<Session>();
        session->name = "Sessions";
        session->id = newUniqueId<Session>();
        return session;
    }

    // A list on screen, appeared.
    SessionsViewController& open(SessionRef folder, SessionsSort sort)
    {
        // Showing the screen alone is not enough: the appearance transition below is what the
        // tests rely on for page_viewed, the recorder's folder and reloads. settle then lays rows
        // out so cells and headers can be queried.
        screen = std::make_unique<SessionsViewController>(std::move(folder), sort, *store_);
        screen->resize(414, 900);
        screen->show();
        screen->beginAppearanceTransition(true, false);
        screen->endAppearanceTransition();
        settle();
        return *screen;
    }
    void settle()
    {
        // Both the controller's layout and the table's must be done before rectForRow, headerView
        // or cellForRow give final answers.
        if (screen->layout())
            screen->layout()->activate();
        screen->tableView()->layoutIfNeeded();
    }
    SessionsViewControllerCell* row(int section, int index)
    {
        // qobject_cast yields nullptr when the table has no cell of that type for the index, so
        // callers assert before using it.
        return qobject_cast<SessionsViewControllerCell*>(screen->tableView()->cellForRow({ section, index }));
    }
    // Button events as (button, page) and sort events as their value.
    Logged logged() const
    {
        // Each recorded event becomes its name plus "key=value" strings in the parameter
        // container's iteration order. For example, a row's More button gives ("button_clicked",
        // {"button_name=More Session Action", "page_name=Sessions"}).
        Logged result;
        for (const auto& event : analytics->events) {
            QStringList values;
            for (auto it = event.parameters.begin(); it != event.parameters.end(); ++it)
                values << it.key() + "=" + it.value().toString();
            result.emplace_back(event.name, values);
        }
        return result;
    }

    // Installed per fixture instance. Tests clear it just before the actions they check, so
    // earlier events such as page_viewed do not get in the way.
    std::shared_ptr<RecordingAnalyticsProvider> analytics = RecordingAnalyticsProvider::install();
    std::unique_ptr<SessionsViewController> screen;
    SessionsSort savedSort_;
};

}

// Type order gives one section per file type present. With one .wav, one .m4a and a folder, the
// sections are WAV, M4A and FOLDER in that order. The counts read "1 Folder", singular, and "2
// Sessions".
TEST_F(SessionsScreenTest, RowsAre76HighAndHeaders32WithThemedTitles)
{
    addRecording("a.m4a");
    addRecording("b.wav");
    addFolder("Etudes");
    open(top(), SessionsSort::type);
    TableView* table = screen->tableView();
    ASSERT_EQ(table->numberOfSections(), 3);
    // Section 0 holds b.wav and section 2 the folder, so both ends of the type order are measured.
    EXPECT_EQ(table->rectForRow({ 0, 0 }).height(), 76);
    EXPECT_EQ(table->rectForRow({ 2, 0 }).height(), 76);
    for (int section = 0; section < 3; ++section) {
        QWidget* header = table->headerView(section);
        ASSERT_NE(header, nullptr) << section;
        EXPECT_EQ(header->height(), 32);
        auto* label = header->findChild<QLabel*>("sectionTitleLabel");
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), QStringList({ "WAV", "M4A", "FOLDER" })[section]);
        EXPECT_EQ(label->palette().color(QPalette::WindowText), themeColor("Global.secondaryTextColor"));
    }
    EXPECT_EQ(table->contentInsetBottom(), 57);
    EXPECT_EQ(screen->windowTitle(), "Practice Sessions");
    EXPECT_EQ(screen->header()->titleLabel->text(), "Sessions");
    EXPECT_EQ(screen->header()->fileCountLabel->text(), "1 Folder, 2 Sessions");
    // QChar 0x25BC is a down-pointing triangle, appended after the current order's title.
    EXPECT_EQ(screen->header()->sortButton->text(), QString("Type ") + QChar(0x25BC));
}

// Only a list that is on screen reloads on its own when the store gains sessions. A hidden one
// keeps its old rows until it next appears.
TEST_F(SessionsScreenTest, RecordingsTheScanRegistersShowWhileTheListIsOnScreen)
{
    addRecording("First.wav");
    SessionsViewController& list = open(top(), SessionsSort::date);
    ASSERT_EQ(list.contents().rowCount(), 1);

    // Found on disk after the list appeared (the scan at launch fills it in behind the
    // window): the list shows them and counts them without being asked.
    ASSERT_TRUE(writeSilentWav(Paths::sessions() + "/Second.wav", 8000, 1, 800));
    // Registers the WAV written just above into the store. The visible list's row count and file
    // count both follow without reloadSessions being called.
    MigrationService::migrate(audioFileDuration);
    EXPECT_EQ(list.contents().rowCount(), 2);
    EXPECT_EQ(list.header()->fileCountLabel->text(), "0 Folders, 2 Sessions");

    // A list out of sight is left alone; it reloads when it appears.
    list.hide();
    ASSERT_TRUE(writeSilentWav(Paths::sessions() + "/Third.wav", 8000, 1, 800));
    MigrationService::migrate(audioFileDuration);
    // Still 2, not 3: the hidden list ignored the change.
    EXPECT_EQ(list.contents().rowCount(), 2);
}

// The size order keeps its section in an empty folder, but no title stands above nothing.
TEST_F(SessionsScreenTest, AnEmptyFolderInTheSizeOrderShowsNoFileSizeHeader)
{
    // With no sessions, the size order keeps one section with zero rows, and headerView gives
    // nullptr for it.
    open(top(), SessionsSort::size);
    TableView* table = screen->tableView();
    ASSERT_EQ(table->numberOfSections(), 1);
    EXPECT_EQ(table->numberOfRows(0), 0);
    EXPECT_EQ(table->headerView(0), nullptr);

    addRecording("take.m4a");
    // The new recording is picked up only because of this explicit reload. The section then gets
    // its header, titled FILE SIZE.
    screen->reloadSessions();
    ASSERT_EQ(table->numberOfRows(0), 1);
    ASSERT_NE(table->headerView(0), nullptr);
    EXPECT_EQ(table->headerView(0)->findChild<QLabel*>("sectionTitleLabel")->text(), "FILE SIZE");
    EXPECT_EQ(SessionsViewController::emptyStateTitle(), "No Sessions or Folders");
    EXPECT_EQ(SessionsViewController::emptyStateDescription(),
        QString::fromUtf8("Sessions and Folders will display here.\nStart recording a session. 😀"));
}

// Menu entries trace back to two facts. A score adds "Share Practice Clip", and a file on disk
// adds "Share Recording File" and "Analyze". So scored gets both groups, lost.m4a (score 70, no
// file) only the clip, unscored.m4a only the file entries, and bare.m4a and folders only the
// common four.
TEST_F(SessionsScreenTest, RowMenuEntriesFollowTheRowsScoreAndFile)
{
    const SessionRef scored = addRecording("scored.m4a", {}, 80);
    const SessionRef bare = addRecording("bare.m4a", {}, std::nullopt, false);
    const SessionRef unscored = addRecording("unscored.m4a");
    const SessionRef scoredWithoutFile = addRecording("lost.m4a", {}, 70, false);
    const SessionRef folder = addFolder("Etudes");
    const QStringList common = { "Rename", "Move", "Delete", "Cancel" };
    EXPECT_EQ(SessionsViewController::moreMenuTitles(*scored),
        QStringList({ "Share Practice Clip", "Share Recording File", "Analyze" }) + common);
    EXPECT_EQ(SessionsViewController::moreMenuTitles(*bare), common);
    EXPECT_EQ(SessionsViewController::moreMenuTitles(*folder), common);
    EXPECT_EQ(
        SessionsViewController::moreMenuTitles(*unscored), QStringList({ "Share Recording File", "Analyze" }) + common);
    EXPECT_EQ(
        SessionsViewController::moreMenuTitles(*scoredWithoutFile), QStringList({ "Share Practice Clip" }) + common);
}

// showMoreMenu on a session the store no longer has reloads the list instead of opening the menu,
// and logs nothing. A live row's More button still logs its click.
TEST_F(SessionsScreenTest, ADeletedRowsMoreButtonReloadsInsteadOfOpeningTheMenu)
{
    const SessionRef doomed = addRecording("doomed.m4a");
    addRecording("kept.m4a");
    open(top(), SessionsSort::date);
    ASSERT_EQ(screen->tableView()->numberOfRows(0), 2);
    // Deleted elsewhere since the last reload: the list still holds it.
    store_->remove({ doomed });
    ASSERT_EQ(screen->tableView()->numberOfRows(0), 2);
    analytics->clear();
    screen->showMoreMenu(doomed);
    EXPECT_EQ(screen->tableView()->numberOfRows(0), 1);
    EXPECT_TRUE(analytics->events.empty());

    row(0, 0)->moreButton->click();
    EXPECT_EQ(logged(), (Logged { { "button_clicked", { "button_name=More Session Action", "page_name=Sessions" } } }));
}

// Picking the order already shown stores and logs the choice but leaves the rows alone; picking a
// different order also reloads. The removed b.m4a is the probe: it stays listed after the
// same-order choice and is gone after the change.
TEST_F(SessionsScreenTest, ChoosingAnOrderStoresLogsAndReloadsOnlyWhenItChanged)
{
    const SessionRef doomed = addRecording("b.m4a");
    addRecording("a.wav");
    open(top(), SessionsSort::date);
    ASSERT_EQ(screen->tableView()->numberOfRows(0), 2);
    // A row gone since the last reload shows whether the choice reloaded.
    store_->remove({ doomed });
    analytics->clear();
    screen->selectSort(SessionsSort::date, "Date");
    EXPECT_EQ(screen->tableView()->numberOfRows(0), 2);
    EXPECT_EQ(Settings::shared().sessionSort, SessionsSort::date);
    // Date is stored in the defaults as the integer 0; type is stored as 3.
    EXPECT_EQ(Settings::shared().defaults.value<int>(SettingsKey::sessionSort), 0);
    EXPECT_EQ(logged(), (Logged { { "session_sort_changed", { "value=Date" } } }));

    screen->selectSort(SessionsSort::type, "Type");
    // Only "wav" remains because the reload for the new order no longer finds b.m4a.
    EXPECT_EQ(screen->contents().sections(), QStringList({ "wav" }));
    EXPECT_EQ(screen->header()->sortButton->text(), QString("Type ") + QChar(0x25BC));
    EXPECT_EQ(Settings::shared().sessionSort, SessionsSort::type);
    EXPECT_EQ(Settings::shared().defaults.value<int>(SettingsKey::sessionSort), 3);

    analytics->clear();
    screen->header()->sortButton->click();
    // This click logs page_name "Session", while the row buttons elsewhere in these tests log
    // "Sessions".
    EXPECT_EQ(logged(), (Logged { { "button_clicked", { "button_name=Sort", "page_name=Session" } } }));
    QStringList titles;
    for (const auto& [title, sort] : SessionsViewController::sortChoices())
        titles << title;
    EXPECT_EQ(titles, QStringList({ "Score", "Type", "Name", "Date", "Size" }));
}

// The header is as tall as its labels need at its width, whatever the order, so the sort
// button stays where the musician clicked it. A count that fills most of a line is what
// a word-wrapping label's own size hint takes for two lines.
TEST_F(SessionsScreenTest, TheHeaderKeepsItsHeightAndTheSortButtonItsPlaceThroughSortChanges)
{
    // Twelve folders and ten recordings give "12 Folders, 10 Sessions". At a width of 390 that
    // count fills most of a line, which is the case the comment above describes.
    for (int i = 0; i < 12; ++i)
        addFolder(QString("Folder %1").arg(i));
    for (int i = 0; i < 10; ++i)
        addRecording(QString("take %1.wav").arg(i));
    open(top(), SessionsSort::type);
    screen->resize(390, 844);
    settle();
    SessionsViewHeader* header = screen->header();
    ASSERT_EQ(header->fileCountLabel->text(), "12 Folders, 10 Sessions");
    // The layout is activated before measuring, so the place reflects the current order's labels.
    // It is mapped into the screen's coordinates so that a header moving in the table would also
    // show.
    const auto sortButtonPlace = [&] {
        header->layout()->activate();
        return QRect(header->sortButton->mapTo(screen.get(), QPoint()), header->sortButton->size());
    };
    // Lines are height for the current width divided by line spacing. A label needing 40 px at a
    // line spacing of 20 counts as 2.
    const auto linesOf = [](const QLabel* label) {
        return label->heightForWidth(label->width()) / label->fontMetrics().lineSpacing();
    };
    const int height = header->height();
    const QRect place = sortButtonPlace();
    // The header's height matches the layout's height for its width exactly.
    EXPECT_EQ(height, header->layout()->totalHeightForWidth(header->width())) << "no room beyond what the labels need";
    EXPECT_EQ(linesOf(header->fileCountLabel), 1);

    const std::pair<SessionsSort, const char*> orders[]
        = { { SessionsSort::date, "Date" }, { SessionsSort::name, "Name" }, { SessionsSort::size, "Size" },
              { SessionsSort::score, "Score" }, { SessionsSort::type, "Type" } };
    // The list ends on type, the order it started with, so a change that only shows on returning
    // would also be caught.
    for (const auto& [order, title] : orders) {
        SCOPED_TRACE(title);
        screen->selectSort(order, title);
        settle();
        EXPECT_EQ(header->height(), height);
        EXPECT_EQ(sortButtonPlace(), place);
    }

    // A narrower window: the header follows its labels' height at the new width.
    screen->resize(320, 844);
    settle();
    EXPECT_EQ(header->width(), screen->tableView()->viewport()->width());
    EXPECT_EQ(header->height(), header->layout()->totalHeightForWidth(header->width()));
}

// Only one preview plays at a time. Starting a second marks the first as stopped and its button
// paused, and a disappearing list drops its player.
TEST_F(SessionsScreenTest, ASecondPreviewStopsTheFirstAndLeavingStopsAPreview)
{
    addRecording("first.m4a");
    addRecording("second.m4a");
    open(top(), SessionsSort::date);
    SessionsViewControllerCell* first = row(0, 0);
    SessionsViewControllerCell* second = row(0, 1);
    ASSERT_TRUE(first && second);
    first->playPauseButton->click();
    ASSERT_NE(screen->preview().audioPlayer(), nullptr);
    const SessionRef firstSession = first->session;
    second->playPauseButton->click();
    EXPECT_FALSE(firstSession->isPlaying);
    EXPECT_TRUE(first->playPauseButton->isPaused());
    EXPECT_EQ(screen->preview().currentSessionPlaying(), second->session);

    // The player is already gone between begin and end of the disappearing transition, so stopping
    // happens at its start.
    screen->beginAppearanceTransition(false, false);
    EXPECT_EQ(screen->preview().audioPlayer(), nullptr);
    EXPECT_FALSE(second->session->isPlaying);
    EXPECT_TRUE(second->playPauseButton->isPaused());
    screen->endAppearanceTransition();
}

// A preview with nothing to play on: its row shows ▶ again and the banner says why, at once or
// once the output it waited for could not start after all; no other reason shows meanwhile.
TEST_F(SessionsScreenTest, APreviewThatCannotPlayShowsPlayAgainAndSaysWhy)
{
    addRecording("take.m4a");
    open(top(), SessionsSort::date);
    // Two passes. In one the output refuses at once; in the other it holds until answer() is
    // called and then fails. Both must end in the same state.
    for (const bool waits : { false, true }) {
        SCOPED_TRACE(waits ? "waited for its output" : "refused at once");
        UnplayableOutput* output = nullptr;
        UnplayableOutput::installFor(QStringLiteral("no audio output device"), waits, &output);
        // Dismissing first keeps the previous pass's banner from satisfying this pass's checks.
        BannerPresenter::shared().dismissCurrent();
        row(0, 0)->playPauseButton->click();
        if (waits) {
            // While the output is pending, the row keeps showing the playing state and no banner
            // has been shown yet.
            EXPECT_FALSE(row(0, 0)->playPauseButton->isPaused()) << "waiting for the output";
            EXPECT_EQ(ShownBanner::now().title, QString()) << "nothing is told while it waits";
            ASSERT_NE(output, nullptr);
            output->answer();
            // The failure after answer() reaches the list asynchronously, so the test waits up to
            // 5000 ms for the player to be dropped.
            ASSERT_EVENTUALLY(screen->preview().audioPlayer() == nullptr, 5000);
        }
        SessionsViewControllerCell* cell = row(0, 0);
        EXPECT_FALSE(cell->session->isPlaying);
        EXPECT_TRUE(cell->playPauseButton->isPaused());
        EXPECT_EQ(screen->preview().currentSessionPlaying(), nullptr);
        const ShownBanner banner = ShownBanner::now();
        EXPECT_EQ(banner.title, "Oops");
        EXPECT_TRUE(banner.description.contains("no audio output device")) << banner.description.toStdString();
    }
    BannerPresenter::shared().dismissCurrent();
}

// Constructing a list sets the recorder's folder, and each appearance sets it again. A nested
// list, even one never shown, therefore takes over until the outer list reappears.
TEST_F(SessionsScreenTest, TheListSetsTheRecordersFolderWhenMadeAndOnEveryAppearance)
{
    const SessionRef scales = addFolder("Scales");
    open(top(), SessionsSort::date);
    EXPECT_EQ(RecordService::shared().currentSession().filePath(), Paths::sessions());
    // Only constructed, never shown or transitioned: construction alone moves the recorder into
    // Scales.
    auto inner = std::make_unique<SessionsViewController>(scales, SessionsSort::date, *store_);
    EXPECT_EQ(RecordService::shared().currentSession().filePath(), scales->filePath());
    // Going back to the top list.
    screen->beginAppearanceTransition(false, false);
    screen->endAppearanceTransition();
    screen->beginAppearanceTransition(true, false);
    screen->endAppearanceTransition();
    EXPECT_EQ(RecordService::shared().currentSession().filePath(), Paths::sessions());
}

// A didDeleteSession notification reloads the list. In date order an emptied list has zero
// sections, unlike the size order's single empty section.
TEST_F(SessionsScreenTest, ADeletionPostedElsewhereReloads)
{
    const SessionRef doomed = addRecording("doomed.m4a");
    open(top(), SessionsSort::date);
    ASSERT_EQ(screen->tableView()->numberOfRows(0), 1);
    store_->remove({ doomed });
    NotificationCenter::defaultCenter().post(NotificationName::didDeleteSession);
    EXPECT_EQ(screen->tableView()->numberOfSections(), 0);
    EXPECT_EQ(screen->header()->fileCountLabel->text(), "0 Folders, 0 Sessions");
}

// Analyze first stops the running preview, then posts didSelectAnalyzeSession with the session as
// the notification's object, and logs one button event.
TEST_F(SessionsScreenTest, AnalyzeStopsThePreviewAndPostsTheSession)
{
    addRecording("take.m4a");
    open(top(), SessionsSort::date);
    row(0, 0)->playPauseButton->click();
    ASSERT_NE(screen->preview().audioPlayer(), nullptr);
    SessionRef posted;
    // The observer is disposed with the bag at the end of the test, so it never outlives the
    // captured posted.
    DisposeBag bag;
    NotificationCenter::defaultCenter()
        .addObserver(NotificationName::didSelectAnalyzeSession,
            [&](const Notification& notification) { posted = std::any_cast<SessionRef>(notification.object); })
        .disposed(bag);
    analytics->clear();
    const SessionRef take = row(0, 0)->session;
    screen->analyze(take);
    EXPECT_EQ(screen->preview().audioPlayer(), nullptr);
    EXPECT_FALSE(take->isPlaying);
    EXPECT_EQ(posted, take);
    EXPECT_EQ(logged(), (Logged { { "button_clicked", { "button_name=Analyze Session", "page_name=Sessions" } } }));
}

// With one .m4a and one folder in type order, section 0 is M4A and section 1 FOLDER, so row(1, 0)
// is the folder and logs "More Folder Action".
TEST_F(SessionsScreenTest, EachButtonLogsItsEventAndPage)
{
    addRecording("take.m4a");
    addFolder("Etudes");
    open(top(), SessionsSort::type);
    EXPECT_EQ(logged().back(), (std::pair<QString, QStringList> { "page_viewed", { "page_name=Sessions" } }));
    analytics->clear();
    screen->searchButton()->click();
    screen->createFolderButton()->click();
    row(1, 0)->moreButton->click();
    for (int section = 0; section < 2; ++section) {
        const auto actions = screen->trailingSwipeActions(screen->tableView(), { section, 0 });
        ASSERT_EQ(actions.size(), 1);
        EXPECT_EQ(actions[0].title, "Delete");
        EXPECT_EQ(actions[0].style, TableViewRowAction::Style::destructive);
        // Calling each swipe handler logs the swipe, and then the delete prompt it opens logs its
        // own button, giving two events per row.
        actions[0].handler({ section, 0 });
    }
    const auto button = [](const QString& name) {
        return std::pair<QString, QStringList> { "button_clicked", { "button_name=" + name, "page_name=Sessions" } };
    };
    EXPECT_EQ(logged(),
        // A swipe logs its own button, then the delete prompt it opens logs the prompt's.
        (Logged { button("Search"), button("Create Folder"), button("More Folder Action"),
            button("Swipe Delete Session"), button("Delete Session"), button("Swipe Delete Folder"),
            button("Delete Folder") }));
}
