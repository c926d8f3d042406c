// The list's prompts and their results on screen: the folder menu, the rename alert,
// the move banners, deleting rows and folders, delete all and the new folder's list.
#include "FolderOperationsFixture.h"
#include "platform/LibraryLock.h"
#include "platform/RecordingsAccess.h"
#include "platform/gui/ActionSheet.h"
#include "platform/gui/AlertController.h"
#include "platform/gui/TextRow.h"
#include "sessions/SessionsCreateFolderViewController.h"
#include "sessions/SessionsViewHeader.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <cerrno>
#include <functional>
#include <unistd.h>

namespace {

// Drives the list's own prompts: the alert presented over it, pressing buttons by title, the
// titles in a presented action sheet, and a second lock holder that makes changes to the
// recordings be refused.
class SessionsFolderActionsTest : public FolderOperationsTest {
protected:
    // Null when nothing is presented over the list, or when what is presented is not an alert.
    AlertController* alert() const { return qobject_cast<AlertController*>(list->presentedViewController()); }
    void press(const QString& title) { pressIn(alert(), title); }
    // Empty when no sheet is presented, so the result can be compared with an empty list.
    QStringList sheetEntries() const
    {
        QStringList titles;
        if (ActionSheet* sheet = list->presentedSheet()) {
            for (const QPushButton* button : sheet->actionButtons())
                titles << button->text();
        }
        return titles;
    }
    // Another instance (here a lock of the test's own) holds the recordings, and this one's
    // lock says so, until the guard goes. The reason every refusal starts with.
    struct HeldElsewhere {
        // Both locks are built on the same documents path and kind. Whichever is taken first is
        // the holder.
        LibraryLock theirs { Paths::documents(), LibraryLock::Kind::recordings };
        LibraryLock ours { Paths::documents(), LibraryLock::Kind::recordings };
        QString why;
        // The destructor body runs before the member locks are destroyed, so ours is unregistered
        // from RecordingsAccess while it still exists.
        ~HeldElsewhere() { RecordingsAccess::setLock(nullptr); }
    };
    // Takes theirs first, so that ours then finds the lock held by another. It is a static void
    // function so its ASSERTs can return early, and callers wrap it in ASSERT_NO_FATAL_FAILURE so
    // the test stops too.
    static void holdElsewhere(HeldElsewhere& held)
    {
        QString error;
        ASSERT_EQ(held.theirs.take(&error), LibraryLock::Outcome::taken) << error.toStdString();
        ASSERT_EQ(held.ours.take(&error), LibraryLock::Outcome::heldByAnother);
        RecordingsAccess::setLock(&held.ours);
        ASSERT_TRUE(held.theirs.announce("/run/user/0/veltoro.socket", {}));
        // The expected reason names this test's own pid, because the holding lock belongs to this
        // process.
        held.why = "Another Veltoro (process " + QString::number(::getpid()) + ") keeps its recordings in "
            + Paths::documents() + ", and only that one writes there.";
    }
    // Renames through the alert, typing `text`.
    void renameThroughAlert(const SessionRef& row, const QString& text)
    {
        // Types into the rename alert's first text field and presses Save. Whatever alert follows
        // is left for the caller to check.
        list->showRenameAlert(row);
        settle();
        ASSERT_NE(alert(), nullptr);
        alert()->textFields().first()->setText(text);
        press("Save");
    }
};

}

TEST_F(SessionsFolderActionsTest, TheFolderMenuOffersRenameMoveAndDeleteExceptAtTheTop)
{
    const SessionRef etudes = addFolder("Etudes");
    open(top());
    // At the top, the sheet is titled Sessions and offers no Rename, Move or Delete Folder.
    list->moreAction();
    settle();
    EXPECT_EQ(list->presentedSheet()->title(), "Sessions");
    EXPECT_EQ(sheetEntries(), QStringList({ "Delete All Sessions", "Cancel" }));
    EXPECT_EQ(buttonsLogged(), QStringList({ "More Folder Navigation Action" }));

    open(etudes);
    list->moreAction();
    settle();
    EXPECT_EQ(sheetEntries(), QStringList({ "Rename", "Move", "Delete Folder", "Delete All Sessions", "Cancel" }));
    // Index 2 is Delete Folder, and it has the destructive style.
    EXPECT_EQ(list->presentedSheet()->actions()[2].style, Alert::ActionStyle::Destructive);
    list->presentedSheet()->choose(0);
    settle(); // the sheet goes
    settle(); // the alert comes
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->titleLabel()->text(), "Rename");
    EXPECT_EQ(alert()->textFields().first()->text(), "Etudes");
    EXPECT_EQ(alert()->textFields().first()->placeholderText(), "New Name");
    EXPECT_EQ(alert()->textFields().first()->selectedText(), "Etudes") << "typing replaces the name";

    // A folder deleted elsewhere only reloads.
    press("Cancel");
    // Analytics is cleared first, so the empty buttonsLogged check below covers only this press.
    analytics->clear();
    store_->remove({ etudes });
    list->moreAction();
    settle();
    EXPECT_EQ(list->presentedSheet(), nullptr);
    EXPECT_TRUE(buttonsLogged().isEmpty());
}

TEST_F(SessionsFolderActionsTest, RenamingTheFolderShownRetitlesTheListAndKeepsTheRecorderInIt)
{
    const SessionRef etudes = addFolder("Etudes");
    addRecording("take.m4a", "Etudes");
    open(etudes);
    analytics->clear();
    renameThroughAlert(etudes, "Studies");
    EXPECT_EQ(list->header()->titleLabel->text(), "Studies");
    // The recorder's current session follows the rename, so its path ends in the new folder name.
    EXPECT_EQ(RecordService::shared().currentSession().filePath(), Paths::sessions() + "/Studies");
    EXPECT_EQ(list->tableView()->numberOfRows(0), 1);
    EXPECT_EQ(banners, QStringList({ "Success / Folder Renamed" }));
    ASSERT_FALSE(analytics->events.empty());
    EXPECT_EQ(analytics->events.back().name, "session_renamed");
    // The event value is the new name followed by "- Folder".
    EXPECT_EQ(analytics->events.back().parameters.value("value"), "Studies- Folder");
    EXPECT_EQ(buttonsLogged(), QStringList({ "Rename Folder" }));
}

TEST_F(SessionsFolderActionsTest, TheRenameAlertAnswersWithAlertsOrNothingAtAll)
{
    const SessionRef take = addRecording("take.m4a");
    addRecording("other.m4a");
    open(top());
    struct Case {
        QString typed;
        QString alertTitle; // empty: no alert
        QStringList banners;
        QString filename; // afterwards
    };
    // "take" is the unchanged name and gets neither an alert nor a banner. A blank name, a taken
    // one and one with a slash each get their own alert, while a colon is accepted.
    const Case cases[] = {
        { "take", {}, {}, "take.m4a" },
        { "  ", "Name Required", {}, "take.m4a" },
        { "other", "Name Already Exists", {}, "take.m4a" },
        { "Bach 1/2", "Name Not Allowed", {}, "take.m4a" },
        { "Bach 1:2", {}, { "Success / Session Renamed" }, "Bach 1:2.m4a" },
        { "Warm up", {}, { "Success / Session Renamed" }, "Warm up.m4a" },
    };
    // The cases run in order on the same row, so "Bach 1:2.m4a" is renamed again to "Warm up.m4a",
    // the name checked at the end.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        banners.clear();
        analytics->clear();
        renameThroughAlert(take, c.typed);
        if (c.alertTitle.isEmpty()) {
            EXPECT_EQ(alert(), nullptr);
        } else {
            ASSERT_NE(alert(), nullptr);
            EXPECT_EQ(alert()->titleLabel()->text(), c.alertTitle);
            if (c.alertTitle == "Name Not Allowed") {
                EXPECT_TRUE(alert()->alert().message.contains("/ \\ ? % * | \" < >")) << "it names the characters";
            }
            // The first action closes the refusal alert, after which the prompt is expected back.
            press(alert()->alert().actions.front().title);
            settle();
        }
        EXPECT_EQ(banners, c.banners);
        // Each attempt logs one button event, plus a renamed event when it succeeds. That gives 1
        // for the refusals and for the unchanged name, and 2 for the two renames.
        EXPECT_EQ(analytics->events.size(), c.banners.isEmpty() ? 1u : 2u) << "the button, and the event on success";
        EXPECT_EQ(take->filename(), c.filename);
        if (alert()) {
            // A refused name comes back in the prompt as typed, to be mended.
            EXPECT_EQ(alert()->titleLabel()->text(), "Rename");
            EXPECT_EQ(alert()->textFields().first()->text(), c.typed);
            press("Cancel");
            settle();
        }
    }
    EXPECT_EQ(take->filename(), QString("Warm up.m4a"));
}

TEST_F(SessionsFolderActionsTest, AFailedMoveOnTheListSaysWhy)
{
    const SessionRef etudes = addFolder("Etudes");
    const SessionRef take = addRecording("take.m4a", "Etudes");
    open(etudes);
    // Moving a recording into the folder it is already in fails with EEXIST. The failure is shown
    // as a banner with the system's description and recorded as one report.
    list->moveSession(take, etudes);
    EXPECT_EQ(banners, QStringList({ "Unable to Move Session / " + FileSystem::errorDescription(EEXIST) }));
    EXPECT_EQ(reports.size(), 1);

    banners.clear();
    // Moving it to the top succeeds, and the Etudes list then has no sections and counts nothing.
    list->moveSession(take, top());
    settle();
    EXPECT_EQ(banners, QStringList({ "Success / Session Moved" }));
    EXPECT_EQ(list->tableView()->numberOfSections(), 0) << "the moved row left the list";
    EXPECT_EQ(list->header()->fileCountLabel->text(), "0 Folders, 0 Sessions");
}

TEST_F(SessionsFolderActionsTest, DeletingTheFolderShownPopsItsListAndARowLeavesTheList)
{
    const SessionRef etudes = addFolder("Etudes");
    addRecording("a.m4a", "Etudes");
    addRecording("b.m4a", "Etudes");
    open(top());
    // A second list for Etudes is pushed by hand and given the virtual clock for its transitions.
    navigation->pushViewController(new SessionsViewController(etudes, SessionsSort::name, *store_), false);
    auto* inner = qobject_cast<SessionsViewController*>(navigation->topViewController());
    ASSERT_NE(inner, nullptr);
    inner->setTransitionScheduler(clock);
    inner->tableView()->layoutIfNeeded();
    const SessionRef a = inner->contents().sectionItems()[0][0];
    inner->deleteSession(a);
    settle();
    EXPECT_EQ(inner->tableView()->numberOfRows(0), 1);
    EXPECT_EQ(banners, QStringList({ "Success / Session Deleted" }));

    // Deleting the folder a list shows pops that list back to the top list, and removes the folder
    // and both recordings on disk and in the rows.
    inner->deleteSession(etudes);
    settle();
    EXPECT_EQ(navigation->topViewController(), list);
    EXPECT_EQ(banners.last(), "Success / Folder Deleted");
    EXPECT_TRUE(disk().empty());
    EXPECT_TRUE(rows().empty());
}

TEST_F(SessionsFolderActionsTest, AFailedDeleteShowsNoSuccess)
{
    const SessionRef take = addRecording("take.m4a");
    open(top());
    // Removes are set to fail with EACCES, so the delete confirmed below must leave the row, its
    // live object and the banners untouched.
    FileSystem::failForTesting(FileSystem::Operation::remove, EACCES);
    list->showDeleteAlert(take);
    settle();
    EXPECT_EQ(alert()->titleLabel()->text(), "Delete Session?");
    // The message is the session's name without its extension: "take.m4a" shows as "take".
    EXPECT_EQ(alert()->messageLabel()->text(), "take");
    press("Delete");
    EXPECT_TRUE(banners.isEmpty());
    EXPECT_EQ(list->tableView()->numberOfRows(0), 1);
    EXPECT_FALSE(take->isInvalidated());
}

TEST_F(SessionsFolderActionsTest, DeleteAllEmptiesTheFolderShownOfItsRecordingsWithoutABanner)
{
    const SessionRef etudes = addFolder("Etudes");
    addRecording("a.m4a", "Etudes");
    addRecording("b.m4a", "Etudes");
    addFolder("Scales", "Etudes");
    open(etudes);
    list->showDeleteAllAlert(etudes);
    settle();
    EXPECT_EQ(alert()->titleLabel()->text(), "Delete All Sessions in Folder?");
    EXPECT_EQ(alert()->messageLabel()->text(), "Etudes");
    press("Delete");
    // Only the subfolder Scales is left in the list. The two recordings leave the disk, while both
    // folders stay.
    EXPECT_EQ(list->contents().rowCount(), 1);
    EXPECT_EQ(disk(), (std::set<QString> { "Etudes/", "Etudes/Scales/" }));
    EXPECT_TRUE(banners.isEmpty());
}

TEST_F(SessionsFolderActionsTest, ANewFolderIsListedAndItsListOpensHalfASecondLater)
{
    open(top());
    // The row is stored and listed at once, before any clock time passes.
    list->createFolder("Etudes", list->currentSession());
    EXPECT_EQ(rows(), (std::set<QString> { "|Etudes" }));
    EXPECT_EQ(list->tableView()->numberOfRows(0), 1);
    // At 499 ms the folder's list has not opened. The next millisecond reaches the 500 ms delay,
    // and after settling the list has been pushed.
    clock.advance(499ms);
    EXPECT_EQ(navigation->viewControllers().size(), 1);
    clock.advance(1ms);
    settle();
    ASSERT_EQ(navigation->viewControllers().size(), 2);
    auto* inner = qobject_cast<SessionsViewController*>(navigation->topViewController());
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->currentSession()->filename(), QString("Etudes"));
    EXPECT_TRUE(store_->session(inner->currentSession()->id)) << "the stored row";
}

// A name the disk refuses closes nothing without a word: the alert gives the system's own
// reason, "Ok" brings the prompt back with the typed name, and nothing is renamed.
TEST_F(SessionsFolderActionsTest, ARenameTheDiskRefusesSaysWhyAndKeepsTheTypedName)
{
    const SessionRef take = addRecording("take.m4a");
    const SessionRef etudes = addFolder("Etudes");
    open(top());
    struct Case {
        const char* what;
        SessionRef row;
        QString typed;
        int planted; // a failure planted in the move, or 0
        QString title;
        QString message;
    };
    // 300 characters is over what the file system accepts for a single name, so the disk itself
    // refuses the rename with "File name too long".
    const QString tooLong(300, 'x');
    const Case cases[] = {
        { "a recording's name too long", take, tooLong, 0, "Unable to Rename Session", "File name too long" },
        { "a folder's name too long", etudes, tooLong, 0, "Unable to Rename Folder", "File name too long" },
        { "a folder that cannot be written", take, "Scales", EACCES, "Unable to Rename Session",
            FileSystem::errorDescription(EACCES) },
    };
    // Taken once before all cases, because each refusal must leave the rows and the disk exactly
    // as they were.
    const auto before = rows();
    const auto beforeDisk = disk();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared each time, so a failure planted for one case does not carry into the next.
        FileSystem::clearFailuresForTesting();
        if (c.planted)
            FileSystem::failForTesting(FileSystem::Operation::move, c.planted);
        renameThroughAlert(c.row, c.typed);
        ASSERT_NE(alert(), nullptr);
        EXPECT_EQ(alert()->titleLabel()->text(), c.title);
        EXPECT_EQ(alert()->messageLabel()->text(), c.message);
        press("Ok");
        ASSERT_NE(alert(), nullptr);
        EXPECT_EQ(alert()->titleLabel()->text(), "Rename");
        EXPECT_EQ(alert()->textFields().first()->text(), c.typed);
        press("Cancel");
        EXPECT_EQ(rows(), before);
        EXPECT_EQ(disk(), beforeDisk);
        EXPECT_TRUE(banners.isEmpty());
    }
}

// Another instance holds the recordings: every change the list offers is refused in
// words (why, as the recorder says it, under what was not done), and nothing on disk or
// in the rows changes. A rename's "Ok" brings the prompt back with the typed name.
TEST_F(SessionsFolderActionsTest, ChangesRefusedBecauseAnotherInstanceHoldsTheRecordingsAreTold)
{
    const SessionRef etudes = addFolder("Etudes");
    const SessionRef take = addRecording("take.m4a", "Etudes");
    addRecording("other.m4a", "Etudes");
    open(etudes);
    // These snapshots are taken before the lock is held, and every refused change must leave both
    // as they were.
    const std::set<QString> diskBefore = disk();
    const std::set<QString> rowsBefore = rows();
    HeldElsewhere held;
    // ASSERT_NO_FATAL_FAILURE stops the test if holdElsewhere failed, since its own ASSERTs only
    // return from it.
    ASSERT_NO_FATAL_FAILURE(holdElsewhere(held));
    const QString why = held.why;

    // Each case pairs the expected alert title with an action covering one change the list offers:
    // rename, move, delete a row, a folder or all of them, and create.
    const struct {
        const char* title;
        std::function<void()> act;
    } cases[] = {
        { "Unable to Rename Session", [&] { renameThroughAlert(take, "Warm up"); } },
        { "Unable to Move Session", [&] { list->moveSession(take, top()); } },
        { "Unable to Delete Session", [&] { list->deleteSession(take); } },
        { "Unable to Delete Folder", [&] { list->deleteSession(etudes); } },
        { "Unable to Delete Sessions", [&] { list->deleteAllSessions(etudes); } },
        { "Unable to Create Folder", [&] { list->createFolder("Scales", etudes); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        banners.clear();
        c.act();
        settle();
        ASSERT_NE(alert(), nullptr) << "refused without a word";
        EXPECT_EQ(alert()->titleLabel()->text(), c.title);
        // The message must begin with the reason built in holdElsewhere, and the whole message is
        // printed if it does not.
        EXPECT_TRUE(alert()->alert().message.startsWith(why)) << alert()->alert().message.toStdString();
        EXPECT_TRUE(banners.isEmpty());
        press("Ok");
        settle();
        // Only the rename case has a prompt that comes back after Ok.
        if (alert()) {
            EXPECT_EQ(alert()->titleLabel()->text(), "Rename");
            EXPECT_EQ(alert()->textFields().first()->text(), "Warm up");
            press("Cancel");
            settle();
        }
        // No alert may be left over the list for the next case.
        EXPECT_EQ(alert(), nullptr);
        EXPECT_EQ(disk(), diskBefore);
        EXPECT_EQ(rows(), rowsBefore);
    }
}

// The same refusal through the New Folder card: the card goes, and the refusal shows on the
// list once it has (it cannot show while the card is there), told once.
TEST_F(SessionsFolderActionsTest, ANewFolderRefusedBecauseAnotherInstanceHoldsTheRecordingsIsToldOnceTheCardIsGone)
{
    const SessionRef etudes = addFolder("Etudes");
    open(etudes);
    const std::set<QString> diskBefore = disk();
    const std::set<QString> rowsBefore = rows();
    HeldElsewhere held;
    ASSERT_NO_FATAL_FAILURE(holdElsewhere(held));

    // The card is a navigation controller presented over the list, with the form at the top of its
    // stack.
    list->createFolderAction();
    settle();
    auto* card = qobject_cast<NavigationController*>(list->presentedViewController());
    ASSERT_NE(card, nullptr);
    auto* form = qobject_cast<SessionsCreateFolderViewController*>(card->topViewController());
    ASSERT_NE(form, nullptr);
    form->form()->rowBy<TextRow>("Folder Name")->setValue(QString("Scales"));
    form->saveAction();
    settle();

    // The refusal is the alert presented over the list, so the card has already been dismissed
    // when it shows.
    ASSERT_NE(alert(), nullptr) << "refused without a word";
    EXPECT_EQ(alert()->titleLabel()->text(), "Unable to Create Folder");
    EXPECT_TRUE(alert()->alert().message.startsWith(held.why)) << alert()->alert().message.toStdString();
    press("Ok");
    settle();
    // After Ok, nothing is presented over the list: the card does not come back.
    EXPECT_EQ(list->presentedViewController(), nullptr);
    EXPECT_EQ(disk(), diskBefore);
    EXPECT_EQ(rows(), rowsBefore);
}
