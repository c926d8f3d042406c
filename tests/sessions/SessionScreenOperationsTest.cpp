// The session screen's own rename, move and delete: its menu entries, prompts, texts,
// refreshes, and how it leaves after a delete (also from a tablet-wide split view).
#include "FolderOperationsFixture.h"
#include "model/NotificationCenter.h"
#include "model/NotificationName.h"
#include "platform/FilesInProgress.h"
#include "platform/gui/ActionSheet.h"
#include "platform/gui/AlertController.h"
#include "platform/gui/SplitView.h"
#include "sessions/SessionEmptyViewController.h"
#include "sessions/SessionViewController.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>

namespace {

class SessionScreenOperationsTest : public FolderOperationsTest {
protected:
    // Resetting the window first destroys the screen and its navigation controller, which are
    // child widgets of the window, before the base fixture's teardown runs.
    void TearDown() override
    {
        screenWindow.reset();
        FolderOperationsTest::TearDown();
    }
    // The session screen at the root of a navigation screen, phone-wide.
    SessionViewController& openScreen(const SessionRef& session)
    {
        // Replacing the window destroys any screen built by an earlier call, so each test works
        // with at most one live session screen.
        screenWindow = std::make_unique<QWidget>();
        // 390 by 780 keeps the window phone-wide, so the screen stands alone in its navigation
        // controller.
        screenWindow->resize(390, 780);
        auto* layout = new QVBoxLayout(screenWindow.get());
        layout->setContentsMargins(0, 0, 0, 0);
        screen = new SessionViewController(session, false, false);
        screen->setStore(*store_);
        // One virtual clock drives both the screen's transitions and its own timing, so moving the
        // fixture clock forward moves both together.
        screen->setTransitionScheduler(clock);
        screen->setClock(clock);
        // A request to close only bumps the counter, so a test can check that a delete closed the
        // screen exactly once and that a cancel or failure did not.
        screen->didSelectClose = [this] { ++closes; };
        auto* nav = new NavigationController(screen);
        nav->setTransitionScheduler(clock);
        layout->addWidget(nav);
        screenWindow->show();
        // Running the appearance transition by hand marks the navigation controller and its root
        // as shown, as a real presentation would, before the layout is applied and the clock
        // settled.
        nav->beginAppearanceTransition(true, false);
        nav->endAppearanceTransition();
        layout->activate();
        settle();
        return *screen;
    }
    // Null when the screen presents nothing, or presents something that is not an AlertController,
    // such as an action sheet.
    AlertController* alert() const { return qobject_cast<AlertController*>(screen->presentedViewController()); }
    void press(const QString& title) { pressIn(alert(), title); }
    // Opens the menu and chooses the entry with this title.
    void chooseFromMenu(const QString& title)
    {
        // moreAction presents the screen's action sheet; the first entry whose title matches is
        // chosen by its index in the sheet's action list.
        screen->moreAction();
        ActionSheet* sheet = screen->presentedSheet();
        ASSERT_NE(sheet, nullptr);
        const auto& actions = sheet->actions();
        for (size_t i = 0; i < actions.size(); ++i) {
            if (actions[i].title == title) {
                sheet->choose(int(i));
                // Settling lets the prompt or work the entry starts appear before the caller looks
                // for it.
                settle();
                return;
            }
        }
        // Reached only when no entry matched, so the failure names the title that was missing.
        FAIL() << "no entry " << title.toStdString();
    }
    QStringList renamedEvents() const
    {
        // Takes the first parameter value of each session_renamed event, in logging order, so a
        // test sees the new names that were reported.
        QStringList values;
        for (const auto& event : analytics->events) {
            if (event.name == "session_renamed")
                values << event.parameters.values().first().toString();
        }
        return values;
    }

    std::unique_ptr<QWidget> screenWindow;
    SessionViewController* screen = nullptr;
    // Counts calls to didSelectClose on the screen.
    int closes = 0;
};

} // namespace

TEST_F(SessionScreenOperationsTest, RenameFromTheMenuRetitlesTheScreenAndKeepsTheExtension)
{
    const SessionRef take = addRecording("Lesson 1.m4a");
    openScreen(take);
    chooseFromMenu("Rename");
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->titleLabel()->text(), "Rename");
    // The prompt offers the name without its extension: "Lesson 1.m4a" shows as "Lesson 1".
    EXPECT_EQ(alert()->textFields().first()->text(), "Lesson 1");
    // Blanks at either end are trimmed and each inner run of spaces or tabs becomes one space, so
    // "  Scales   in\tG " is saved as "Scales in G" and ".m4a" is added back.
    alert()->textFields().first()->setText("  Scales   in\tG ");
    press("Save");

    EXPECT_TRUE(onDisk("Scales in G.m4a"));
    EXPECT_FALSE(onDisk("Lesson 1.m4a"));
    EXPECT_EQ(screen->playbackFilenameLabel()->text(), "Scales in G");
    EXPECT_EQ(renamedEvents(), QStringList({ "Scales in G" }));
    EXPECT_EQ(banners, QStringList({ "Success / Session Renamed" }));
    EXPECT_TRUE(buttonsLogged().contains("Rename Session"));

    // An empty name, one a file name cannot hold and a taken one answer with alerts and
    // change nothing.
    addRecording("Taken.m4a");
    // Clearing the banners here lets the last checks cover only the three refused names below.
    banners.clear();
    // Calling rename directly skips the menu and prompt; a name of only blanks trims to nothing.
    screen->rename(take, QString(" \t "));
    settle();
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->titleLabel()->text(), "Name Required");
    press("Cancel");
    // A slash cannot be part of a file name, so this name is refused before anything on disk
    // changes.
    screen->rename(take, QString("Bach 1/2"));
    settle();
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->titleLabel()->text(), "Name Not Allowed");
    // After the refusal is acknowledged, the rename prompt comes back holding the typed name
    // rather than the current one.
    press("Ok");
    settle();
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->titleLabel()->text(), "Rename");
    EXPECT_EQ(alert()->textFields().first()->text(), "Bach 1/2") << "back as typed, to be mended";
    press("Cancel");
    settle();
    // "Taken.m4a" was added at the top level beside the renamed take, so this name collides with
    // it.
    screen->rename(take, QString("Taken"));
    settle();
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->titleLabel()->text(), "Name Already Exists");
    press("Cancel");
    // None of the three refusals shows a banner, and the file keeps the name from the first
    // rename.
    EXPECT_TRUE(banners.isEmpty());
    EXPECT_TRUE(onDisk("Scales in G.m4a"));
}

TEST_F(SessionScreenOperationsTest, AFailedMoveSaysNothingAndASuccessfulOneShowsItsBanner)
{
    const SessionRef etudes = addFolder("Etudes");
    const SessionRef take = addRecording("take.m4a", "Etudes");
    openScreen(take);

    // The take already lives in "Etudes", so this move fails; the failure reaches the error
    // reporter but shows no banner.
    screen->moveSession(take, etudes); // it is already there
    settle();
    EXPECT_TRUE(banners.isEmpty()) << "the session screen shows no banner for a failed move";
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_TRUE(reports.last().startsWith("failed to move ")) << reports.last().toStdString();
    EXPECT_EQ(take->path, "Etudes");

    // top() is the library's root, whose path is the empty string.
    screen->moveSession(take, top());
    settle();
    EXPECT_EQ(banners, QStringList({ "Success / Session Moved" }));
    EXPECT_EQ(take->path, "");
    EXPECT_TRUE(onDisk("take.m4a"));
    // The screen keeps the same session object after the move and shows its name without the
    // extension.
    EXPECT_EQ(screen->session().get(), take.get());
    EXPECT_EQ(screen->playbackFilenameLabel()->text(), "take");
}

TEST_F(SessionScreenOperationsTest, DeleteFromTheMenuAsksThenRemovesTheTakeAndCloses)
{
    const SessionRef take = addRecording("take.m4a");
    openScreen(take);
    int deletedNotes = 0;
    // Counts every didDeleteSession notification posted while the test runs, to check the delete
    // posts exactly one.
    auto token = NotificationCenter::defaultCenter().addObserver(
        NotificationName::didDeleteSession, [&](const Notification&) { ++deletedNotes; });

    chooseFromMenu("Delete");
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->titleLabel()->text(), "Delete?");
    EXPECT_EQ(alert()->messageLabel()->text(), "take");
    // Cancelling the confirmation leaves the file in place and does not close the screen.
    press("Cancel");
    EXPECT_TRUE(onDisk("take.m4a"));
    EXPECT_EQ(closes, 0);

    chooseFromMenu("Delete");
    press("Delete");
    EXPECT_FALSE(onDisk("take.m4a"));
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(banners, QStringList({ "Success / Session Deleted" }));
    EXPECT_EQ(deletedNotes, 1);
    EXPECT_EQ(closes, 1);
    const QStringList buttons = buttonsLogged();
    ASSERT_GE(buttons.size(), 2);
    // The last two logged buttons show the delete logged before the close it causes.
    EXPECT_EQ(buttons.mid(buttons.size() - 2), QStringList({ "Delete Session", "Close" }));
}

TEST_F(SessionScreenOperationsTest, AFailedDeleteKeepsTheScreenOpen)
{
    const SessionRef take = addRecording("take.m4a");
    openScreen(take);
    // Makes file removal fail with EACCES, so the delete cannot remove the recording.
    FileSystem::failForTesting(FileSystem::Operation::remove, EACCES);
    screen->deleteSession(take);
    settle();
    EXPECT_TRUE(banners.isEmpty());
    EXPECT_EQ(closes, 0);
    // After the failed delete the session stays valid and the screen stays open without a banner.
    EXPECT_FALSE(take->isInvalidated());
}

TEST_F(SessionScreenOperationsTest, DeletingTheDetailOfAWideSplitViewShowsThePlaceholder)
{
    const SessionRef take = addRecording("take.m4a");
    open(top());
    screenWindow = std::make_unique<QWidget>();
    // 1100 wide is enough for the split view to show both columns side by side, which the
    // assertion below checks after updateForWidth.
    screenWindow->resize(1100, 800);
    auto* layout = new QVBoxLayout(screenWindow.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // Both columns start with a SessionEmptyViewController as their placeholder.
    auto* primary = new NavigationController(new SessionEmptyViewController);
    auto* split = new SplitView(primary, new SessionEmptyViewController);
    layout->addWidget(split);
    screenWindow->show();
    layout->activate();
    split->updateForWidth();
    ASSERT_FALSE(split->isCollapsed());
    screen = new SessionViewController(take, false, false);
    screen->setStore(*store_);
    screen->setTransitionScheduler(clock);
    screen->setClock(clock);
    // The session screen becomes the detail column, wrapped in its own navigation controller.
    split->showDetail(new NavigationController(screen));
    settle();

    // QPointer becomes null once the screen object is destroyed, which shows whether the screen
    // went away with its column.
    QPointer<SessionViewController> shown(screen);
    screen->deleteSession(take);
    settle();
    // After the delete, the detail column holds a placeholder again rather than the deleted
    // session's screen.
    EXPECT_NE(qobject_cast<SessionEmptyViewController*>(split->secondary()), nullptr);
    EXPECT_TRUE(shown.isNull()) << "the deleted session's screen left with its column";
}

// A session whose file is still being written (a take being saved in its place) is not
// renamed, moved or deleted from its screen: each says so, a rename brings the prompt
// back with the typed name, and the screen stays with the file where it was.
TEST_F(SessionScreenOperationsTest, ASessionBeingWrittenIsKeptWithAWord)
{
    const SessionRef etudes = addFolder("Etudes");
    const SessionRef take = addRecording("take.m4a");
    openScreen(take);
    // Registering the take's file as in progress makes rename, move and delete treat it as still
    // being written.
    ASSERT_TRUE(FilesInProgress::add(take->filePath()));
    // The scope guard takes the file off the in-progress list when the test ends, even after a
    // failed assertion.
    const auto release = qScopeGuard([&] { FilesInProgress::remove(Paths::sessions() + "/take.m4a"); });
    // The row snapshot lets the end of the test check that none of the three attempts changed the
    // list.
    const auto before = rows();
    const QString stillSaving = "“take” is still being written to its file. Try again once it is saved.";

    screen->rename(take, QString("Scales"));
    settle();
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->titleLabel()->text(), "Recording Still Being Saved");
    EXPECT_EQ(alert()->messageLabel()->text(), stillSaving);
    // Acknowledging the note brings the rename prompt back, still holding "Scales".
    press("Ok");
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->titleLabel()->text(), "Rename");
    EXPECT_EQ(alert()->textFields().first()->text(), "Scales");
    press("Cancel");

    screen->moveSession(take, etudes);
    settle();
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->messageLabel()->text(), stillSaving);
    press("Ok");
    chooseFromMenu("Delete");
    // The delete is confirmed through the menu, so the note appears after the confirmation rather
    // than in its place.
    press("Delete");
    settle();
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->messageLabel()->text(), stillSaving);
    press("Ok");

    EXPECT_EQ(rows(), before);
    EXPECT_TRUE(onDisk("take.m4a"));
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(banners.isEmpty());
    EXPECT_EQ(screen->playbackFilenameLabel()->text(), "take");
}

// A name the disk refuses (too long for a file name, a folder that cannot be written)
// is said with the system's own words, and the prompt comes back with the typed name.
TEST_F(SessionScreenOperationsTest, ARenameTheDiskRefusesSaysWhyAndKeepsTheTypedName)
{
    const SessionRef take = addRecording("take.m4a");
    openScreen(take);
    // Three hundred characters is longer than common file systems allow in one name (255 bytes),
    // so the disk refuses the rename.
    const QString tooLong(300, 'a');
    screen->rename(take, tooLong);
    settle();
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->titleLabel()->text(), "Unable to Rename Session");
    // The message is the system's own text for a name that is too long.
    EXPECT_EQ(alert()->messageLabel()->text(), "File name too long");
    press("Ok");
    ASSERT_NE(alert(), nullptr);
    // After the refusal the prompt returns with the whole typed name, so it can be shortened
    // rather than retyped.
    EXPECT_EQ(alert()->textFields().first()->text(), tooLong);
    press("Cancel");
    EXPECT_EQ(take->filename(), QString("take.m4a"));
    EXPECT_TRUE(onDisk("take.m4a"));
    EXPECT_TRUE(banners.isEmpty());
}
