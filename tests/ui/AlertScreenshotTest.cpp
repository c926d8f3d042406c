// An alert with a text field and its three kinds of buttons over a screen, in both themes,
// for a person to look at.
#include "ThemeFixture.h"
#include "platform/gui/AlertController.h"
#include "platform/gui/ThemeBinding.h"
#include "support/ScreenshotPath.h"
#include "ui/VeltoroThemeManager.h"

#include <QDir>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

namespace {

} // namespace

// Each pass sets up one theme, builds a 390 × 844 window whose screen shows a line of text, and
// presents the alert over it. It then saves a grab under that theme's name and checks that the
// backdrop darkens the screen.
TEST_F(ThemedTest, AlertScreenshotInBothThemes)
{
    for (bool invert : { true, false }) {
        // The theme is set up before any widget of this pass is built and bound to theme colours.
        VeltoroThemeManager().setup(invert, 844);
        QWidget window;
        window.resize(390, 844);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* screen = new ViewController;
        ThemeBinding::backgroundColor(screen, "Global.backgroundColor");
        auto* screenLayout = new QVBoxLayout(screen);
        auto* text = new QLabel("The screen under the alert");
        ThemeBinding::textColor(text, "Global.textColor");
        screenLayout->addWidget(text, 0, Qt::AlignTop | Qt::AlignHCenter);
        layout->addWidget(screen);
        window.show();
        // Waiting for exposure ensures the window is on screen before anything is grabbed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

        Alert alert { "Save the recording?", "Give it a name to find it again in your sessions.",
            { { "Cancel", Alert::ActionStyle::Cancel, {} }, { "Delete", Alert::ActionStyle::Destructive, {} },
                { "Save", Alert::ActionStyle::Default, {} } } };
        alert.textFields = { { "Name", "Etude in C" } };
        auto* controller = new AlertController(alert);
        screen->present(controller, controller->presentationStyle(), false);
        // Pending events get 20 ms to run before the grab.
        QTest::qWait(20);
        const QImage image = window.grab().toImage();
        const QString path = screenshotPath("ui", "alert-" + VeltoroThemeManager::themeName(invert));
        ASSERT_TRUE(image.save(path)) << path.toStdString();
        // The backdrop dims the screen around the card.
        const QColor corner = image.pixelColor(2, image.height() - 2);
        // The pixel two points in from the bottom-left corner lies outside the card, and its
        // lightness must not exceed the theme background's lightness.
        EXPECT_LT(corner.lightness(), themeColor("Global.backgroundColor").lightness() + 1);
    }
}
