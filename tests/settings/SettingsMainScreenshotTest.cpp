// The settings main form for a person to look at: with every address set and with none, in
// both themes, scrolled to its top and to its end. PNGs under the build folder's
// tests/output/settings.
#include "SettingsFormFixture.h"
#include "platform/gui/FormTableView.h"
#include "support/ScreenshotPath.h"

#include <QImage>
#include <QScrollBar>
#include <QTest>

namespace {

class SettingsMainScreenshotTest : public SettingsFormTest { };

TEST_F(SettingsMainScreenshotTest, TheFormInBothThemesWithAndWithoutAddresses)
{
    writeSupporters(R"([{"name":"Alto","imageURL":"logos/alto.png"},{"name":"Bass"}])");
    QDir().mkpath(QDir(Paths::applicationSupport()).filePath("Supporters"));
    QImage logo(120, 60, QImage::Format_ARGB32);
    logo.fill(QColor(250, 250, 250));
    ASSERT_TRUE(logo.save(QDir(Paths::applicationSupport()).filePath("Supporters/alto.png")));

    for (bool invert : { false, true }) {
        VeltoroThemeManager().setup(invert, 844);
        const QString theme = VeltoroThemeManager::themeName(invert);
        for (bool withLinks : { true, false }) {
            setLinks(withLinks);
            openForm();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(navigation.get()));
            QTest::qWait(50);
            const QString name = QString("settings-main-%1-%2").arg(withLinks ? "links" : "nolinks", theme);
            const QImage top = navigation->grab().toImage();
            ASSERT_TRUE(top.save(screenshotPath("settings", name + "-top")));
            QScrollBar* scroll = screen->tableView()->verticalScrollBar();
            scroll->setValue(scroll->maximum());
            // Let the about card's entrance run its course.
            QTest::qWait(2400);
            ASSERT_TRUE(navigation->grab().save(screenshotPath("settings", name + "-end")));
            EXPECT_FALSE(top.isNull());
        }
    }
}

} // namespace
