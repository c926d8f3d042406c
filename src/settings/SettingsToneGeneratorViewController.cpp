/*
 * Builds the tone generator settings screen as one form section with a waveform picker, a volume
 * slider and an octave-rounding switch. Each row starts from the current value in
 * Settings::shared(). On change, each row writes the new value back, and the waveform and switch
 * rows also log an analytics event. viewDidLoad builds and installs the form once, and
 * viewWillAppear calls reload so the rows show current values each time the screen returns.
 */
#include "settings/SettingsToneGeneratorViewController.h"

#include "model/Settings.h"
#include "model/SettingsTable.h"
#include "model/ToneGeneratorSounds.h"
#include "model/VeltoroAnalytics.h"
#include "model/VeltoroAppEvent.h"
#include "platform/gui/Form.h"
#include "platform/gui/NavigationController.h"
#include "platform/gui/PushRow.h"
#include "platform/gui/SliderRow.h"
#include "platform/gui/SwitchRow.h"
#include "settings/ConfigureSelector.h"
#include "ui/BaseSelectorViewController.h"

namespace {

// Used as the waveform row's title; the row's tag is "Sound".
const QString toneTitle = QStringLiteral("Tone");

} // namespace

SettingsToneGeneratorViewController::SettingsToneGeneratorViewController(QWidget* parent)
    : SettingsBaseViewController(parent)
{
}

void SettingsToneGeneratorViewController::viewDidLoad()
{
    SettingsBaseViewController::viewDidLoad();
    NavigationItem::of(this)->setTitle(QStringLiteral("Tone Generator Settings"));
    auto* form = new Form;
    buildToneGeneratorSection(*form);
    setForm(form);
}

void SettingsToneGeneratorViewController::viewWillAppear(bool animated)
{
    SettingsBaseViewController::viewWillAppear(animated);
    reload();
}

void SettingsToneGeneratorViewController::viewDidAppear(bool animated)
{
    SettingsBaseViewController::viewDidAppear(animated);
    logAppEvent(VeltoroAppEvent::pageViewed(QStringLiteral("Tone Generator Settings")));
}

void SettingsToneGeneratorViewController::buildToneGeneratorSection(Form& form)
{
    Settings& settings = Settings::shared();
    auto* section = new FormSection;
    section->setFooterTitle(QStringLiteral("Automatically round to the next octave when playing scales and arpeggios. "
                                           "If you don't like the octave jumps, turn this off."));

    // The options are the raw names in allCases order, and the change handler maps the chosen name
    // back with fromRawValue, so both sides must use the same strings.
    QStringList waveforms;
    for (ToneGeneratorSounds sound : ToneGeneratorSounds::allCases())
        waveforms << sound.rawValue();
    auto* tone = new PushRow<QString>(QStringLiteral("Sound"));
    tone->setTitle(toneTitle);
    tone->setOptions(waveforms);
    // The store keeps the waveform within the four; anything else shows no name.
    if (const std::optional<ToneGeneratorSounds> current = ToneGeneratorSounds::fromPosition(settings.instrument))
        tone->setValue(current->rawValue());
    // The provider returns a new plain string selector on each call.
    tone->setSelectorProvider([] { return new BaseSelectorViewController<QString>; });
    tone->onPresent([](FormViewController* from, SelectorViewController<QString>* to) { configureSelector(from, to); });
    tone->onChange([](PushRow<QString>* row) {
        // An empty row value, or a name that matches no waveform, stores and logs nothing.
        const std::optional<ToneGeneratorSounds> chosen
            = row->value() ? ToneGeneratorSounds::fromRawValue(*row->value()) : std::nullopt;
        if (!chosen)
            return;
        // The member's handler sends the waveform to the patch and stores it.
        Settings::shared().instrument = chosen->position();
        logAppEvent(VeltoroAppEvent::toneGeneratorToneChanged(chosen->rawValue()));
    });
    section->append(tone);

    auto* volume = new SliderRow;
    volume->setTitle(QStringLiteral("Volume"));
    // The slider runs from 0 to 1, and its value is stored as a float; an empty value is skipped.
    volume->setRange(0, 1);
    volume->setValue(settings.generatorVolume);
    volume->onChange([](SliderRow* row) {
        if (!row->value())
            return;
        Settings& settings = Settings::shared();
        settings.assign(SettingsTable::generatorVolume, settings.generatorVolume, float(*row->value()));
    });
    section->append(volume);

    auto* rounding = new SwitchRow;
    rounding->setTitle(QStringLiteral("Auto Octave Rounding"));
    rounding->setValue(settings.bOctaveRounding);
    rounding->onChange([](SwitchRow* row) {
        // This tests for a missing value, not for false, so turning the switch off still stores
        // and logs false.
        if (!row->value())
            return;
        Settings& settings = Settings::shared();
        settings.assign(SettingsTable::bOctaveRounding, settings.bOctaveRounding, *row->value());
        logAppEvent(VeltoroAppEvent::toneGeneratorOctaveRoundingChanged(*row->value()));
    });
    section->append(rounding);

    form.append(section);
}
