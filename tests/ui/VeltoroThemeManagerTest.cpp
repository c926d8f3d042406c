// Theme set-up at launch, the light-or-dark rule, run-time switching and the look of bars.
#include "ui/VeltoroThemeManager.h"

#include "ThemeFixture.h"
#include "model/Settings.h"
#include "platform/Keychain.h"
#include "platform/UserDefaults.h"
#include "platform/gui/StatusBarAppearance.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

namespace {

// Each test gets a new fixture and so a new temporary folder, which means a choice stored by one
// test never carries into the next.
class ThemeSetup : public ThemedTest {
protected:
    // A settings store of its own, over files in a temporary folder.
    QTemporaryDir dir;
    UserDefaults defaults { dir.path() + "/defaults.json" };
    Keychain keychain { "com.kestrelgrove.veltoro", dir.path() + "/keychain.json" };
    // Settings reads and writes through these two stores; keeping `defaults` as a member lets
    // tests read back the value that `switchTheme` stored.
    Settings settings { defaults, keychain };

    // Polishing first applies the application style sheet to the widget, so the palette returned
    // holds the themed colour rather than the one the widget had at creation.
    static QColor polishedText(QWidget* widget)
    {
        widget->ensurePolished();
        return widget->palette().color(QPalette::WindowText);
    }
    // Same as `polishedText`, but reads the button text role, which is the one buttons paint their
    // titles with.
    static QColor buttonText(QWidget* widget)
    {
        widget->ensurePolished();
        return widget->palette().color(QPalette::ButtonText);
    }
};

} // namespace

TEST_F(ThemeSetup, TheStoredChoiceNamesTheThemeFile)
{
    // The flag is an invert switch: `true` picks the light file and `false` the dark one.
    EXPECT_EQ(VeltoroThemeManager::themeName(true), "OriginalLight");
    EXPECT_EQ(VeltoroThemeManager::themeName(false), "OriginalDark");
    for (bool invert : { true, false }) {
        settings.bInvertColors = invert;
        // 844 is a height at which the status bar stays visible, unlike 568 in the next test.
        VeltoroThemeManager::setup(settings, 844);
        EXPECT_EQ(ThemeManager::shared().themeName(), invert ? "OriginalLight" : "OriginalDark");
    }
}

TEST_F(ThemeSetup, ShortScreensHideTheStatusBarAndNeverBindItsStyle)
{
    StatusBarAppearance& statusBar = StatusBarAppearance::shared();
    // At 600 the bar stays shown and its style is bound to the theme, so loading the dark theme
    // changes it.
    VeltoroThemeManager().setup(true, 600);
    EXPECT_FALSE(statusBar.isHidden());
    EXPECT_EQ(statusBar.style(), "UIStatusBarStyleDarkContent");
    ASSERT_TRUE(VeltoroThemeManager::loadTheme(false));
    EXPECT_EQ(statusBar.style(), "UIStatusBarStyleLightContent");

    // At 568 the bar is hidden; the later load of the dark theme must leave the style as it was.
    VeltoroThemeManager().setup(true, 568);
    EXPECT_TRUE(statusBar.isHidden());
    const QString styleWhenHidden = statusBar.style();
    ASSERT_TRUE(VeltoroThemeManager::loadTheme(false));
    EXPECT_EQ(statusBar.style(), styleWhenHidden) << "the style no longer follows the theme";
}

TEST_F(ThemeSetup, SwitchingRecoloursBarsAndControlsWithoutRecreatingThem)
{
    // The widgets below are built once, after set-up, so each pass of the loop checks that a theme
    // load alone recolours them.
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

    // Going light, then dark, then back to light shows that a switch in both directions takes
    // effect, not only the first load.
    for (bool invert : { true, false, true }) {
        VeltoroThemeManager::loadTheme(invert);
        const QColor text = themeColor("Global.textColor");
        EXPECT_EQ(polishedText(title), text) << invert;
        EXPECT_EQ(buttonText(segment), text) << invert;
        // Window and Highlight are read from the application palette, so the theme is expected to
        // replace that palette as well as the style sheet.
        EXPECT_EQ(qApp->palette().color(QPalette::Window), themeColor("Global.backgroundColor"));
        EXPECT_EQ(field.palette().color(QPalette::Text), text);
        EXPECT_EQ(qApp->palette().color(QPalette::Highlight), themeColor("Global.tintColor"));
    }
    // Checked once after the loop, which ends on the light theme.
    EXPECT_TRUE(qApp->styleSheet().contains("QTabBar { background-color: black; }"));
}

TEST_F(ThemeSetup, ThemesWithoutColoursLeaveThoseBarsUnthemed)
{
    ThemeManager themes;
    // The theme has only an unusable text colour and no background or tint.
    themes.setTheme({ { "Global", QVariantMap { { "textColor", "not a colour" } } } }, "Broken");
    const QString sheet = VeltoroThemeManager::appearanceStyleSheet(themes);
    // A text that does not convert gives a clear title; a missing background gives no bar colour.
    EXPECT_TRUE(sheet.contains("navigationTitle\"] { color: rgba(0, 0, 0, 0)"));
    // With no background colour, neither the navigation bar nor the segmented control gets a rule.
    EXPECT_FALSE(sheet.contains("navigationBar\"] { background-color"));
    EXPECT_FALSE(sheet.contains("segmentedControl\"] QAbstractButton"));
    const QPalette base = QApplication::style()->standardPalette();
    // With no usable colours, the palette passes through unchanged, equal to the base it was
    // given.
    EXPECT_EQ(VeltoroThemeManager::appearancePalette(themes, base), base);
}

TEST_F(ThemeSetup, SwitchingStoresTheChoiceThenLoadsItsFile)
{
    for (bool invert : { false, true }) {
        // `false` is stored first, so the check against `true` below can't pass on a value left
        // over from set-up.
        VeltoroThemeManager::switchTheme(invert, settings);
        EXPECT_EQ(settings.bInvertColors, invert);
        EXPECT_EQ(defaults.boolean("bInvertColors"), invert);
        EXPECT_EQ(ThemeManager::shared().themeName(), VeltoroThemeManager::themeName(invert));
    }
}

TEST_F(ThemeSetup, FollowingTheDesktopAppearanceOnlyWhileAutoIsOn)
{
    using Style = VeltoroThemeManager::InterfaceStyle;
    // With auto off, a dark desktop must not override the light choice just stored.
    settings.bThemeAuto = false;
    VeltoroThemeManager::switchTheme(true, settings);
    VeltoroThemeManager::followDeviceAppearance(Style::dark, settings);
    EXPECT_EQ(ThemeManager::shared().themeName(), "OriginalLight");
    EXPECT_TRUE(settings.bInvertColors);

    settings.bThemeAuto = true;
    // An unspecified appearance changes nothing even with auto on.
    VeltoroThemeManager::followDeviceAppearance(Style::unspecified, settings);
    EXPECT_EQ(ThemeManager::shared().themeName(), "OriginalLight");
    VeltoroThemeManager::followDeviceAppearance(Style::dark, settings);
    EXPECT_EQ(ThemeManager::shared().themeName(), "OriginalDark");
    EXPECT_FALSE(settings.bInvertColors);
    // A followed appearance is also written to the defaults file, and dark stores `false` there.
    EXPECT_EQ(defaults.boolean("bInvertColors"), false);
    VeltoroThemeManager::followDeviceAppearance(Style::light, settings);
    EXPECT_EQ(ThemeManager::shared().themeName(), "OriginalLight");
    EXPECT_TRUE(settings.bInvertColors);
    EXPECT_EQ(defaults.boolean("bInvertColors"), true);
}

// Under the pointer a bar button (as the navigation bar marks its items) is shaded faintly in the bar's own colour,
// never turned into the platform style's panel, and its title keeps the bar's text colour.
TEST_F(ThemeSetup, BarButtonsStayFlatUnderThePointer)
{
    for (bool invert : { true, false }) {
        SCOPED_TRACE(invert ? "light" : "dark");
        VeltoroThemeManager().setup(invert, 844);
        QWidget bar;
        bar.setProperty(VeltoroThemeManager::roleProperty, "navigationBar");
        // Without this attribute a plain QWidget doesn't paint its style-sheet background, so the
        // shot would not show the bar colour.
        bar.setAttribute(Qt::WA_StyledBackground);
        bar.resize(200, 44);
        auto* add = new QToolButton(&bar);
        add->setText("Add");
        add->setProperty(VeltoroThemeManager::roleProperty, "barItem");
        // Auto-raise gives the flat tool-button look whose hover state is under test.
        add->setAutoRaise(true);
        add->setGeometry(120, 4, 70, 36);
        bar.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
        QTest::mouseMove(add, add->rect().center());
        QCoreApplication::processEvents();
        ASSERT_TRUE(add->underMouse());
        const QImage shot = bar.grab().toImage();
        const QColor background = themeColor("Global.backgroundColor");
        // A point eight pixels in and three down from the button's corner lies inside its hover
        // area, away from the title text.
        const QColor shade = shot.pixelColor(add->geometry().left() + 8, add->geometry().top() + 3);
        // Within 40 of the background's lightness counts as a faint shade; a platform panel would
        // differ by more.
        EXPECT_LT(std::abs(shade.lightness() - background.lightness()), 40)
            << "shade " << shade.name().toStdString() << " on " << background.name().toStdString();
        EXPECT_EQ(buttonText(add), themeColor("Global.textColor"));
    }
}
