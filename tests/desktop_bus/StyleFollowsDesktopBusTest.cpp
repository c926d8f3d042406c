// The automatic theme end to end: the fake portal on a private bus, the tab bar's rule and
// an open style form.
#include "app/MainTabBarController.h"
#include "desktop_bus/FakeDesktopBus.h"
#include "model/Settings.h"
#include "model/SettingsKey.h"
#include "platform/DesktopAppearance.h"
#include "platform/gui/Form.h"
#include "platform/gui/NavigationController.h"
#include "platform/gui/SwitchRow.h"
#include "platform/gui/ThemeManager.h"
#include "settings/SettingsStyleViewController.h"
#include "support/Eventually.h"
#include "ui/VeltoroThemeManager.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Colour-scheme values passed to the fake portal; these tests use 1 for dark and 2 for light.
constexpr uint dark = 1;
constexpr uint light = 2;

using StyleFollowsDesktop = FakeDesktopBus;

// Puts the theme and the follow-desktop flag into a known state: it sets up and switches to the
// light or dark theme, then writes bThemeAuto both in memory and in the stored defaults, so code
// reading either place sees the same value.
void chooseTheme(bool lightTheme, bool followDesktop)
{
    Settings& settings = Settings::shared();
    VeltoroThemeManager().setup(lightTheme, 844);
    VeltoroThemeManager::switchTheme(lightTheme, settings);
    settings.bThemeAuto = followDesktop;
    settings.defaults.setBool(SettingsKey::bThemeAuto, followDesktop);
}

// True only when the form has been built, has a Dark Mode switch row, and that row holds a value
// that is on; a missing form, a missing row or an unset value all read as false.
bool darkModeShown(SettingsStyleViewController& form)
{
    auto* row = form.form() ? form.form()->rowBy<SwitchRow>(QStringLiteral("Dark Mode")) : nullptr;
    return row && row->value().value_or(false);
}

TEST_F(StyleFollowsDesktop, TheOpenFormAndTheThemeFollowTheDesktopOnlyWhileAsked)
{
    DesktopAppearance reader;
    QSignalSpy changes(&reader, &DesktopAppearance::interfaceStyleChanged);
    // Announces light until the spy records a change, so the reader is known to be listening on
    // the bus before the test goes on.
    announceUntilHeard(changes, light);
    setColorScheme(light);
    MainTabBarController tabBar;
    tabBar.setDesktopAppearance(&reader);

    // Two rounds, one with the Use Device Settings switch clicked on and one with it left off;
    // each starts from the light theme with a fresh form.
    for (bool follow : { true, false }) {
        SCOPED_TRACE(follow ? "following" : "not following");
        chooseTheme(true, false);
        auto* form = new SettingsStyleViewController(reader);
        NavigationController navigation(form);
        navigation.resize(390, 844);
        navigation.show();
        // The appearance transition is run by hand so that the form builds its rows before they
        // are read.
        navigation.beginAppearanceTransition(true, false);
        navigation.endAppearanceTransition();
        ASSERT_FALSE(darkModeShown(*form));
        // The musician's switch.
        auto* useDevice = form->form()->rowBy<SwitchRow>(QStringLiteral("Use Device Settings"));
        ASSERT_NE(useDevice, nullptr);
        // The click goes to the switch's own control, as a musician's tap would, and it must turn
        // bThemeAuto on.
        if (follow)
            static_cast<SwitchCell*>(useDevice->baseCell())->switchControl()->click();
        ASSERT_EQ(Settings::shared().bThemeAuto, follow);

        // Both the portal's stored scheme and its change signal go to dark, so a reader that
        // re-reads the setting and one that takes the signal's value see the same thing.
        setColorScheme(dark);
        announce(appearance, colorScheme, dark);
        if (follow) {
            ASSERT_EVENTUALLY_EQ(ThemeManager::shared().themeName(), QStringLiteral("OriginalDark"), 60000);
            ASSERT_EVENTUALLY(darkModeShown(*form), 60000);
            EXPECT_FALSE(Settings::shared().bInvertColors);
        } else {
            // In this case nothing should change, so a fixed wait stands in for waiting on an
            // event that must never come.
            QTest::qWait(300);
            EXPECT_EQ(ThemeManager::shared().themeName(), QStringLiteral("OriginalLight"));
            EXPECT_FALSE(darkModeShown(*form));
            EXPECT_TRUE(Settings::shared().bInvertColors);
        }
        setColorScheme(light);
        announce(appearance, colorScheme, light);
        // The next round starts from the light theme.
        if (follow)
            ASSERT_EVENTUALLY_EQ(ThemeManager::shared().themeName(), QStringLiteral("OriginalLight"), 60000);
    }
}

TEST_F(StyleFollowsDesktop, AStartWithItOnTakesTheDesktopsAppearanceOnceTheWindowIsUp)
{
    // The desktop is already dark before anything starts and following is on, so no change signal
    // is involved: the dark theme has to come from reading the portal at start.
    setColorScheme(dark);
    DesktopAppearance reader;
    chooseTheme(true, true);
    MainTabBarController tabBar;
    tabBar.setDesktopAppearance(&reader);
    tabBar.resize(390, 844);
    tabBar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tabBar));
    // The scene's activation.
    tabBar.updateThemeForTraitCollection();
    EXPECT_EQ(ThemeManager::shared().themeName(), QStringLiteral("OriginalDark"));
    EXPECT_FALSE(Settings::shared().bInvertColors);
    // The stored default must be false as well, not only the in-memory flag.
    EXPECT_EQ(Settings::shared().defaults.boolean(SettingsKey::bInvertColors), false);
}

} // namespace
