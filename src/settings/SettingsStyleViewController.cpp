/*
 * Builds the style settings form from two sections: a theme section whose two switches write the
 * theme and the follow-the-desktop flag into the shared settings, and, where the platform supports
 * alternate icons, an icon picker. Each appearance builds a fresh Form and hands it to the base
 * class. Changes of the desktop appearance or of the theme rebuild it too, through queued
 * connections, but only once a form exists. The two switch handlers drive each other: setting one
 * row's value from the other's handler runs that row's handler, so one click can switch the theme
 * and update the follow flag together. Handlers reach the controller and rows through QPointer and
 * do nothing once they are gone.
 */
#include "settings/SettingsStyleViewController.h"

#include "model/Settings.h"
#include "model/SettingsKey.h"
#include "model/VeltoroAnalytics.h"
#include "model/VeltoroAppEvent.h"
#include "platform/DesktopAppearance.h"
#include "platform/gui/AlternateIcons.h"
#include "platform/gui/Form.h"
#include "platform/gui/NavigationController.h"
#include "platform/gui/SwitchRow.h"
#include "platform/gui/ThemeManager.h"
#include "settings/SocialProvidersPickerRow.h"

#include <QDebug>

namespace {

namespace Tag {
    const QString darkMode = QStringLiteral("Dark Mode");
    const QString useDeviceSettings = QStringLiteral("Use Device Settings");
    const QString icons = QStringLiteral("Icons1");
} // namespace Tag

const QString styleSettingsPage = QStringLiteral("Style Settings");
constexpr QSize iconSize(64, 64);

using InterfaceStyle = VeltoroThemeManager::InterfaceStyle;

// One picker entry: the named icon's pixmap at 64 by 64, with the given lock state.
SocialProvider icon(const QString& name, bool unlocked)
{
    return SocialProvider(name, AlternateIcons::pixmap(name, iconSize), unlocked);
}

// Every name in the list gets the same lock state, in the given order.
QList<SocialProvider> icons(const QStringList& names, bool unlocked)
{
    QList<SocialProvider> list;
    for (const QString& name : names)
        list << icon(name, unlocked);
    return list;
}

// Text for the warning logged when setting an icon fails; an unlocked pink icon, for example,
// gives SocialProvider(name: icon-pink, isUnlocked: true).
QString describe(const SocialProvider& icon)
{
    return QStringLiteral("SocialProvider(name: %1, isUnlocked: %2)")
        .arg(icon.name(), icon.isUnlocked() ? QStringLiteral("true") : QStringLiteral("false"));
}

} // namespace

SettingsStyleViewController::SettingsStyleViewController(QWidget* parent)
    : SettingsStyleViewController(DesktopAppearance::shared(), parent)
{
}

SettingsStyleViewController::SettingsStyleViewController(DesktopAppearance& appearance, QWidget* parent)
    : SettingsBaseViewController(parent)
    , appearance_(&appearance)
{
    // Queued: whoever switches the theme on the same change (the main tab bar) has done
    // so by the time the form reads the settings again.
    connect(&appearance, &DesktopAppearance::interfaceStyleChanged, this,
        &SettingsStyleViewController::traitCollectionDidChange, Qt::QueuedConnection);
    // Headers made before a theme switch keep the old colours: a switch builds the form
    // again once the handler that switched has finished.
    connect(&ThemeManager::shared(), &ThemeManager::themeChanged, this,
        &SettingsStyleViewController::traitCollectionDidChange, Qt::QueuedConnection);
}

QList<SocialProviders> SettingsStyleViewController::iconGroups()
{
    // Any positive counter unlocks the Alternative group. Zero or a negative value keeps its icons
    // locked and adds the note on how to unlock them. The other three groups are unlocked in every
    // case and carry no note.
    const bool alternativeUnlocked = Settings::shared().hasScored75Percent > 0;
    std::optional<QString> alternativeNote;
    if (!alternativeUnlocked)
        alternativeNote
            = QStringLiteral("Score a 75% or higher on a practice recording session to unlock Alternative icons.");
    return {
        { QStringLiteral("Default"), icons({ QStringLiteral("icon-default") }, true), std::nullopt },
        { QStringLiteral("Simple"),
            icons({ QStringLiteral("icon-pink"), QStringLiteral("icon-white"), QStringLiteral("icon-black"),
                      QStringLiteral("icon-black-pink"), QStringLiteral("icon-pink-white"),
                      QStringLiteral("icon-pink-black"), QStringLiteral("icon-green-black") },
                true),
            std::nullopt },
        { QStringLiteral("Alternative"),
            icons({ QStringLiteral("icon-circle-black"), QStringLiteral("icon-circle-black-pink"),
                      QStringLiteral("icon-circle-pink"), QStringLiteral("icon-circle-outline-pink"),
                      QStringLiteral("icon-circle-white-outline-pink") },
                alternativeUnlocked),
            alternativeNote },
        { QStringLiteral("Unique"),
            icons({ QStringLiteral("icon-circle-retro"), QStringLiteral("icon-black-neon"),
                      QStringLiteral("icon-tuner"), QStringLiteral("icon-tuner-light"),
                      QStringLiteral("icon-tuner-tone"), QStringLiteral("icon-tuner-tone-light") },
                true),
            std::nullopt },
    };
}

void SettingsStyleViewController::viewDidLoad()
{
    SettingsBaseViewController::viewDidLoad();
    NavigationItem::of(this)->setTitle(styleSettingsPage);
}

void SettingsStyleViewController::viewWillAppear(bool animated)
{
    SettingsBaseViewController::viewWillAppear(animated);
    buildForm();
}

void SettingsStyleViewController::viewDidAppear(bool animated)
{
    SettingsBaseViewController::viewDidAppear(animated);
    logAppEvent(VeltoroAppEvent::pageViewed(styleSettingsPage));
}

void SettingsStyleViewController::traitCollectionDidChange()
{
    // Only a form that has been built is built again; the next appearance builds it anyway.
    if (form())
        buildForm();
}

void SettingsStyleViewController::buildForm()
{
    // A new form each time, so the rows and headers pick up the current settings and theme
    // colours; setForm takes it over.
    auto* form = new Form;
    setupThemeSection(*form);
    if (AlternateIcons::shared().supportsAlternateIcons())
        setupIconSection(*form);
    setForm(form);
}

void SettingsStyleViewController::setupThemeSection(Form& form)
{
    // The handlers outlive this call and may run after the controller is gone, so each one checks
    // this pointer first.
    const QPointer<SettingsStyleViewController> screen(this);
    Settings& settings = Settings::shared();
    auto* section = new FormSection;
    section->setFooterTitle(QStringLiteral("You can set dark mode to use your desktop's appearance settings."));

    // Values are given before the rows join the form, so building runs no handler.
    auto* darkMode = new SwitchRow(Tag::darkMode);
    darkMode->setTitle(Tag::darkMode);
    // A set bInvertColors means the light theme, so the switch shows its negation.
    darkMode->setValue(!settings.bInvertColors);
    darkMode->onChange([screen](SwitchRow* row) {
        // Both a destroyed screen and an empty switch value are ignored.
        if (!screen || !row->value())
            return;
        const bool dark = *row->value();
        Settings& settings = Settings::shared();
        // switchTheme takes the opposite of the switch, which is the same sense as bInvertColors.
        VeltoroThemeManager::switchTheme(!dark, settings);
        if (dark) {
            logAppEvent(VeltoroAppEvent::buttonClicked(QStringLiteral("Dark Theme"), styleSettingsPage));
            logAppEvent(VeltoroAppEvent::changedTheme(QStringLiteral("Dark")));
        } else {
            logAppEvent(VeltoroAppEvent::buttonClicked(QStringLiteral("Light Theme"), styleSettingsPage));
            logAppEvent(VeltoroAppEvent::changedTheme(QStringLiteral("Light")));
        }
        // A theme chosen against the desktop's appearance stops following it.
        const InterfaceStyle style = screen->interfaceStyle();
        // For example, with the desktop dark and the switch turned off, the follow flag is cleared
        // both in memory and in the stored defaults. An unspecified desktop style never clears it.
        if ((style == InterfaceStyle::dark && !dark) || (style == InterfaceStyle::light && dark)) {
            settings.bThemeAuto = false;
            settings.defaults.setBool(SettingsKey::bThemeAuto, false);
        }
        // Turning the shown switch off runs its own handler.
        if (SwitchRow* useDevice = screen->userDeviceSettings)
            useDevice->setValue(settings.bThemeAuto);
    });
    section->append(darkMode);

    auto* useDevice = new SwitchRow(Tag::useDeviceSettings);
    useDevice->setTitle(Tag::useDeviceSettings);
    useDevice->setValue(settings.bThemeAuto);
    // Guarded because the follow switch's handler reaches the dark-mode row after this call
    // returns, and the row may be gone by then.
    const QPointer<SwitchRow> darkModeRow(darkMode);
    useDevice->onChange([screen, darkModeRow](SwitchRow* row) {
        if (!screen || !row->value())
            return;
        const bool follow = *row->value();
        Settings& settings = Settings::shared();
        settings.bThemeAuto = follow;
        settings.defaults.setBool(SettingsKey::bThemeAuto, follow);
        // Turning following off only stores the flag; the current theme stays as it is.
        if (follow) {
            const InterfaceStyle style = screen->interfaceStyle();
            // A dark desktop selects the dark theme (no inversion) and a light desktop selects the
            // light one; an unspecified style leaves the theme alone. For example, with the
            // desktop light and the switch turned on, switchTheme(true) runs. The dark-mode row is
            // then set to off, and its handler finds no conflict, so following stays on.
            if (style == InterfaceStyle::dark)
                VeltoroThemeManager::switchTheme(false, settings);
            else if (style == InterfaceStyle::light)
                VeltoroThemeManager::switchTheme(true, settings);
            // A changed switch logs the theme's own events first.
            if (darkModeRow)
                darkModeRow->setValue(!settings.bInvertColors);
        }
        // Logged whether following was turned on or off, after any theme events the dark-mode
        // row's handler has logged.
        logAppEvent(VeltoroAppEvent::buttonClicked(Tag::useDeviceSettings, QStringLiteral("Settings")));
        logAppEvent(VeltoroAppEvent::useDeviceThemeChanged(follow));
    });
    // Kept so the dark-mode handler can update this row; the QPointer empties itself if the row is
    // destroyed.
    userDeviceSettings = useDevice;
    section->append(useDevice);

    form.append(section);
}

void SettingsStyleViewController::setupIconSection(Form& form)
{
    const QPointer<SettingsStyleViewController> screen(this);
    auto* section = new FormSection(QStringLiteral("Icons"));
    auto* picker = new SocialProvidersPickerRow(Tag::icons);
    picker->cellSetup(
        [](SocialProvidersPickerCell* cell, SocialProvidersPickerRow*) { cell->setSocialProviders(iconGroups()); });
    // The handler reads the row's chosen value; an empty value or a locked icon changes nothing.
    picker->onCellSelection([screen](SocialProvidersPickerCell* cell, SocialProvidersPickerRow* row) {
        if (!screen || !row->value())
            return;
        const SocialProvider chosen = *row->value();
        if (!chosen.isUnlocked())
            return;
        // The icon change finishes in a callback, and the cell may be gone by then.
        const QPointer<SocialProvidersPickerCell> pickerCell(cell);
        AlternateIcons::shared().setAlternateIconName(
            chosen.name(), [pickerCell, chosen](const std::optional<QString>& error) {
                // A failure only writes a warning: the cell is not refreshed and no event is
                // logged.
                if (error) {
                    qWarning().noquote() << QStringLiteral("error ") + *error + u' ' + describe(chosen);
                    return;
                }
                if (pickerCell)
                    pickerCell->refresh();
                logAppEvent(VeltoroAppEvent::changeAppIcon(chosen.name()));
            });
    });
    section->append(picker);
    form.append(section);
}

VeltoroThemeManager::InterfaceStyle SettingsStyleViewController::interfaceStyle() const
{
    // Once the appearance object is destroyed the style is unspecified, which neither switch
    // handler treats as a desktop preference.
    return appearance_ ? appearance_->interfaceStyle() : InterfaceStyle::unspecified;
}
