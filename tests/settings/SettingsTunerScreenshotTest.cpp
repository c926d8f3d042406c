// The tuner settings form for a person to look at: Beginner and Advanced, in the tuner
// screen's card and pushed from a settings list, and both lists of the transposition
// selector, in both themes. PNGs under the build folder's tests/output/settings.
#include "TunerSettingsFixture.h"
#include "platform/gui/SegmentedRow.h"
#include "settings/TranspositionSelectorViewController.h"
#include "support/Eventually.h"
#include "support/ScreenshotPath.h"
#include "tuner/TunerToneGeneratorViewController.h"
#include "tuner/TunerView.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDir>
#include <QTest>
#include <QToolButton>

namespace {

} // namespace

TEST_F(TunerSettingsTest, ScreenshotsOfTheFormAndTheTranspositionList)
{
    // Everything below runs once per theme, with invert off and then on; the theme name goes into
    // every file name so the two passes do not overwrite each other's images.
    for (bool invert : { false, true }) {
        VeltoroThemeManager().setup(invert, 844);
        const QString theme = VeltoroThemeManager::themeName(invert);
        // A tuning width of 10 puts the Skill Level row on Beginner and 2 on Advanced, the same
        // mapping the skill-level test checks, so each pass shows one level of the form.
        for (int width : { 10, 2 }) {
            const QString level = width == 10 ? "beginner" : "advanced";
            Settings::shared().tuningWidth.setValue(width);
            // A temperament other than equal temperament or perfect fifths keeps the Temperament
            // Key row visible in the shots.
            Settings::shared().temperament.setValue(Temperaments(Temperaments::WERCKMEISTER_III).temperament());

            // Pushed from the settings tab's list.
            auto* settingsRoot = new ViewController;
            NavigationItem::of(settingsRoot)->setTitle("Settings");
            NavigationController pushedFrom(settingsRoot);
            pushedFrom.resize(390, 844);
            pushedFrom.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&pushedFrom));
            // One appearance transition is run by hand so the root counts as appeared before the
            // form is pushed onto it.
            pushedFrom.beginAppearanceTransition(true, false);
            pushedFrom.endAppearanceTransition();
            // The push is not animated, so the short wait only gives layout a moment before the
            // grab.
            pushedFrom.pushViewController(new SettingsTunerViewController, false);
            QTest::qWait(20);
            ASSERT_TRUE(pushedFrom.grab().save(screenshotPath("settings", "tuner-form-pushed-" + level + "-" + theme)));

            // In the tuner screen's card.
            TunerToneGeneratorViewController::setTunerSettingsForm([] { return new SettingsTunerViewController; });
            TunerToneGeneratorViewController tuner;
            tuner.resize(390, 844);
            tuner.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&tuner));
            tuner.beginAppearanceTransition(true, false);
            tuner.endAppearanceTransition();
            tuner.tunerView->settingsButton->click();
            ASSERT_EVENTUALLY(tuner.presentedSettings() != nullptr, 60000);
            // Once the form is presented, the extra wait lets the card finish settling before the
            // grab.
            QTest::qWait(400);
            ASSERT_TRUE(tuner.grab().save(screenshotPath("settings", "tuner-form-card-" + level + "-" + theme)));
            TunerToneGeneratorViewController::setTunerSettingsForm({});
        }

        // With the default transposition the list opens on its by-key list; clicking the first
        // segment then switches to the by-instrument list for the second image.
        Settings::shared().transposition.setValue(Instrument());
        openForm();
        navigation->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(navigation.get()));
        auto* list = dynamic_cast<TranspositionSelectorViewController*>(
            open(form().rowBy<PushRow<Instrument>>("Instrument Transposition")));
        ASSERT_NE(list, nullptr);
        QTest::qWait(20);
        ASSERT_TRUE(navigation->grab().save(screenshotPath("settings", "transposition-by-key-" + theme)));
        list->segments()->button(0)->click();
        QTest::qWait(20);
        ASSERT_TRUE(navigation->grab().save(screenshotPath("settings", "transposition-by-instrument-" + theme)));
    }
}
