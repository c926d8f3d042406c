#pragma once

#include "platform/InterfaceStyle.h"

#include <QPalette>
#include <QString>

class Settings;
class ThemeManager;

// Sets up the theme at launch: the status bar, the look of the shared bars and controls,
// and the theme file that the stored light or dark choice names. Keeps no state; the
// theming layer holds the theme and its bindings.
//
// Bars and controls take their look from the application palette and style sheet, which
// follow every theme change. Widgets mark the bar or control they are by the dynamic
// property "veltoroRole": "navigationBar", "navigationTitle", "backButton", "barItem",
// "searchBar" or "segmentedControl". Tab bars are white on black in both themes.
class VeltoroThemeManager {
public:
    // The desktop's appearance (DesktopAppearance reads it).
    using InterfaceStyle = ::InterfaceStyle;
    static constexpr const char* roleProperty = "veltoroRole";
    // Screens shorter than this hide the status bar.
    static constexpr int statusBarMinimumScreenHeight = 600;

    // Once at launch, after the settings have been loaded: reads bInvertColors and the
    // primary screen's height.
    void setup();
    void setup(bool invertColors, int screenHeight);
    // The theme that settings names.
    static void setup(const Settings& settings, int screenHeight);

    // "OriginalLight" when bInvertColors is true, else "OriginalDark".
    static QString themeName(bool invertColors);
    // Loads the theme file the rule names; false when it cannot be loaded.
    static bool loadTheme(bool invertColors);
    // Loads the theme the stored bInvertColors names when another one shows (after the
    // settings were restored to their defaults); false when nothing was loaded.
    static bool showStoredTheme(const Settings& settings);
    // Switching at run time: store the new bInvertColors, then load the file it names.
    static void switchTheme(bool invertColors);
    static void switchTheme(bool invertColors, Settings& settings);
    // Following the desktop's light or dark appearance; only while bThemeAuto is on.
    static void followDeviceAppearance(InterfaceStyle style);
    static void followDeviceAppearance(InterfaceStyle style, Settings& settings);

    // The look of bars and controls for the current theme; parts whose colours the theme
    // lacks are left out.
    static QString appearanceStyleSheet(const ThemeManager& themes);
    static QPalette appearancePalette(const ThemeManager& themes, QPalette palette);
};
