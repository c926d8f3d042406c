// The style form: what its two switches show, store, switch and log, in which order, and
// that building the form runs no handler.
#include "StyleSettingsFixture.h"

#include <QSignalSpy>

namespace {

// Turns a flag into the text "true" or "false"; it is used only as the extra message on the
// dark-mode check, so a failure there names the switch state that was expected.
QString dark(bool on) { return on ? "true" : "false"; }

// Each of the four cases is built with the desktop set to the opposite of the stored theme, so a
// handler that ran while the form was built would switch the theme or clear the follow flag, and
// the checks on themeChanged and the stored settings would catch it.
TEST_F(StyleSettingsTest, ShowsTheStoredChoicesAndBuildingRunsNoHandler)
{
    // The four cases cover every pair of the two stored flags.
    const struct {
        bool light;
        bool followDesktop;
    } cases[] { { true, false }, { false, true }, { true, true }, { false, false } };
    for (const auto& [light, followDesktop] : cases) {
        useTheme(light, followDesktop);
        setDesktop(light ? InterfaceStyle::dark : InterfaceStyle::light); // the opposite: a handler would act
        // The spy is made before openForm(), so it counts exactly the theme changes sent while the
        // form is built.
        QSignalSpy themeChanges(&ThemeManager::shared(), &ThemeManager::themeChanged);
        openForm();
        SCOPED_TRACE(QStringLiteral("light %1 follow %2").arg(light).arg(followDesktop).toStdString());
        ASSERT_NE(darkMode(), nullptr);
        ASSERT_NE(useDevice(), nullptr);
        // The Dark Mode switch shows the inverse of the stored light flag: with light true it is
        // off, with light false it is on.
        EXPECT_EQ(darkMode()->value(), !light);
        EXPECT_EQ(useDevice()->value(), followDesktop);
        // The screen keeps a pointer to the Use Device Settings row, and it must be the very row
        // the form shows.
        EXPECT_EQ(screen->userDeviceSettings, useDevice());
        EXPECT_EQ(themeChanges.count(), 0);
        // Both stored flags must read as useTheme() set them, proving that building wrote nothing
        // back.
        EXPECT_EQ(Settings::shared().bThemeAuto, followDesktop);
        EXPECT_EQ(Settings::shared().bInvertColors, light);
    }
    // These checks run after the loop, so they look at the last form opened, the one for light
    // false and follow false.
    EXPECT_EQ(NavigationItem::of(screen)->title(), "Style Settings");
    EXPECT_EQ(form().sections().size(), 2);
    EXPECT_EQ(form().section(0)->footerTitle(), "You can set dark mode to use your desktop's appearance settings.");
    EXPECT_EQ(form().section(1)->headerTitle(), "Icons");
}

// Each case starts from a fresh form, turns one switch and checks the logged events in order, both
// stored flags, the theme manager's theme and both switches. In the first case the light theme
// follows a light desktop; turning Dark Mode on makes the theme dark, and because the desktop no
// longer matches, following is turned off and logged as a Use Device Settings click. Against a
// dark or unreadable desktop the same click keeps following on and logs only the theme. Turning
// following on changes the theme only when the desktop has a reading that differs from it.
TEST_F(StyleSettingsTest, SwitchesKeepTheirStepsAndEventOrders)
{
    const QString darkTheme = "button_clicked:Dark Theme@Style Settings";
    const QString lightTheme = "button_clicked:Light Theme@Style Settings";
    const QString useDeviceButton = "button_clicked:Use Device Settings@Settings";
    const struct {
        const char* name;
        bool light; // the theme chosen before
        bool followDesktop; // "Use Device Settings" before
        InterfaceStyle desktop;
        const char* row; // the switch turned
        bool turnedOn;
        bool lightAfter;
        bool followAfter;
        QStringList events;
    } cases[] {
        { "dark mode against a light desktop", true, true, InterfaceStyle::light, "Dark Mode", true, false, false,
            { darkTheme, "changed_theme:Dark", useDeviceButton, "use_device_theme_changed:false" } },
        { "dark mode with a dark desktop", true, true, InterfaceStyle::dark, "Dark Mode", true, false, true,
            { darkTheme, "changed_theme:Dark" } },
        { "dark mode with no desktop reading", true, true, InterfaceStyle::unspecified, "Dark Mode", true, false, true,
            { darkTheme, "changed_theme:Dark" } },
        { "light mode against a dark desktop", false, true, InterfaceStyle::dark, "Dark Mode", false, true, false,
            { lightTheme, "changed_theme:Light", useDeviceButton, "use_device_theme_changed:false" } },
        { "light mode while not following", false, false, InterfaceStyle::dark, "Dark Mode", false, true, false,
            { lightTheme, "changed_theme:Light" } },
        { "following a dark desktop from the light theme", true, false, InterfaceStyle::dark, "Use Device Settings",
            true, false, true, { darkTheme, "changed_theme:Dark", useDeviceButton, "use_device_theme_changed:true" } },
        { "following a light desktop from the dark theme", false, false, InterfaceStyle::light, "Use Device Settings",
            true, true, true, { lightTheme, "changed_theme:Light", useDeviceButton, "use_device_theme_changed:true" } },
        { "following a desktop that already matches", false, false, InterfaceStyle::dark, "Use Device Settings", true,
            false, true, { useDeviceButton, "use_device_theme_changed:true" } },
        { "following a desktop with no reading", true, false, InterfaceStyle::unspecified, "Use Device Settings", true,
            true, true, { useDeviceButton, "use_device_theme_changed:true" } },
        { "no longer following", true, true, InterfaceStyle::dark, "Use Device Settings", false, true, false,
            { useDeviceButton, "use_device_theme_changed:false" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        useTheme(c.light, c.followDesktop);
        setDesktop(c.desktop);
        openForm();
        // Looks the switch up by its title, so the same loop can turn either row.
        SwitchRow* turned = form().rowBy<SwitchRow>(c.row);
        ASSERT_NE(turned, nullptr);
        // The switch control is clicked as a user would, so the row's own change handling runs
        // rather than a value being set directly.
        static_cast<SwitchCell*>(turned->baseCell())->switchControl()->click();

        Settings& settings = Settings::shared();
        EXPECT_EQ(events(), c.events);
        EXPECT_EQ(settings.bInvertColors, c.lightAfter);
        // Checks the value kept in the defaults store as well as the field in memory, so both must
        // be updated.
        EXPECT_EQ(settings.defaults.boolean(SettingsKey::bInvertColors), c.lightAfter);
        // The manager's current theme name must match the name VeltoroThemeManager gives for the
        // stored light flag.
        EXPECT_EQ(ThemeManager::shared().themeName(), VeltoroThemeManager::themeName(c.lightAfter));
        EXPECT_EQ(settings.bThemeAuto, c.followAfter);
        EXPECT_EQ(settings.defaults.boolean(SettingsKey::bThemeAuto), c.followAfter);
        // Both switches show what is stored.
        EXPECT_EQ(darkMode()->value(), !c.lightAfter) << dark(!c.lightAfter).toStdString();
        EXPECT_EQ(useDevice()->value(), c.followAfter);
    }
}

// Hiding and then showing the navigation screen drives a full appearance, after which a page view
// must be logged.
TEST_F(StyleSettingsTest, LogsItsPageViewAndHandlersOutliveNoScreen)
{
    openForm();
    navigation->beginAppearanceTransition(false, false);
    navigation->endAppearanceTransition();
    navigation->beginAppearanceTransition(true, false);
    navigation->endAppearanceTransition();
    EXPECT_TRUE(events().contains("page_viewed:Style Settings"));

    // A row kept past its screen does nothing.
    Form* shown = screen->form();
    // Taking the form off its parent keeps Qt from deleting it along with that parent; the test
    // deletes it itself at the end.
    shown->setParent(nullptr);
    // The screen gets an empty form of its own, so the detached form no longer belongs to any
    // screen when the navigation is destroyed.
    screen->setForm(new Form);
    navigation.reset();
    auto* row = shown->rowBy<SwitchRow>("Dark Mode");
    // The recorder is emptied so that any event the detached row might log would show up.
    analytics->clear();
    const bool lightBefore = Settings::shared().bInvertColors;
    // Flips the row's value; value_or(false) covers a row that holds no value.
    row->setValue(!row->value().value_or(false));
    EXPECT_TRUE(analytics->events.empty());
    EXPECT_EQ(Settings::shared().bInvertColors, lightBefore);
    delete shown;
}

} // namespace

namespace {

// Starts from the light theme following a light desktop, then changes the desktop to dark.
TEST_F(StyleSettingsTest, ADesktopChangeRebuildsTheFormWithTheSettingsAsTheyStand)
{
    useTheme(true, true);
    setDesktop(InterfaceStyle::light);
    openForm();
    // The main tab bar's part, which switches the theme on the same change.
    QObject::connect(&desktop, &DesktopAppearance::interfaceStyleChanged, screen,
        [](InterfaceStyle style) { VeltoroThemeManager::followDeviceAppearance(style); });
    // The old form's address is kept only to compare it with the screen's form after the change.
    const Form* before = screen->form();
    ASSERT_EQ(darkMode()->value(), false);

    desktop.change(InterfaceStyle::dark);
    // Runs pending events, so work posted by the change is done before the checks.
    QCoreApplication::processEvents();
    EXPECT_NE(screen->form(), before);
    EXPECT_EQ(darkMode()->value(), true);
    EXPECT_EQ(useDevice()->value(), true);
    // The screen's pointer must follow the rebuilt form's Use Device Settings row, not the row of
    // the replaced form.
    EXPECT_EQ(screen->userDeviceSettings, useDevice());
    // Rebuilding is not a change by the musician: nothing logged.
    EXPECT_TRUE(analytics->events.empty());
}

} // namespace
