// The test form of every row kind and a grouped selector, in both themes, for a person to
// look at.
#include "platform/gui/ButtonRow.h"
#include "platform/gui/CheckRow.h"
#include "platform/gui/DecimalRow.h"
#include "platform/gui/LabelRow.h"
#include "platform/gui/NavigationController.h"
#include "platform/gui/SegmentedRow.h"
#include "platform/gui/SliderRow.h"
#include "platform/gui/SwitchRow.h"
#include "platform/gui/TextRow.h"
#include "support/Eventually.h"
#include "ui/BaseSelectorViewController.h"
#include "ui/VeltoroThemeManager.h"

#include <QDir>
#include <QTest>
#include <gtest/gtest.h>

// For each theme, this builds a three-section form using every row kind and a push row whose
// options fall into two groups. It saves a picture of the form, pushes the selector and saves a
// second picture, named form-<theme>.png and selector-<theme>.png, under the settings output
// folder. Only the building, the waits and the saves are asserted. The pictures themselves are not
// compared.
TEST(SettingsFormScreenshot, EveryRowKindAndAGroupedSelectorInBothThemes)
{
    const QString folder = QStringLiteral(VELTORO_TEST_OUTPUT_DIR) + "/settings";
    // mkpath creates any missing parent folders and leaves an existing folder as it is, so
    // repeated runs overwrite the same files.
    QDir().mkpath(folder);
    for (bool invert : { false, true }) {
        VeltoroThemeManager().setup(invert, 844);
        auto* screen = new SettingsBaseViewController;
        // The navigation controller is a loop local, so each theme pass starts from a new stack
        // with a controller built under that theme.
        NavigationController navigation(screen);
        navigation.resize(390, 844);
        screen->loadViewIfNeeded();
        NavigationItem::of(screen)->setTitle("Test Form");
        // The push row is kept so the selector can be opened after the form picture. It is
        // assigned when the row is appended to the second section.
        PushRow<QString>* push = nullptr;
        auto* form = new Form;
        auto* general = new FormSection("General");
        general->append(new TextRow("name", [](TextRow* row) {
            row->setTitle("Name");
            row->setPlaceholder("Type Folder Name");
        }));
        general->append(new DecimalRow("pitch", [](DecimalRow* row) {
            row->setTitle("Reference A4");
            row->setValue(442.5);
        }));
        general->append(new SwitchRow("flash", [](SwitchRow* row) {
            row->setTitle("Visual Flash");
            row->setValue(true);
        }));
        general->append(new SegmentedRow<QString>("location", [](SegmentedRow<QString>* row) {
            row->setTitle("Flash");
            row->setOptions({ "Full Screen", "Center", "Bottom" });
            row->setValue(QString("Center"));
        }));
        auto* more = new FormSection;
        // The footer title gives this untitled section a real footer. Sections without one
        // collapse theirs to the least normal height.
        more->setFooterTitle("Sliders show no value text in settings.");
        more->append(new SliderRow("volume", [](SliderRow* row) {
            row->setTitle("Volume");
            row->setRange(0, 1);
            row->setValue(0.6);
        }));
        more->append(push = new PushRow<QString>("temperament", [](PushRow<QString>* row) {
            row->setTitle("Temperament");
            row->setOptions({ "Equal", "Werckmeister III", "Kirnberger III", "Just Major" });
            // Only "Equal" maps to "Common", so the selector shows one single-option group and one
            // group of three.
            row->setSectionKeyForValue(
                [](const QString& option) { return option == "Equal" ? QString("Common") : QString("Historical"); });
            row->setValue(QString("Werckmeister III"));
            row->setSelectorProvider([] { return new BaseSelectorViewController<QString>; });
        }));
        auto* last = new FormSection("About");
        last->append(new ButtonRow("location", [](ButtonRow* row) {
            row->setTitle("Folder Location");
            row->setValue(QString("Sessions"));
        }));
        last->append(new LabelRow("version", [](LabelRow* row) {
            row->setTitle("Version");
            row->setValue(QString("1.0"));
        }));
        last->append(new CheckRow("check", [](CheckRow* row) {
            row->setTitle("Accent Beat One");
            row->setValue(true);
        }));
        form->append(general).append(more).append(last);
        screen->setForm(form);
        navigation.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&navigation));
        // The short wait runs queued events after exposure, so the grab shows the laid-out form.
        QTest::qWait(20);
        // The theme name goes into both file names, so the light and dark passes do not overwrite
        // each other's pictures.
        const QString theme = VeltoroThemeManager::themeName(invert);
        ASSERT_TRUE(navigation.grab().save(folder + "/form-" + theme + ".png"));

        push->didSelect();
        ASSERT_EVENTUALLY_EQ(navigation.topViewController(), static_cast<ViewController*>(push->selector()), 60000);
        // Waiting for the transition to finish as well as for the top controller keeps the picture
        // from catching the push in mid-animation.
        ASSERT_EVENTUALLY(!navigation.isTransitioning(), 60000);
        QTest::qWait(20);
        ASSERT_TRUE(navigation.grab().save(folder + "/selector-" + theme + ".png"));
    }
}
