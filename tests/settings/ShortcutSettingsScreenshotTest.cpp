// The voice-shortcut form for a person to look at: empty, with two shortcuts, and with the
// add dialog over it, in both themes. PNGs under the build folder's tests/output/settings.
#include "ShortcutSettingsFixture.h"
#include "support/ScreenshotPath.h"

#include <QDir>

namespace {

TEST_F(ShortcutSettingsTest, ScreenshotsOfTheFormAndTheAddDialog)
{
    for (bool invert : { false, true }) {
        VeltoroThemeManager().setup(invert, 844);
        const QString theme = VeltoroThemeManager::themeName(invert);
        QFile::remove(listPath);
        openForm();
        QTest::qWait(20);
        ASSERT_TRUE(navigation->grab().save(screenshotPath("settings", "voice-shortcuts-empty-" + theme)));

        stored("Tune up", { "PlayConcertAIntent", std::nullopt });
        stored("Ninety please", { "StartMetronomeIntent", QString("90") });
        openForm();
        QTest::qWait(20);
        ASSERT_TRUE(navigation->grab().save(screenshotPath("settings", "voice-shortcuts-two-" + theme)));

        ASSERT_NE(open<AddVoiceShortcutViewController>("Play Concert F"), nullptr);
        QTest::qWait(20);
        ASSERT_TRUE(navigation->grab().save(screenshotPath("settings", "voice-shortcuts-add-dialog-" + theme)));
    }
}

} // namespace
