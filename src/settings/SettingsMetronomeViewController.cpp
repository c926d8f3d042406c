/*
 * Builds the metronome settings form: three click-sound lists, a volume slider, a flash switch
 * with a location picker, and a button that opens the tempo-session screen. Each row takes its
 * starting value from Settings::shared() when it is built, and its change handler writes the new
 * value back and usually logs an analytics event. viewWillAppear builds a fresh form on every
 * appearance, so values changed on a pushed screen show when the musician returns. The
 * tempo-session screen gets callbacks rather than a session object, and each callback asks the
 * audio service for the current session when it runs.
 */
#include "settings/SettingsMetronomeViewController.h"

#include "audio/AudioService.h"
#include "audio/TempoSession.h"
#include "model/MetronomeTables.h"
#include "model/Settings.h"
#include "model/SettingsTable.h"
#include "model/VeltoroAnalytics.h"
#include "model/VeltoroAppEvent.h"
#include "platform/gui/ButtonRow.h"
#include "platform/gui/Form.h"
#include "platform/gui/LinkSettingsViewController.h"
#include "platform/gui/NavigationController.h"
#include "platform/gui/PushRow.h"
#include "platform/gui/SegmentedRow.h"
#include "platform/gui/SliderRow.h"
#include "platform/gui/SwitchRow.h"
#include "settings/ConfigureSelector.h"
#include "ui/BaseSelectorViewController.h"

#include <QPointer>

namespace {

// This string is both the flash switch's tag and its title, and the location row's hide condition
// looks the switch up by this tag, so the two must stay the same.
const QString visualFlash = QStringLiteral("Visual Flash");
const QString flashLocation = QStringLiteral("Flash Location");
// The flash locations in stored order: 0 full screen, 1 centre, 2 bottom.
const QStringList flashLocations
    = { QStringLiteral("Full Screen"), QStringLiteral("Center"), QStringLiteral("Bottom") };

// One of the three click-sound rows: its setting, the member it sets and its event.
struct SoundRow {
    QString title;
    const SettingDescriptor<int>& setting;
    // The Settings member that holds the stored position in clickSoundNames(). It supplies the
    // row's starting name and is handed to assign together with the table descriptor.
    int Settings::*member;
    // Builds the analytics event from the chosen sound's name.
    VeltoroAppEvent (*event)(const QString&);
};

// Settings store each sound as an index into clickSoundNames(), not as a name, so this row
// converts between the two in both directions.
PushRow<QString>* soundRow(const SoundRow& sound)
{
    Settings& settings = Settings::shared();
    const QStringList& names = clickSoundNames();
    auto* row = new PushRow<QString>;
    row->setTitle(sound.title);
    row->setOptions(names);
    // A stored position outside the list shows no name until the musician picks one.
    const int stored = settings.*sound.member;
    if (stored >= 0 && stored < names.size())
        row->setValue(names.at(stored));
    // Each time the list opens, a new selector is made, and configureSelector prepares it from the
    // presenting form controller.
    row->setSelectorProvider([] { return new BaseSelectorViewController<QString>; });
    row->onPresent([](FormViewController* from, SelectorViewController<QString>* to) { configureSelector(from, to); });
    // The chosen name is mapped back to its index, so picking the third name stores 2. A cleared
    // value, or a name that is no longer in the list (index -1), leaves the setting and the
    // analytics untouched.
    row->onChange([sound](PushRow<QString>* changed) {
        const qsizetype position = changed->value() ? clickSoundNames().indexOf(*changed->value()) : -1;
        if (position < 0)
            return;
        Settings& settings = Settings::shared();
        settings.assign(sound.setting, settings.*sound.member, int(position));
        logAppEvent(sound.event(*changed->value()));
    });
    return row;
}

} // namespace

SettingsMetronomeViewController::SettingsMetronomeViewController(QWidget* parent)
    : SettingsBaseViewController(parent)
{
}

void SettingsMetronomeViewController::viewDidLoad()
{
    SettingsBaseViewController::viewDidLoad();
    NavigationItem::of(this)->setTitle(QStringLiteral("Metronome Settings"));
}

void SettingsMetronomeViewController::viewWillAppear(bool animated)
{
    SettingsBaseViewController::viewWillAppear(animated);
    auto* form = new Form;
    buildMetronomeForm(*form);
    setForm(form);
}

void SettingsMetronomeViewController::viewDidAppear(bool animated)
{
    SettingsBaseViewController::viewDidAppear(animated);
    logAppEvent(VeltoroAppEvent::pageViewed(QStringLiteral("Metronome Settings")));
}

void SettingsMetronomeViewController::buildMetronomeForm(Form& form)
{
    buildAudioSection(form);
    buildFlashSection(form);
    buildSyncSection(form);
}

void SettingsMetronomeViewController::buildAudioSection(Form& form)
{
    auto* section = new FormSection(QStringLiteral("Audio"));
    // The order of this array is the order of the rows in the section.
    const SoundRow sounds[] = {
        { QStringLiteral("Downbeat Accent Sound"), SettingsTable::beat1AccentSound, &Settings::beat1AccentSound,
            &VeltoroAppEvent::metronomeBeat1Changed },
        { QStringLiteral("Subdivision Sound"), SettingsTable::nonAccentSound, &Settings::nonAccentSound,
            &VeltoroAppEvent::metronomeNonAccentChanged },
        { QStringLiteral("Subdivision Accent Sound"), SettingsTable::accentSound, &Settings::accentSound,
            &VeltoroAppEvent::metronomeAccentChanged },
    };
    for (const SoundRow& sound : sounds)
        section->append(soundRow(sound));

    auto* volume = new SliderRow;
    volume->setTitle(QStringLiteral("Volume"));
    // The slider covers 0 to 1, and its double value is narrowed to float when stored. A slider
    // with no value stores nothing.
    volume->setRange(0, 1);
    volume->setValue(Settings::shared().metronomeVolume);
    volume->onChange([](SliderRow* row) {
        if (!row->value())
            return;
        Settings& settings = Settings::shared();
        settings.assign(SettingsTable::metronomeVolume, settings.metronomeVolume, float(*row->value()));
    });
    section->append(volume);
    form.append(section);
}

void SettingsMetronomeViewController::buildFlashSection(Form& form)
{
    Settings& settings = Settings::shared();
    auto* section = new FormSection(QStringLiteral("Flash"));

    // The tag lets the location row's hide condition find this switch.
    auto* flash = new SwitchRow(visualFlash);
    flash->setTitle(visualFlash);
    flash->setValue(settings.bMetronomeFlash.value());
    // A switch with no value changes nothing. This row writes through bMetronomeFlash.setValue
    // rather than through assign with a table descriptor.
    flash->onChange([](SwitchRow* row) {
        if (!row->value())
            return;
        Settings::shared().bMetronomeFlash.setValue(*row->value());
        logAppEvent(VeltoroAppEvent::metronomeFlashChanged(*row->value()));
    });
    section->append(flash);

    auto* location = new SegmentedRow<QString>(flashLocation);
    location->setOptions(flashLocations);
    // Any other stored location shows no segment until the musician picks one.
    if (settings.metronomeFlashLocation >= 0 && settings.metronomeFlashLocation < flashLocations.size())
        location->setValue(flashLocations.at(settings.metronomeFlashLocation));
    // The picker hides when the switch is missing or explicitly off. A switch that has no value
    // leaves the picker shown. The condition names the switch's tag as the row it depends on.
    location->setHidden(FormCondition::function({ visualFlash }, [](const Form& form) {
        auto* row = form.rowBy<SwitchRow>(visualFlash);
        return !row || (row->value() && !*row->value());
    }));
    location->onChange([](SegmentedRow<QString>* row) {
        // The picked segment's index is what gets stored: "Bottom" stores 2. An unknown or empty
        // value stores nothing.
        const qsizetype position = row->value() ? flashLocations.indexOf(*row->value()) : -1;
        if (position < 0)
            return;
        Settings& settings = Settings::shared();
        settings.assign(SettingsTable::metronomeFlashLocation, settings.metronomeFlashLocation, int(position));
        logAppEvent(VeltoroAppEvent::metronomeFlashTypeChanged(*row->value()));
    });
    section->append(location);
    form.append(section);
}

void SettingsMetronomeViewController::buildSyncSection(Form& form)
{
    auto* section = new FormSection(QStringLiteral("Sync"));
    auto* sync = new ButtonRow;
    // The Enabled/Disabled label is read only when the form is built, and the rebuild in
    // viewWillAppear refreshes it after the tempo screen is closed.
    const bool enabled = AudioService::sharedInstance().isLinkEnabled();
    sync->setTitle(QStringLiteral("Sync Metronomes (%1)").arg(enabled ? "Enabled" : "Disabled"));
    // The row's closure can outlive this controller. Once the controller is destroyed, the
    // QPointer becomes null and a tap does nothing.
    QPointer<SettingsMetronomeViewController> self(this);
    sync->onCellSelection([self](ButtonCell*, ButtonRow*) {
        if (self)
            self->showTempoSessionSettings();
    });
    section->append(sync);
    form.append(section);
}

void SettingsMetronomeViewController::showTempoSessionSettings()
{
    // When the audio service has no session, or there is no navigation controller, the tap opens
    // nothing.
    if (!AudioService::sharedInstance().getLinkRef())
        return;
    NavigationController* navigation = NavigationController::of(this);
    if (!navigation)
        return;
    // The session is looked up on every use: the audio service may replace it.
    LinkSettingsViewController::Session session {
        [] {
            const TempoSession* link = AudioService::sharedInstance().getLinkRef();
            return link && link->isEnabled();
        },
        [](bool on) {
            if (TempoSession* link = AudioService::sharedInstance().getLinkRef())
                link->setEnabled(on);
        },
        []() -> std::size_t {
            const TempoSession* link = AudioService::sharedInstance().getLinkRef();
            return link ? link->numPeers() : 0;
        },
    };
    // The page-view event is logged before the screen is pushed.
    logAppEvent(VeltoroAppEvent::pageViewed(QStringLiteral("Ableton Sync")));
    navigation->pushViewController(new LinkSettingsViewController(std::move(session)), true);
}
