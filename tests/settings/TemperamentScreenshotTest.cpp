// The temperament list and editor for a person to look at, in both themes: the list with
// custom temperaments and a revealed swipe, and the editor new, on an existing file, with
// a refused empty name and with the "+/-" bar. PNGs under the build folder's
// tests/output/settings.
#include "TunerSettingsFixture.h"
#include "platform/gui/DecimalRow.h"
#include "platform/gui/TextRow.h"
#include "settings/SettingsTunerAddTemperament.h"
#include "settings/TemperamentFiles.h"
#include "settings/TemperamentSelectorViewController.h"
#include "support/ScreenshotPath.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

} // namespace

// For each theme, this walks from the list to the editor and saves a PNG at each stage: the list,
// a revealed swipe, a new editor, a refused save, an existing file, and the "+/-" bar.
TEST_F(TunerSettingsTest, ScreenshotsOfTheTemperamentListAndEditor)
{
    // The written file's name is kept so that the stored choice matches that file in all four
    // fields, which puts the check mark on the "Bright E" row.
    const TemperamentFileWrite mine = writeTemperamentFile("Bright E", { 0, 0, 0, 0, -13.7, 0, 0, 0, 0, 0, 0, 0 });
    writeTemperamentFile("Vallotti", { -6, -4, -2, -8, 2, -8, -2, -4, -6, 0, -10, 0 });
    // The list is shown in the first theme and then in the inverted one; themeName() supplies the
    // suffix for each PNG's name.
    for (bool invert : { false, true }) {
        VeltoroThemeManager().setup(invert, 844);
        const QString theme = VeltoroThemeManager::themeName(invert);
        Settings::shared().temperament.setValue(
            Temperament("Bright E", mine.fileName, true, { 0, 0, 0, 0, -13.7, 0, 0, 0, 0, 0, 0, 0 }));
        openForm();
        navigation->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(navigation.get()));
        auto* list = dynamic_cast<TemperamentSelectorViewController*>(
            open(row<PushRow<Temperament>>("Alternate Temperament")));
        ASSERT_NE(list, nullptr);
        // The short waits let pending events and paints run before each grab.
        QTest::qWait(20);
        ASSERT_TRUE(navigation->grab().save(screenshotPath("settings", "temperament-list-" + theme)));

        // Row {0, 0} is the first row of the Custom section, which comes first whenever custom
        // files exist.
        list->tableView()->showSwipeActions({ 0, 0 });
        QTest::qWait(20);
        ASSERT_TRUE(navigation->grab().save(screenshotPath("settings", "temperament-list-swiped-" + theme)));
        // The swipe is hidden before "Add" so the editor shots start from a plain list.
        list->tableView()->hideSwipeActions();

        list->addButton()->click();
        settle();
        auto* editor = dynamic_cast<SettingsTunerAddTemperament*>(navigation->topViewController());
        ASSERT_NE(editor, nullptr);
        QTest::qWait(20);
        ASSERT_TRUE(navigation->grab().save(screenshotPath("settings", "temperament-editor-new-" + theme)));
        // Nothing has been typed into the new editor, so this save hits the empty name and the
        // editor stays on screen for the "invalid" shot.
        editor->saveButton()->click();
        QTest::qWait(20);
        ASSERT_TRUE(navigation->grab().save(screenshotPath("settings", "temperament-editor-invalid-" + theme)));
        // The refused editor is popped without animation, back to the list for the Edit action.
        navigation->popViewController(false);
        settle();

        list->tableView()->showSwipeActions({ 0, 0 });
        for (QPushButton* button : list->tableView()->swipeActionButtons())
            if (button->text() == "Edit")
                button->click();
        settle();
        editor = dynamic_cast<SettingsTunerAddTemperament*>(navigation->topViewController());
        ASSERT_NE(editor, nullptr);
        QTest::qWait(20);
        ASSERT_TRUE(navigation->grab().save(screenshotPath("settings", "temperament-editor-edited-" + theme)));
        // The fifth offset's field gets focus and typed text before the minus button is clicked.
        // The bar must be visible before its shot is saved.
        QLineEdit* e = editor->offsetRows()[4]->cell()->textField();
        e->setFocus();
        QTest::keyClicks(e, "13.7");
        editor->minusButton()->click();
        QTest::qWait(20);
        ASSERT_TRUE(editor->accessoryBar()->isVisible());
        ASSERT_TRUE(navigation->grab().save(screenshotPath("settings", "temperament-editor-accessory-" + theme)));
        // Dropping the navigation screen lets the next theme open a fresh form.
        navigation.reset();
    }
}
