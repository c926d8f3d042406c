// The folder picker: which folders it offers in each mode, its row texts and look,
// and how a choice or close is reported.
#include "sessions/SessionsSelectFolderViewController.h"

#include "FolderOperationsFixture.h"
#include "sessions/SessionsSelectFolderCell.h"

#include <QLabel>
#include <QToolButton>

namespace {

// Logs each delegate call as text with its file paths. At every call it also records whether the
// picker, or the navigation controller holding it, was already being dismissed.
class Recorder : public QObject, public SessionsSelectFolderViewControllerDelegate {
public:
    void didSelectFolder(const SessionRef& folder) override
    {
        calls << "select " + folder->filePath();
        check();
    }
    void moveSession(const SessionRef& session, const SessionRef& folder) override
    {
        calls << "move " + session->filePath() + " to " + folder->filePath();
        check();
    }
    void check()
    {
        // Once the picker has been destroyed, the QPointer is null and the call adds no entry to
        // pickerWasGoing.
        if (picker)
            pickerWasGoing.push_back(picker->isBeingDismissed() || (navigation && navigation->isBeingDismissed()));
    }
    QStringList calls;
    QPointer<ViewController> picker;
    QPointer<ViewController> navigation;
    std::vector<bool> pickerWasGoing;
};

class SessionsSelectFolderTest : public FolderOperationsTest {
protected:
    // Opens the top folder in the fixture's list and presents the picker over it. The picker is
    // then taken from the navigation controller that present wraps it in. The recorder gets both,
    // so it can tell at each callback whether a dismissal is under way.
    SessionsSelectFolderViewController& showPicker(SessionsSelectFolderType type, SessionRef current)
    {
        open(top());
        SessionsSelectFolderViewController::present(list, type, std::move(current), &recorder);
        settle();
        auto* nav = qobject_cast<NavigationController*>(list->presentedViewController());
        EXPECT_NE(nav, nullptr);
        picker = qobject_cast<SessionsSelectFolderViewController*>(nav->topViewController());
        recorder.picker = picker;
        recorder.navigation = nav;
        return *picker;
    }
    // Each row as "title — subtitle".
    QStringList shown()
    {
        QStringList result;
        TableView* table = picker->tableView();
        table->layoutIfNeeded();
        for (int row = 0; row < table->numberOfRows(0); ++row) {
            const SessionRef& folder = (*picker->folders())[std::size_t(row)];
            result << SessionsSelectFolderViewController::titleFor(*folder) + " — "
                    + SessionsSelectFolderViewController::subtitleFor(*folder);
        }
        return result;
    }

    Recorder recorder;
    QPointer<SessionsSelectFolderViewController> picker;
};

}

// The top entry is named "Session" and has an id, but the store has no session with that id. The
// title and the analytics page name both belong to select mode.
TEST_F(SessionsSelectFolderTest, AnEmptyLibraryOffersOnlyTheTopFolder)
{
    showPicker(SessionsSelectFolderType::select, top());
    EXPECT_EQ(shown(), QStringList({ "Sessions — Top Folder" }));
    const SessionRef& topEntry = picker->folders()->front();
    EXPECT_EQ(topEntry->name, "Session");
    EXPECT_FALSE(topEntry->id.isEmpty());
    EXPECT_FALSE(store_->session(topEntry->id)) << "never stored";
    EXPECT_EQ(NavigationItem::of(picker)->title(), "Select Folder");
    EXPECT_EQ(analytics->events.back().parameters.value("page_name"), "Session Select Folder");
}

// Moving Scales leaves out Scales itself and Major and Modes below it. The top folder comes first
// and the others follow in title order, each with its parent's name as subtitle.
TEST_F(SessionsSelectFolderTest, MovingAFolderLeavesOutItAndEverythingBelowIt)
{
    addFolder("Etudes");
    const SessionRef scales = addFolder("Scales", "Etudes");
    addFolder("Major", "Etudes/Scales");
    addFolder("Modes", "Etudes/Scales/Major");
    addFolder("Arpeggios", "Etudes");
    addFolder("Scales 2", "Etudes");
    const SessionRef take = addRecording("take.m4a", "Etudes/Scales");
    showPicker(SessionsSelectFolderType::move, scales);
    EXPECT_EQ(shown(),
        QStringList({ "Sessions — Top Folder", "Arpeggios — Etudes", "Etudes — Sessions", "Scales 2 — Etudes" }));
    EXPECT_EQ(NavigationItem::of(picker)->title(), "Move To");
    EXPECT_EQ(analytics->events.back().parameters.value("page_name"), "Session Move Folder");

    // The fixture's window is released before a second picker is presented.
    window.reset();
    // A recording is not a folder, so nothing is excluded: the six folders plus the top entry give
    // seven rows, and Scales is among them.
    showPicker(SessionsSelectFolderType::move, take);
    EXPECT_TRUE(shown().contains("Scales — Etudes")) << "a recording's own folder is offered";
    EXPECT_EQ(shown().size(), 7);
}

// Two folders named Bach are told apart by their subtitles, "Sessions" for the top level and
// "Cello" for the other. "v1.2" keeps its dot, so no part after the dot is cut off as an
// extension.
TEST_F(SessionsSelectFolderTest, FoldersOfTheSameNameAreToldApartByTheirParents)
{
    addFolder("Bach");
    addFolder("Cello");
    addFolder("Bach", "Cello");
    addFolder("v1.2");
    showPicker(SessionsSelectFolderType::select, top());
    EXPECT_EQ(shown(),
        QStringList(
            { "Sessions — Top Folder", "Bach — Sessions", "Bach — Cello", "Cello — Sessions", "v1.2 — Sessions" }));
}

// Row 1 is the first real folder, because row 0 is always the top entry. The label colours and the
// table background are checked under both themes, to show they follow the theme that is loaded.
TEST_F(SessionsSelectFolderTest, RowsAre64HighWithTheThemedTitleSubtitleAndIcon)
{
    addFolder("Etudes");
    showPicker(SessionsSelectFolderType::select, top());
    TableView* table = picker->tableView();
    table->layoutIfNeeded();
    EXPECT_EQ(table->rectForRow({ 0, 1 }).height(), 64);
    auto* cell = qobject_cast<SessionsSelectFolderCell*>(table->cellForRow({ 0, 1 }));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->textLabel()->text(), "Etudes");
    EXPECT_EQ(cell->textLabel()->font().pixelSize(), 17);
    EXPECT_TRUE(cell->textLabel()->font().bold());
    EXPECT_EQ(cell->detailTextLabel()->font().pixelSize(), 12);
    EXPECT_FALSE(cell->detailTextLabel()->font().bold());
    EXPECT_FALSE(cell->iconView()->pixmap().isNull());
    for (const char* theme : { "OriginalLight", "OriginalDark" }) {
        ASSERT_TRUE(ThemeManager::shared().loadTheme(theme));
        EXPECT_EQ(cell->textLabel()->palette().color(QPalette::WindowText), themeColor("Global.textColor"));
        EXPECT_EQ(cell->detailTextLabel()->palette().color(QPalette::WindowText), themeColor("Global.textColor"));
        EXPECT_EQ(table->palette().color(QPalette::Window), themeColor("Global.backgroundColor"));
    }
}

// The first choice starts the dismissal, so the second choice is ignored. The recorder also sees
// that the dismissal was already going when it was called. In move mode, row 0 moves the folder to
// Paths::sessions(). Closing reports nothing and still removes the picker.
TEST_F(SessionsSelectFolderTest, AChoiceReportsOnceAfterTheDismissalHasStartedAndCloseReportsNothing)
{
    const SessionRef etudes = addFolder("Etudes");
    showPicker(SessionsSelectFolderType::select, top());
    picker->didSelectRow(picker->tableView(), { 0, 1 });
    picker->didSelectRow(picker->tableView(), { 0, 0 });
    EXPECT_EQ(recorder.calls, QStringList({ "select " + etudes->filePath() }));
    EXPECT_EQ(recorder.pickerWasGoing, std::vector<bool>({ true }));
    settle();
    EXPECT_EQ(list->presentedViewController(), nullptr);

    showPicker(SessionsSelectFolderType::move, etudes);
    picker->didSelectRow(picker->tableView(), { 0, 0 });
    EXPECT_EQ(recorder.calls.last(), "move " + etudes->filePath() + " to " + Paths::sessions());

    recorder.calls.clear();
    showPicker(SessionsSelectFolderType::select, top());
    ASSERT_NE(picker->closeButton(), nullptr);
    picker->closeButton()->click();
    settle();
    EXPECT_TRUE(recorder.calls.isEmpty());
    EXPECT_EQ(list->presentedViewController(), nullptr);
}
