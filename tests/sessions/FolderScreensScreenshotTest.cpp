// Renders the folder screens in both themes for a person to look at: the picker in
// both modes, the new-folder form with an invalid name and the rename alert.
#include "FolderOperationsFixture.h"
#include "platform/gui/TextRow.h"
#include "sessions/SessionsCreateFolderViewController.h"
#include "sessions/SessionsSelectFolderViewController.h"
#include "support/ScreenshotPath.h"

#include <QLineEdit>
#include <QTest>

namespace {

// Adds a helper that saves the whole window under the name screenshotPath gives.
class FolderScreensScreenshotTest : public FolderOperationsTest {
protected:
    void shoot(const QString& name)
    {
        // The virtual clock finishes animations; the short real wait lets work it does not drive
        // finish before the grab.
        settle();
        QTest::qWait(50);
        const QImage image = window->grab().toImage();
        EXPECT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(screenshotPath("sessions", name)));
    }
};

}

// Each theme gets four shots, each on a newly opened list.
TEST_F(FolderScreensScreenshotTest, PickerFormAndRenameAlertInBothThemes)
{
    addFolder("Etudes");
    const SessionRef scales = addFolder("Scales", "Etudes");
    addFolder("Arpeggios", "Etudes");
    addFolder("Bach");
    // Two folders named "Bach", at the top and inside "Etudes".
    addFolder("Bach", "Etudes");
    addRecording("Long tones.m4a");
    for (const char* theme : { "OriginalLight", "OriginalDark" }) {
        ASSERT_TRUE(ThemeManager::shared().loadTheme(theme));
        const QString suffix = QString("-") + theme;

        open(top());
        SessionsSelectFolderViewController::present(list, SessionsSelectFolderType::select, top(), nullptr);
        shoot("folder-picker-select" + suffix);

        open(top());
        SessionsSelectFolderViewController::present(list, SessionsSelectFolderType::move, scales, nullptr);
        shoot("folder-picker-move" + suffix);

        open(top());
        settle();
        // Renames the first row of the first section.
        list->showRenameAlert(list->contents().sectionItems()[0][0]);
        shoot("rename-alert" + suffix);

        open(top());
        SessionsCreateFolderViewController::present(list, top(), list);
        settle();
        auto* nav = qobject_cast<NavigationController*>(list->presentedViewController());
        ASSERT_NE(nav, nullptr);
        auto* form = qobject_cast<SessionsCreateFolderViewController*>(nav->topViewController());
        ASSERT_NE(form, nullptr);
        // The required rule fails on an emptied name.
        form->form()->rowBy<TextRow>(SessionsCreateFolderViewController::folderNameTag)->setValue(QString());
        form->saveAction();
        shoot("new-folder-form-invalid" + suffix);
    }
}
