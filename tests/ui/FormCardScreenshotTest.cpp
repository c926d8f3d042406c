// A settings form in its card over a screen, with the close image and with the text
// "Close", in both themes, for a person to look at.
#include "ThemeFixture.h"
#include "platform/gui/FormCardScreen.h"
#include "platform/gui/ThemeBinding.h"
#include "ui/VeltoroThemeManager.h"

#include <QDir>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

TEST_F(ThemedTest, SettingsCardScreenshotInBothThemes)
{
    // The output folder comes from the VELTORO_TEST_OUTPUT_DIR build macro and is created if
    // absent.
    const QString folder = QStringLiteral(VELTORO_TEST_OUTPUT_DIR) + "/ui";
    QDir().mkpath(folder);
    for (bool invert : { true, false }) {
        VeltoroThemeManager().setup(invert, 844);
        // true gives the card its close image; false passes an empty QIcon.
        for (bool image : { true, false }) {
            // A fresh window for each of the four combinations, so no card from an earlier case is
            // left in it.
            QWidget window;
            window.resize(390, 844);
            auto* layout = new QVBoxLayout(&window);
            layout->setContentsMargins(0, 0, 0, 0);
            auto* screen = new ViewController;
            ThemeBinding::backgroundColor(screen, "Global.backgroundColor");
            layout->addWidget(screen);
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

            auto* form = new QLabel("Settings form");
            form->setAlignment(Qt::AlignCenter);
            ThemeBinding::textColor(form, "Global.textColor");
            auto* card = new FormCardScreen(form, image ? FormCardScreen::closeImage() : QIcon());
            // The style is computed from the screen's size, which the layout sets to the window's
            // 390 x 844 with no margins.
            screen->present(card, settingsCardStyle(screen->size()), false);
            // A short wait lets the presented card settle before its size is read.
            QTest::qWait(20);
            // In the 390-wide window, the 374-wide card leaves 16 px across.
            EXPECT_EQ(card->size(), QSize(374, 590));
            const QString path = folder + "/settings-card-" + (image ? "image-" : "text-")
                + VeltoroThemeManager::themeName(invert) + ".png";
            ASSERT_TRUE(window.grab().save(path)) << path.toStdString();
        }
    }
}
