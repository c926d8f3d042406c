// The temperament list the tuner form opens: its sections and check mark, "Add", and the
// Delete, Edit and Share actions of the musician's own temperaments, by a drag to the left
// or a right click.
#include "settings/TemperamentSelectorViewController.h"

#include "TunerSettingsFixture.h"
#include "platform/ErrorReporter.h"
#include "platform/LibraryLock.h"
#include "platform/RecordingsAccess.h"
#include "platform/gui/AlertController.h"
#include "platform/gui/DecimalRow.h"
#include "platform/gui/TextRow.h"
#include "platform/gui/ThemeManager.h"
#include "settings/SettingsTunerAddTemperament.h"
#include "settings/TemperamentFiles.h"
#include "support/FakeXdgEmail.h"
#include "support/RecordingAlertPresenter.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>

namespace {

// The twelve offsets are used for every custom file these tests write, whatever its name.
const QList<double> vallottiOffsets { -6, -4, -2, -8, 2, -8, -2, -4, -6, 0, -10, 0 };

// Adds list helpers and collects every error report's description in reports, so a test can count
// failures it expects.
class TemperamentSelectorTest : public TunerSettingsTest {
protected:
    void SetUp() override
    {
        TunerSettingsTest::SetUp();
        // Only the description is kept; the listener ignores its first argument.
        ErrorReporter::setListener([this](const QString&, const QString& description) { reports << description; });
    }
    void TearDown() override
    {
        // The listener captures this, so it is removed before the fixture goes away.
        ErrorReporter::setListener(nullptr);
        TunerSettingsTest::TearDown();
    }

    // A custom temperament file, as the folder lists it.
    static Temperament custom(const QString& name, const QList<double>& offsets)
    {
        // EXPECT rather than ASSERT, so the temperament is returned even when the write failed.
        const TemperamentFileWrite written = writeTemperamentFile(name, offsets);
        EXPECT_TRUE(written.succeeded());
        // The true flag makes it custom. Name, file name, flag and offsets are all compared when
        // the list decides which row to check.
        return Temperament(name, written.fileName, true, offsets);
    }

    // The tuner form, then its temperament list.
    TemperamentSelectorViewController* openList()
    {
        openForm();
        auto* list = dynamic_cast<TemperamentSelectorViewController*>(
            open(row<PushRow<Temperament>>("Alternate Temperament")));
        EXPECT_NE(list, nullptr);
        // The list's transitions are run on the fixture's clock, so settle() can finish them; a
        // failed cast skips this and returns nullptr.
        if (list)
            list->setTransitionScheduler(clock);
        return list;
    }

    static QStringList headers(FormViewController& list)
    {
        QStringList found;
        for (FormSection* section : list.form()->sections())
            found << section->headerTitle();
        return found;
    }
    static QStringList titles(FormSection* section)
    {
        QStringList found;
        for (FormRow* row : section->rows())
            found << row->title();
        return found;
    }
    // Each checked option is written as its section index, a colon and its title, as in
    // "0:Vallotti".
    static QStringList checked(TemperamentSelectorViewController& list)
    {
        QStringList found;
        for (auto* option : list.optionRows())
            if (option->isChecked())
                found << QString::number(list.form()->sections().indexOf(option->section())) + ":" + option->title();
        return found;
    }
    // The place of the first row titled so in the section headed so.
    static TableIndexPath place(TemperamentSelectorViewController& list, const QString& header, const QString& title)
    {
        const QList<FormSection*> sections = list.form()->sections();
        for (int s = 0; s < sections.size(); ++s) {
            if (sections[s]->headerTitle() != header)
                continue;
            const QList<FormRow*> rows = sections[s]->rows();
            for (int r = 0; r < rows.size(); ++r)
                if (rows[r]->title() == title)
                    return { s, r };
        }
        ADD_FAILURE() << "no row " << title.toStdString() << " under " << header.toStdString();
        return { 0, 0 };
    }

    // Drags the row to the left with the mouse, as one finger would.
    static void dragLeft(TemperamentSelectorViewController& list, const TableIndexPath& indexPath)
    {
        // The row is scrolled into view and laid out before rectForRow() is read. Its rectangle is
        // in content coordinates, so it is shifted by the content offset into the viewport.
        TableView* table = list.tableView();
        table->scrollToRow(indexPath);
        table->layoutIfNeeded();
        const QPoint from = table->rectForRow(indexPath).translated(0, -table->contentOffset()).center().toPoint();
        const QPoint to = from - QPoint(200, 0);
        // Events go to the cell widget under the point, or to the viewport when there is none.
        QWidget* target = table->viewport()->childAt(from);
        if (!target)
            target = table->viewport();
        QTest::mousePress(target, Qt::LeftButton, {}, target->mapFrom(table->viewport(), from));
        // Ten moves of 20 px each, all with the left button held. Step 5, for example, is at from
        // − (100, 0).
        for (int step = 1; step <= 10; ++step) {
            const QPoint at = from + (to - from) * step / 10;
            QMouseEvent move(QEvent::MouseMove, QPointF(target->mapFrom(table->viewport(), at)),
                QPointF(table->viewport()->mapToGlobal(at)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &move);
        }
        QTest::mouseRelease(target, Qt::LeftButton, {}, target->mapFrom(table->viewport(), to));
    }
    static QStringList swipeTitles(TemperamentSelectorViewController& list)
    {
        QStringList found;
        for (QPushButton* button : list.tableView()->swipeActionButtons())
            found << button->text();
        return found;
    }
    // Right-clicks the row; the menu it opened, if any.
    static QMenu* rightClick(TemperamentSelectorViewController& list, const TableIndexPath& indexPath)
    {
        // The point is found as in dragLeft(). contextMenu() is then asked, and it is nullptr when
        // the row opened no menu.
        TableView* table = list.tableView();
        table->scrollToRow(indexPath);
        table->layoutIfNeeded();
        const QPoint at = table->rectForRow(indexPath).translated(0, -table->contentOffset()).center().toPoint();
        QWidget* target = table->viewport()->childAt(at);
        if (!target)
            target = table->viewport();
        QContextMenuEvent event(
            QContextMenuEvent::Mouse, target->mapFrom(table->viewport(), at), table->viewport()->mapToGlobal(at));
        QApplication::sendEvent(target, &event);
        return list.contextMenu();
    }
    static QStringList menuTitles(QMenu* menu)
    {
        QStringList found;
        for (QAction* action : menu->actions())
            found << action->text();
        return found;
    }
    // Chooses a swipe action of the row.
    void swipeAction(TemperamentSelectorViewController& list, const TableIndexPath& indexPath, const QString& title)
    {
        // The buttons are revealed directly rather than dragged open. settle() lets the pushed
        // editor or the alert finish appearing.
        list.tableView()->showSwipeActions(indexPath);
        for (QPushButton* button : list.tableView()->swipeActionButtons()) {
            if (button->text() == title) {
                button->click();
                settle();
                return;
            }
        }
        ADD_FAILURE() << "no action " << title.toStdString();
    }
    // nullptr while no delete alert is shown.
    AlertController* alert(TemperamentSelectorViewController& list)
    {
        return qobject_cast<AlertController*>(list.deleteAlert());
    }
    void answer(TemperamentSelectorViewController& list, const QString& title)
    {
        AlertController* shown = alert(list);
        // The ASSERT returns only from this helper, and the calling test goes on.
        ASSERT_NE(shown, nullptr);
        for (QPushButton* button : shown->actionButtons()) {
            if (button->text() == title) {
                button->click();
                settle();
                return;
            }
        }
        ADD_FAILURE() << "no button " << title.toStdString();
    }

    QStringList reports;
};

} // namespace

// Without custom files there are exactly five built-in sections and "Equal Temperament" is
// checked. "Add" is the only right bar item.
TEST_F(TemperamentSelectorTest, BuiltInGroupsFollowTheCustomSectionAndTheCheckMarkNeedsAllFourFields)
{
    TemperamentSelectorViewController* list = openList();
    ASSERT_NE(list, nullptr);
    const QStringList builtInHeaders
        = { "Equal Temperament", "Pythagorean/Just/Perfect", "Meantone", "Well Tempered", "French" };
    EXPECT_EQ(headers(*list), builtInHeaders) << "no custom files, no Custom section";
    EXPECT_EQ(checked(*list), QStringList { "0:Equal Temperament" });
    EXPECT_EQ(titles(list->form()->sections()[1]),
        QStringList({ "Pythagorean", "Just / Pure", "Pythagorean Just", "Perfect 5ths" }));
    EXPECT_EQ(NavigationItem::of(list)->rightBarItems(), QList<QWidget*> { list->addButton() });
    EXPECT_EQ(list->addButton()->text(), "Add");
    // The list is popped so that it can be reopened after the stored choice changes.
    navigation->popViewController(false);
    settle();

    // A custom temperament named like a built-in one, chosen: only its own row is checked.
    const Temperament mine = custom("Vallotti", vallottiOffsets);
    Settings::shared().temperament.setValue(mine);
    list = openList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(headers(*list), QStringList { "Custom" } + builtInHeaders);
    EXPECT_EQ(titles(list->form()->sections()[0]), QStringList { "Vallotti" });
    EXPECT_EQ(checked(*list), QStringList { "0:Vallotti" });
    EXPECT_TRUE(titles(list->form()->sections()[4]).contains("Vallotti"));
    // A custom temperament's section key is empty and maps to "Custom". A built-in key loses its
    // "3 - " prefix in the header.
    EXPECT_EQ(temperamentSectionKey(mine), "");
    EXPECT_EQ(temperamentSectionHeader(""), "Custom");
    EXPECT_EQ(temperamentSectionHeader("3 - Well Tempered"), "Well Tempered");
}

// Built-in rows are not editable, so a drag reveals nothing and a right click opens no menu; both
// are tried on two built-in sections.
TEST_F(TemperamentSelectorTest, OnlyCustomRowsOfferTheirActionsByDragOrMenu)
{
    custom("Mine", vallottiOffsets);
    TemperamentSelectorViewController* list = openList();
    ASSERT_NE(list, nullptr);
    // Cleared so that only events from offering the actions could show up.
    analytics->clear();

    for (const auto& [header, title] : { std::pair<QString, QString>("Equal Temperament", "Equal Temperament"),
             std::pair<QString, QString>("Well Tempered", "Vallotti") }) {
        SCOPED_TRACE(title.toStdString());
        const TableIndexPath builtIn = place(*list, header, title);
        EXPECT_FALSE(list->canEditRow(builtIn));
        dragLeft(*list, builtIn);
        EXPECT_EQ(list->tableView()->swipedRow(), std::nullopt);
        EXPECT_EQ(rightClick(*list, builtIn), nullptr);
    }

    const TableIndexPath mine = place(*list, "Custom", "Mine");
    dragLeft(*list, mine);
    ASSERT_EQ(list->tableView()->swipedRow(), mine);
    // Left to right: the outermost, Delete, at the right edge.
    EXPECT_EQ(swipeTitles(*list), QStringList({ "Share", "Edit", "Delete" }));
    const QList<QPushButton*> buttons = list->tableView()->swipeActionButtons();
    const QColor tint = *ThemeManager::shared().color("Global.tintColor");
    EXPECT_TRUE(buttons[0]->styleSheet().contains(tint.name())) << buttons[0]->styleSheet().toStdString();
    EXPECT_TRUE(buttons[1]->styleSheet().contains(QColor(0xAA, 0xAA, 0xAA).name()));
    EXPECT_TRUE(buttons[2]->styleSheet().contains(QColor(0xFF, 0x3B, 0x30).name()));
    list->tableView()->hideSwipeActions();

    QMenu* menu = rightClick(*list, mine);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menuTitles(menu), QStringList({ "Delete", "Edit", "Share" }));
    menu->close();
    EXPECT_TRUE(analytics->events.empty()) << "offering actions logs nothing";
}

// "Add" opens an editor with no file name, logging only the editor's page view.
TEST_F(TemperamentSelectorTest, AddOpensTheEditorAndASaveListsTheNewTemperamentUnderCustom)
{
    TemperamentSelectorViewController* list = openList();
    ASSERT_NE(list, nullptr);
    analytics->clear();
    list->addButton()->click();
    settle();
    auto* editor = dynamic_cast<SettingsTunerAddTemperament*>(navigation->topViewController());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->fileName, std::nullopt);
    EXPECT_EQ(eventNames(), QStringList { "page_viewed:Add Temperament" }) << "Add itself logs nothing";

    editor->nameRow()->setValue(QString("Werckmeister mine"));
    editor->offsetRows()[4]->setValue(-13.7);
    editor->saveButton()->click();
    settle();
    // The save pops back to the list, which now starts with the Custom section.
    ASSERT_EQ(navigation->topViewController(), list);
    EXPECT_EQ(headers(*list).value(0), "Custom");
    EXPECT_EQ(titles(list->form()->sections()[0]), QStringList { "Werckmeister mine" });
    // The new Custom section moves "Equal Temperament" to index 1, and it stays checked.
    EXPECT_EQ(checked(*list), QStringList { "1:Equal Temperament" }) << "the row's value is still checked";

    // Choosing it stores the whole temperament, as the folder holds it.
    list->optionRows().first()->didSelect();
    settle();
    EXPECT_EQ(Settings::shared().temperament.value().name(), "Werckmeister mine");
    EXPECT_TRUE(Settings::shared().temperament.value().custom());
    EXPECT_EQ(Settings::shared().temperament.value().offsets().value(4), -13.7);
}

// Delete shows a two-button alert, destructive first and cancel second. Cancel changes nothing and
// logs nothing.
TEST_F(TemperamentSelectorTest, DeleteAsksFirstAndTheStoredChoiceOutlivesTheFile)
{
    const Temperament mine = custom("Mine", vallottiOffsets);
    const Temperament other = custom("Other", vallottiOffsets);
    Settings::shared().temperament.setValue(mine);
    TemperamentSelectorViewController* list = openList();
    ASSERT_NE(list, nullptr);
    analytics->clear();
    const QStringList before = titles(list->form()->sections()[0]);
    ASSERT_EQ(before.size(), 2);

    swipeAction(*list, place(*list, "Custom", "Mine"), "Delete");
    AlertController* asked = alert(*list);
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(asked->alert().title, "Delete Temperament?");
    EXPECT_TRUE(asked->alert().message.isEmpty());
    ASSERT_EQ(asked->alert().actions.size(), 2u);
    EXPECT_EQ(asked->alert().actions[0].style, Alert::ActionStyle::Destructive);
    EXPECT_EQ(asked->alert().actions[1].style, Alert::ActionStyle::Cancel);
    answer(*list, "Cancel");
    EXPECT_EQ(alert(*list), nullptr);
    EXPECT_TRUE(QFileInfo::exists(Paths::customTemperaments() + "/" + mine.filename()));
    EXPECT_EQ(titles(list->form()->sections()[0]), before);
    EXPECT_TRUE(analytics->events.empty());

    swipeAction(*list, place(*list, "Custom", "Mine"), "Delete");
    // Confirming deletes the file, logs one event naming the page and rebuilds the Custom rows.
    // The stored choice is still the deleted temperament.
    answer(*list, "Delete");
    EXPECT_EQ(eventNames(), QStringList { "button_clicked:Delete Temperament" });
    EXPECT_EQ(analytics->events.front().parameters.value("page_name"), "Alternate Temperament");
    EXPECT_FALSE(QFileInfo::exists(Paths::customTemperaments() + "/" + mine.filename()));
    EXPECT_EQ(titles(list->form()->sections()[0]), QStringList { "Other" }) << "rebuilt from the folder";
    EXPECT_EQ(Settings::shared().temperament.value(), mine) << "the tuner keeps the stored copy";
    EXPECT_TRUE(reports.isEmpty());

    // The file went behind the list's back: the delete fails and the row stays.
    ASSERT_TRUE(QFile::remove(Paths::customTemperaments() + "/" + other.filename()));
    analytics->clear();
    swipeAction(*list, place(*list, "Custom", "Other"), "Delete");
    answer(*list, "Delete");
    EXPECT_EQ(titles(list->form()->sections()[0]), QStringList { "Other" });
    EXPECT_EQ(reports.size(), 1);
}

// This instance does not hold the documents folder (another one does): a delete is
// refused in words, the file and its row stay, and once the other one is gone the delete
// goes through.
TEST_F(TemperamentSelectorTest, ADeleteRefusedByTheRecordingsLockIsToldAndKeepsTheRow)
{
    // Two locks on the documents folder: the second one is taken first, so ours reports it as held
    // by another.
    const Temperament mine = custom("Mine", vallottiOffsets);
    const QString file = Paths::customTemperaments() + "/" + mine.filename();
    QString error;
    LibraryLock ours(Paths::documents(), LibraryLock::Kind::recordings);
    auto theirs = std::make_unique<LibraryLock>(Paths::documents(), LibraryLock::Kind::recordings);
    ASSERT_EQ(theirs->take(&error), LibraryLock::Outcome::taken) << error.toStdString();
    ASSERT_EQ(ours.take(&error), LibraryLock::Outcome::heldByAnother);
    RecordingsAccess::setLock(&ours);
    // The guard clears the lock even when an ASSERT ends the test early.
    const auto restore = qScopeGuard([] { RecordingsAccess::setLock(nullptr); });
    // Catches the alerts shown while it lives, so the refusal can be read.
    RecordingAlertPresenter alerts;
    TemperamentSelectorViewController* list = openList();
    ASSERT_NE(list, nullptr);

    swipeAction(*list, place(*list, "Custom", "Mine"), "Delete");
    answer(*list, "Delete");
    ASSERT_EQ(alerts.alerts.size(), 1u);
    EXPECT_EQ(alerts.alerts[0].title, "Temperament Not Deleted");
    EXPECT_TRUE(alerts.alerts[0].message.startsWith(
        "“Mine” could not be deleted: Another Veltoro keeps its recordings in " + Paths::documents()))
        << alerts.alerts[0].message.toStdString();
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(titles(list->form()->sections()[0]), QStringList { "Mine" });

    // Releasing the other lock lets the same delete succeed. No new alert appears, and the Custom
    // section goes with its last row.
    theirs.reset();
    swipeAction(*list, place(*list, "Custom", "Mine"), "Delete");
    answer(*list, "Delete");
    EXPECT_EQ(alerts.alerts.size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_FALSE(headers(*list).contains("Custom"));
}

TEST_F(TemperamentSelectorTest, ShareMailsTheFileWhenThereIsAMailProgram)
{
    const Temperament mine = custom("Mine", vallottiOffsets);
    TemperamentSelectorViewController* list = openList();
    ASSERT_NE(list, nullptr);
    analytics->clear();

    {
        FakeXdgEmail noMailProgram; // not installed: no xdg-email on PATH
        swipeAction(*list, place(*list, "Custom", "Mine"), "Share");
        EXPECT_TRUE(analytics->events.empty());
    }

    FakeXdgEmail xdgEmail;
    xdgEmail.install();
    QMenu* menu = rightClick(*list, place(*list, "Custom", "Mine"));
    ASSERT_NE(menu, nullptr);
    // Share is the third menu action, after Delete and Edit.
    menu->actions().at(2)->trigger();
    // The fake program is called separately, so this waits for its first call.
    const QList<QStringList> calls = xdgEmail.waitForCalls(1);
    ASSERT_EQ(calls.size(), 1);
    const QString path = QFileInfo(Paths::customTemperaments() + "/" + mine.filename()).absoluteFilePath();
    // The absolute file path must follow "--attach" directly.
    EXPECT_EQ(calls.first().mid(calls.first().indexOf("--attach"), 2), QStringList({ "--attach", path }));
    EXPECT_TRUE(calls.first().contains("Veltoro Temperament File"));
    EXPECT_EQ(eventNames(), QStringList { "button_clicked:Share Temperament" });
}

// Editing the stored temperament changes only the file.
TEST_F(TemperamentSelectorTest, EditingTheChosenTemperamentLeavesNoRowChecked)
{
    const Temperament mine = custom("Mine", vallottiOffsets);
    Settings::shared().temperament.setValue(mine);
    TemperamentSelectorViewController* list = openList();
    ASSERT_NE(list, nullptr);
    analytics->clear();

    swipeAction(*list, place(*list, "Custom", "Mine"), "Edit");
    auto* editor = dynamic_cast<SettingsTunerAddTemperament*>(navigation->topViewController());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->fileName, mine.filename());
    EXPECT_EQ(eventNames(), QStringList({ "button_clicked:Edit Temperament", "page_viewed:Add Temperament" }));
    EXPECT_EQ(editor->nameRow()->value(), QString("Mine"));

    editor->offsetRows()[0]->setValue(-5.0);
    editor->saveButton()->click();
    settle();
    ASSERT_EQ(navigation->topViewController(), list);
    EXPECT_EQ(titles(list->form()->sections()[0]), QStringList { "Mine" });
    // The stored copy keeps the old offsets, so it no longer matches any row in all four fields,
    // and no row is checked.
    EXPECT_TRUE(checked(*list).isEmpty()) << "the stored choice keeps the old offsets";
    EXPECT_EQ(Settings::shared().temperament.value(), mine);
}
