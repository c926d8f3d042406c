// One name for a row on every screen that shows it: a folder keeps its whole name, dots
// and all ("v1.2"); a recording is shown without its extension ("Take 1.2.m4a" as
// "Take 1.2"). A folder's rename never adds an extension either.
#include "FolderOperationsFixture.h"
#include "platform/gui/ActionSheet.h"
#include "platform/gui/AlertController.h"
#include "platform/gui/ButtonRow.h"
#include "platform/gui/Form.h"
#include "platform/gui/TableView.h"
#include "sessions/SessionsCreateFolderViewController.h"
#include "sessions/SessionsSelectFolderCell.h"
#include "sessions/SessionsSelectFolderViewController.h"
#include "sessions/SessionsViewControllerCell.h"
#include "sessions/SessionsViewHeader.h"

#include <QLabel>
#include <QLineEdit>

namespace {

class SessionNamesTest : public FolderOperationsTest {
protected:
    // Null when the list presents nothing or presents something other than an alert.
    AlertController* alert() const { return qobject_cast<AlertController*>(list->presentedViewController()); }
    // The names on the rows of the list shown.
    QStringList rowNames() const
    {
        // Laying out first makes the cells current. Only cells visible in the table are read, so
        // hidden cells add no names.
        list->tableView()->layoutIfNeeded();
        QStringList names;
        for (const SessionsViewControllerCell* cell : list->tableView()->findChildren<SessionsViewControllerCell*>())
            if (cell->isVisibleTo(list->tableView()))
                names << cell->nameLabel->text();
        return names;
    }
    // The text of the alert an action raised, then the alert cancelled.
    QString alertText(bool field)
    {
        // A missing alert returns a marker string, so the check fails with a readable value.
        // Cancelling clears the alert before the next screen is tried.
        settle();
        AlertController* shown = alert();
        if (!shown)
            return "<no alert>";
        // With field set it reads the first text field (the rename box); otherwise it reads the
        // message.
        const QString text = field ? shown->textFields().value(0)->text() : shown->messageLabel()->text();
        pressIn(shown, "Cancel");
        return text;
    }
    // The view controller on top of what the list presents in a navigation screen.
    template <typename Screen> Screen* presented() const
    {
        // Null unless the presented controller is a NavigationController whose top is of the
        // requested type.
        auto* nav = qobject_cast<NavigationController*>(list->presentedViewController());
        return nav ? qobject_cast<Screen*>(nav->topViewController()) : nullptr;
    }
};

TEST_F(SessionNamesTest, AFolderShowsItsWholeNameAndARecordingLosesItsExtensionOnEveryScreen)
{
    const SessionRef folder = addFolder("v1.2");
    const SessionRef take = addRecording("Take 1.2.m4a", "v1.2");
    // Opens the list that holds the row.
    auto openParent = [&](const SessionRef& row) { open(row == folder ? top() : folder); };
    struct Screen {
        const char* name;
        bool folderOnly;
        std::function<QString(const SessionRef&)> shown;
    };
    // Each entry opens the list it needs, raises its screen and returns the name shown there;
    // entries marked folderOnly are checked only with the folder.
    const Screen screens[] = {
        { "list row", false,
            [&](const SessionRef& row) {
                openParent(row);
                return rowNames().join(", ");
            } },
        { "rename field", false,
            [&](const SessionRef& row) {
                openParent(row);
                list->showRenameAlert(row);
                return alertText(true);
            } },
        { "delete prompt", false,
            [&](const SessionRef& row) {
                openParent(row);
                list->showDeleteAlert(row);
                return alertText(false);
            } },
        { "list title", true,
            [&](const SessionRef& row) {
                open(row);
                return list->header()->titleLabel->text();
            } },
        { "folder menu", true,
            [&](const SessionRef& row) {
                open(row);
                list->moreAction();
                settle();
                ActionSheet* sheet = list->presentedSheet();
                return sheet ? sheet->title() : QString("<no menu>");
            } },
        { "delete-all prompt", true,
            [&](const SessionRef& row) {
                open(row);
                list->showDeleteAllAlert(row);
                return alertText(false);
            } },
        { "folder picker", true,
            [&](const SessionRef& row) {
                // Opens the move picker for the take and returns the first row under "Sessions"
                // whose title starts with 'v', which is the folder being checked.
                open(top());
                list->showMovePicker(take);
                settle();
                auto* picker = presented<SessionsSelectFolderViewController>();
                if (!picker)
                    return QString("<no picker>");
                picker->tableView()->layoutIfNeeded();
                for (SessionsSelectFolderCell* cell : picker->tableView()->findChildren<SessionsSelectFolderCell*>())
                    if (cell->detailTextLabel()->text() == "Sessions" && cell->textLabel()->text().startsWith('v'))
                        return cell->textLabel()->text();
                // The fallback text names the row, so a missing entry fails with a readable value.
                return QString("<not offered> ") + row->filename().value_or("");
            } },
        { "new folder's location", true,
            [&](const SessionRef& row) {
                open(top());
                // Opens the new-folder form with the row as its location and returns the name
                // shown in its "Folder Location" row.
                SessionsCreateFolderViewController::present(list, row, list);
                settle();
                auto* form = presented<SessionsCreateFolderViewController>();
                if (!form)
                    return QString("<no form>");
                return form->form()->rowBy<ButtonRow>("Folder Location")->cell()->detailTextLabel()->text();
            } },
    };
    // The folder must read "v1.2" on every screen; the take must read "Take 1.2" on the screens
    // that show recordings.
    for (const Screen& screen : screens) {
        SCOPED_TRACE(screen.name);
        EXPECT_EQ(screen.shown(folder), "v1.2");
        if (!screen.folderOnly) {
            EXPECT_EQ(screen.shown(take), "Take 1.2");
        }
    }
}

// Typing the current name is unchanged. Any other name is applied as typed, with no extension
// added, and the folder stays a directory with an empty type.
TEST_F(SessionNamesTest, RenamingAFolderWithADotKeepsNoExtension)
{
    const SessionRef folder = addFolder("v1.2");
    const struct {
        const char* typed;
        SessionOperations::Outcome outcome;
        const char* name;
    } cases[] = {
        { "v1.2", SessionOperations::Outcome::unchanged, "v1.2" },
        { "v2", SessionOperations::Outcome::done, "v2" },
        { "v2.0.1", SessionOperations::Outcome::done, "v2.0.1" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // A fresh SessionOperations over the store is used for each case. The checks read the same
        // folder object afterwards, so a rename must update that object as well as the folder on
        // disk.
        const SessionOperations::Result result = SessionOperations(*store_).rename(folder, QString(c.typed));
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(folder->filename(), QString(c.name));
        EXPECT_TRUE(onDisk(c.name));
        EXPECT_TRUE(folder->isDirectory);
        if (c.outcome == SessionOperations::Outcome::done) {
            EXPECT_EQ(folder->type, "") << "a folder has no type";
        }
    }
}

} // namespace
