// Theme set-up at launch, the light-or-dark rule, run-time switching and the look of bars.
#include "ThemeFixture.h"
#include "platform/UserDefaults.h"
#include "platform/gui/StatusBarAppearance.h"
#include "ui/VeltoroThemeManager.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabBar>
#include <QToolBar>

namespace {

class ThemeSetup : public ThemedTest {
protected:
    static QColor polishedText(QWidget* widget)
    {
        widget->ensurePolished();
        return widget->palette().color(QPalette::WindowText);
    }
    static QColor buttonText(QWidget* widget)
    {
        widget->ensurePolished();
        return widget->palette().color(QPalette::ButtonText);
    }
};

} // namespace

TEST_F(ThemeSetup, TheStoredChoiceNamesTheThemeFile)
{
    EXPECT_EQ(VeltoroThemeManager::themeName(true), "OriginalLight");
    EXPECT_EQ(VeltoroThemeManager::themeName(false), "OriginalDark");
    VeltoroThemeManager().setup(true, 844);
    EXPECT_EQ(ThemeManager::shared().themeName(), "OriginalLight");
    VeltoroThemeManager().setup(false, 844);
    EXPECT_EQ(ThemeManager::shared().themeName(), "OriginalDark");
}

TEST_F(ThemeSetup, ShortScreensHideTheStatusBarAndNeverBindItsStyle)
{
    StatusBarAppearance& statusBar = StatusBarAppearance::shared();
    VeltoroThemeManager().setup(true, 600);
    EXPECT_FALSE(statusBar.isHidden());
    EXPECT_EQ(statusBar.style(), "UIStatusBarStyleDarkContent");
    ASSERT_TRUE(VeltoroThemeManager::loadTheme(false));
    EXPECT_EQ(statusBar.style(), "UIStatusBarStyleLightContent");

    VeltoroThemeManager().setup(true, 568);
    EXPECT_TRUE(statusBar.isHidden());
    const QString styleWhenHidden = statusBar.style();
    ASSERT_TRUE(VeltoroThemeManager::loadTheme(false));
    EXPECT_EQ(statusBar.style(), styleWhenHidden) << "the style no longer follows the theme";
}

TEST_F(ThemeSetup, SwitchingRecoloursBarsAndControlsWithoutRecreatingThem)
{
    VeltoroThemeManager().setup(true, 844);
    QToolBar bar;
    bar.setProperty(VeltoroThemeManager::roleProperty, "navigationBar");
    auto* title = new QLabel("Sessions", &bar);
    title->setProperty(VeltoroThemeManager::roleProperty, "navigationTitle");
    QWidget segments;
    segments.setProperty(VeltoroThemeManager::roleProperty, "segmentedControl");
    auto* segment = new QPushButton("Date", &segments);
    QTabBar tabs;
    QLineEdit field;

    for (bool invert : { true, false, true }) {
        VeltoroThemeManager::loadTheme(invert);
        const QColor text = themeColor("Global.textColor");
        EXPECT_EQ(polishedText(title), text) << invert;
        EXPECT_EQ(buttonText(segment), text) << invert;
        EXPECT_EQ(qApp->palette().color(QPalette::Window), themeColor("Global.backgroundColor"));
        EXPECT_EQ(field.palette().color(QPalette::Text), text);
        EXPECT_EQ(qApp->palette().color(QPalette::Highlight), themeColor("Global.tintColor"));
    }
    EXPECT_TRUE(qApp->styleSheet().contains("QTabBar { background-color: black; }"));
}

TEST_F(ThemeSetup, ThemesWithoutColoursLeaveThoseBarsUnthemed)
{
    ThemeManager themes;
    themes.setTheme({ { "Global", QVariantMap { { "textColor", "not a colour" } } } }, "Broken");
    const QString sheet = VeltoroThemeManager::appearanceStyleSheet(themes);
    // A text that does not convert gives a clear title; a missing background gives no bar colour.
    EXPECT_TRUE(sheet.contains("navigationTitle\"] { color: rgba(0, 0, 0, 0)"));
    EXPECT_FALSE(sheet.contains("navigationBar\"] { background-color"));
    EXPECT_FALSE(sheet.contains("segmentedControl\"] QAbstractButton"));
    const QPalette base = QApplication::style()->standardPalette();
    EXPECT_EQ(VeltoroThemeManager::appearancePalette(themes, base), base);
}

TEST_F(ThemeSetup, SwitchingStoresTheChoiceThenLoadsItsFile)
{
    VeltoroThemeManager::switchTheme(false);
    EXPECT_EQ(UserDefaults::standard().boolean("bInvertColors"), false);
    EXPECT_EQ(ThemeManager::shared().themeName(), "OriginalDark");
    VeltoroThemeManager::switchTheme(true);
    EXPECT_EQ(UserDefaults::standard().boolean("bInvertColors"), true);
    EXPECT_EQ(ThemeManager::shared().themeName(), "OriginalLight");
}

TEST_F(ThemeSetup, FollowingTheDesktopAppearanceOnlyWhileAutoIsOn)
{
    using Style = VeltoroThemeManager::InterfaceStyle;
    UserDefaults::standard().setBool("bThemeAuto", false);
    VeltoroThemeManager::switchTheme(true);
    VeltoroThemeManager::followDeviceAppearance(Style::dark);
    EXPECT_EQ(ThemeManager::shared().themeName(), "OriginalLight");
    EXPECT_EQ(UserDefaults::standard().boolean("bInvertColors"), true);

    UserDefaults::standard().setBool("bThemeAuto", true);
    VeltoroThemeManager::followDeviceAppearance(Style::unspecified);
    EXPECT_EQ(ThemeManager::shared().themeName(), "OriginalLight");
    VeltoroThemeManager::followDeviceAppearance(Style::dark);
    EXPECT_EQ(ThemeManager::shared().themeName(), "OriginalDark");
    EXPECT_EQ(UserDefaults::standard().boolean("bInvertColors"), false);
    VeltoroThemeManager::followDeviceAppearance(Style::light);
    EXPECT_EQ(ThemeManager::shared().themeName(), "OriginalLight");
    EXPECT_EQ(UserDefaults::standard().boolean("bInvertColors"), true);
    UserDefaults::standard().setBool("bThemeAuto", false);
}
