/*
 * Configures the application's appearance from the shared ThemeManager. setup shows or hides the
 * status bar by screen height and connects applyAppearance once to theme changes. It then loads
 * the theme named by the light or dark choice. applyAppearance rebuilds the application palette
 * and style sheet from the current theme's colours through appearancePalette and
 * appearanceStyleSheet. The other methods store the choice in Settings and load the matching theme
 * file.
 */
#include "ui/VeltoroThemeManager.h"

#include "model/Settings.h"
#include "model/SettingsKey.h"
#include "platform/gui/StatusBarAppearance.h"
#include "platform/gui/ThemeManager.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>

namespace {

QString rgba(const QColor& color)
{
    // Writes all four components as 0 to 255 integers, alpha included; opaque red gives rgba(255,
    // 0, 0, 255).
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

// A text entry as a colour: clear when the text does not convert; none when not a text.
std::optional<QColor> textEntryColor(const ThemeManager& themes, const QString& keyPath)
{
    const QVariant entry = themes.value(keyPath);
    if (entry.typeId() != QMetaType::QString)
        return std::nullopt;
    // Unlike themes.color, text that does not parse still yields a colour, transparent, so the
    // rule is kept. An entry that is not text drops the rule.
    return ThemeManager::colorFromText(entry.toString(), Qt::transparent);
}

void applyAppearance()
{
    const ThemeManager& themes = ThemeManager::shared();
    // The palette starts from the style's standard palette, so roles the theme lacks keep the
    // style's colours.
    qApp->setPalette(VeltoroThemeManager::appearancePalette(themes, QApplication::style()->standardPalette()));
    qApp->setStyleSheet(VeltoroThemeManager::appearanceStyleSheet(themes));
    // A window never shown yet (a screen built ahead of being presented) hears of neither
    // change: it resolves its palette again now, as every shown window does.
    QEvent change(QEvent::ApplicationPaletteChange);
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->windowHandle())
            QCoreApplication::sendEvent(window, &change);
    }
}

} // namespace

void VeltoroThemeManager::setup()
{
    // Without a primary screen, the threshold height is used, so the status bar is shown.
    const QScreen* screen = QGuiApplication::primaryScreen();
    setup(Settings::shared(), screen ? screen->geometry().height() : statusBarMinimumScreenHeight);
}

void VeltoroThemeManager::setup(const Settings& settings, int screenHeight)
{
    // The static overload forwards through a temporary instance, because the instance overload
    // holds no state.
    VeltoroThemeManager().setup(settings.bInvertColors, screenHeight);
}

void VeltoroThemeManager::setup(bool invertColors, int screenHeight)
{
    ThemeManager& themes = ThemeManager::shared();
    StatusBarAppearance& statusBar = StatusBarAppearance::shared();
    // For example, a 568 px screen hides the bar and removes its style binding, while a 600 px
    // screen shows it and follows the theme's UIStatusBarStyle text entry.
    if (screenHeight < statusBarMinimumScreenHeight) {
        statusBar.setHidden(true);
        themes.unbind(&statusBar, QStringLiteral("style"));
    } else {
        statusBar.setHidden(false);
        themes.bind(&statusBar, QStringLiteral("style"), QStringLiteral("UIStatusBarStyle"),
            [&statusBar](const QVariant& entry) {
                if (entry.typeId() == QMetaType::QString)
                    statusBar.setStyle(entry.toString());
            });
    }
    // Bars and controls follow every theme change from now on.
    static QMetaObject::Connection appearance;
    // The static connection is made only on the first setup, so a later setup does not apply the
    // appearance twice per change.
    if (!appearance)
        appearance = QObject::connect(&themes, &ThemeManager::themeChanged, qApp, applyAppearance);
    // A successful load is left to the themeChanged connection. When loading fails, the appearance
    // is applied here once from whatever the theme manager holds.
    if (!loadTheme(invertColors))
        applyAppearance();
}

QString VeltoroThemeManager::themeName(bool invertColors)
{
    // true gives "OriginalLight"; false gives "OriginalDark".
    return QStringLiteral("Original") + (invertColors ? QStringLiteral("Light") : QStringLiteral("Dark"));
}

bool VeltoroThemeManager::loadTheme(bool invertColors)
{
    return ThemeManager::shared().loadTheme(themeName(invertColors));
}

bool VeltoroThemeManager::showStoredTheme(const Settings& settings)
{
    // Returns false when the stored choice's theme is already the one shown, without reloading it.
    if (ThemeManager::shared().themeName() == themeName(settings.bInvertColors))
        return false;
    return loadTheme(settings.bInvertColors);
}

void VeltoroThemeManager::switchTheme(bool invertColors) { switchTheme(invertColors, Settings::shared()); }

void VeltoroThemeManager::switchTheme(bool invertColors, Settings& settings)
{
    // Both the in-memory setting and the stored default are written before loading, and they stay
    // written even if loading fails.
    settings.bInvertColors = invertColors;
    settings.defaults.setBool(SettingsKey::bInvertColors, invertColors);
    loadTheme(invertColors);
}

void VeltoroThemeManager::followDeviceAppearance(InterfaceStyle style)
{
    followDeviceAppearance(style, Settings::shared());
}

void VeltoroThemeManager::followDeviceAppearance(InterfaceStyle style, Settings& settings)
{
    // This is skipped while automatic theming is off or the desktop reports no style; a light
    // desktop sets bInvertColors to true.
    if (!settings.bThemeAuto || style == InterfaceStyle::unspecified)
        return;
    switchTheme(style == InterfaceStyle::light, settings);
}

QString VeltoroThemeManager::appearanceStyleSheet(const ThemeManager& themes)
{
    const std::optional<QColor> background = themes.color(QStringLiteral("Global.backgroundColor"));
    const std::optional<QColor> text = themes.color(QStringLiteral("Global.textColor"));
    const std::optional<QColor> tint = themes.color(QStringLiteral("Global.tintColor"));
    // Each rule is added only when the colours it uses exist, so a theme missing a key leaves that
    // part to the palette.
    QStringList rules;

    // Navigation bars: opaque, a faint shadow line below, bold 15-point titles.
    if (background)
        rules << QStringLiteral("*[veltoroRole=\"navigationBar\"] { background-color: %1; border: none;"
                                " border-bottom: 1px solid rgba(0, 0, 0, 26); }")
                     .arg(rgba(*background));
    if (text)
        rules << QStringLiteral("*[veltoroRole=\"navigationBar\"] QToolButton { color: %1; background: transparent; }")
                     .arg(rgba(*text));
    if (text) {
        // Bar buttons have a border of their own, so under the pointer they are shaded faintly
        // in their text colour rather than turned into the platform style's raised panel.
        QColor hover = *text;
        // Hover and pressed use the text colour at alpha 24 and 48 out of 255.
        hover.setAlpha(24);
        QColor pressed = *text;
        pressed.setAlpha(48);
        const QString buttons
            = QStringLiteral("QToolButton[veltoroRole=\"barItem\"], QToolButton[veltoroRole=\"backButton\"],"
                             " QToolBar[veltoroRole=\"navigationBar\"] > QToolButton");
        const QString states = QStringLiteral("%1 { border: none; border-radius: 6px; padding: 2px 4px; }");
        rules << states.arg(buttons);
        for (const auto& [state, colour] : { std::pair { "hover", hover }, std::pair { "pressed", pressed } }) {
            QStringList selectors;
            // Each selector in the list gets the state suffix, giving, for example,
            // QToolButton[veltoroRole="barItem"]:hover.
            for (const QString& selector : buttons.split(u','))
                selectors << selector.trimmed() + u':' + QLatin1String(state);
            rules << QStringLiteral("%1 { background-color: %2; }")
                         .arg(selectors.join(QStringLiteral(", ")), rgba(colour));
        }
    }
    if (const std::optional<QColor> title = textEntryColor(themes, QStringLiteral("Global.textColor")))
        rules << QStringLiteral("*[veltoroRole=\"navigationTitle\"] { color: %1; font-weight: bold; font-size: 15px; }")
                     .arg(rgba(*title));
    // The back button shows no title.
    rules << QStringLiteral("*[veltoroRole=\"backButton\"] { qproperty-toolButtonStyle: ToolButtonIconOnly; }");
    if (const std::optional<QColor> item = textEntryColor(themes, QStringLiteral("Global.textColor")))
        rules << QStringLiteral("*[veltoroRole=\"barItem\"] { color: %1; }").arg(rgba(*item));

    // Search bars.
    if (background)
        rules << QStringLiteral("*[veltoroRole=\"searchBar\"] { background-color: %1; }").arg(rgba(*background));
    if (text || tint)
        rules << QStringLiteral("*[veltoroRole=\"searchBar\"] QLineEdit { %1 %2 }")
                     .arg(text ? QStringLiteral("color: %1;").arg(rgba(*text)) : QString(),
                         tint ? QStringLiteral("selection-background-color: %1;").arg(rgba(*tint)) : QString());

    // Segmented controls: segments are checkable buttons inside the control.
    if (background)
        rules << QStringLiteral("*[veltoroRole=\"segmentedControl\"] { background-color: %1; border-radius: 6px; }")
                     .arg(rgba(*background));
    // Segment rules need all three colours, because the checked segment swaps background and tint.
    if (text && background && tint) {
        rules << QStringLiteral("*[veltoroRole=\"segmentedControl\"] QAbstractButton { color: %1; background-color: %2;"
                                " font-size: 14px; font-weight: normal; border: 1px solid %3; padding: 4px 10px; }")
                     .arg(rgba(*text), rgba(*background), rgba(*tint));
        rules << QStringLiteral("*[veltoroRole=\"segmentedControl\"] QAbstractButton:checked {"
                                " background-color: %1; color: %2; }")
                     .arg(rgba(*tint), rgba(*background));
    }

    // Tab bars: fixed, white on black.
    rules << QStringLiteral("QTabBar { background-color: black; }"
                            " QTabBar::tab { background-color: black; color: rgba(255, 255, 255, 140);"
                            " padding: 8px 12px; border: none; }"
                            " QTabBar::tab:selected { color: white; }");
    // The tab bar rule does not depend on the theme, so it is always the last rule.
    return rules.join(u'\n');
}

QPalette VeltoroThemeManager::appearancePalette(const ThemeManager& themes, QPalette palette)
{
    // Each listed role is overwritten only when the theme has the key; otherwise it keeps the
    // colour of the palette passed in.
    auto set = [&](std::initializer_list<QPalette::ColorRole> roles, const char* keyPath) {
        if (const std::optional<QColor> color = themes.color(QString::fromLatin1(keyPath)))
            for (QPalette::ColorRole role : roles)
                palette.setColor(role, *color);
    };
    set({ QPalette::Window, QPalette::Base, QPalette::Button, QPalette::HighlightedText }, "Global.backgroundColor");
    set({ QPalette::WindowText, QPalette::Text, QPalette::ButtonText }, "Global.textColor");
    set({ QPalette::Highlight, QPalette::Link }, "Global.tintColor");
    set({ QPalette::PlaceholderText }, "Global.secondaryTextColor");
    set({ QPalette::AlternateBase }, "TableView.cellBackgroundColor");
    return palette;
}
