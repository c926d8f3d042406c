/*
 * Builds the Sessions & Recordings form: a recording-reverb switch, a level slider that shows only
 * while the switch is on, and a practice-score switch, each writing to Settings::shared() and
 * logging an event. The form is built once, in viewDidLoad. Each appearance then calls reload(),
 * and each time the page is shown a page-view event is logged.
 */
#include "settings/SettingsSessionsViewController.h"

#include "model/Settings.h"
#include "model/SettingsTable.h"
#include "model/VeltoroAnalytics.h"
#include "model/VeltoroAppEvent.h"
#include "platform/gui/Form.h"
#include "platform/gui/NavigationController.h"
#include "platform/gui/SliderRow.h"
#include "platform/gui/SwitchRow.h"

#include <cmath>

namespace {

const QString sessionSettingsPage = QStringLiteral("Session Settings");
const QString reverbEnabled = QStringLiteral("Reverb Enabled");

} // namespace

SettingsSessionsViewController::SettingsSessionsViewController(QWidget* parent)
    : SettingsBaseViewController(parent)
{
}

// Turns a 0–1 level into a whole percent for analytics by truncating toward zero after narrowing
// to float: 0.456 gives 45.6, which becomes 45, and 1.0 gives 100.
int SettingsSessionsViewController::reverbLevelEventValue(double level)
{
    return int(std::trunc(float(level) * 100.0f));
}

void SettingsSessionsViewController::viewDidLoad()
{
    SettingsBaseViewController::viewDidLoad();
    NavigationItem::of(this)->setTitle(QStringLiteral("Sessions & Recordings Settings"));
    auto* form = new Form;
    buildForm(*form);
    setForm(form);
}

void SettingsSessionsViewController::viewWillAppear(bool animated)
{
    SettingsBaseViewController::viewWillAppear(animated);
    reload();
}

void SettingsSessionsViewController::viewDidAppear(bool animated)
{
    SettingsBaseViewController::viewDidAppear(animated);
    logAppEvent(VeltoroAppEvent::pageViewed(sessionSettingsPage));
}

void SettingsSessionsViewController::buildForm(Form& form)
{
    Settings& settings = Settings::shared();
    auto* reverbSection = new FormSection(QStringLiteral("Recording Reverb"));

    // The level slider's hide condition finds this switch by its tag.
    auto* reverb = new SwitchRow(reverbEnabled);
    reverb->setTitle(QStringLiteral("Add Reverb While Recording"));
    reverb->setValue(settings.bRecordWithReverb.value());
    // A switch with no value changes nothing and logs nothing.
    reverb->onChange([](SwitchRow* row) {
        if (!row->value())
            return;
        const bool on = *row->value();
        // The member's handler stores it and sets the recorder's filter.
        Settings::shared().bRecordWithReverb = on;
        logAppEvent(VeltoroAppEvent::buttonClicked(
            on ? QStringLiteral("Reverb On") : QStringLiteral("Reverb Off"), sessionSettingsPage));
    });
    reverbSection->append(reverb);

    auto* level = new SliderRow(QStringLiteral("Reverb Level"));
    level->setTitle(QStringLiteral("Level"));
    level->setRange(0, 1);
    level->setValue(settings.recordingReverb.value());
    // Unlike the metronome's flash picker, this slider is hidden when the switch is missing, has
    // no value, or is off, because value_or(false) counts a missing value as off.
    level->setHidden(FormCondition::function({ reverbEnabled }, [](const Form& form) {
        auto* row = form.rowBy<SwitchRow>(reverbEnabled);
        return !row || !row->value().value_or(false);
    }));
    level->onChange([](SliderRow* row) {
        if (!row->value())
            return;
        // The slider's double is narrowed to float for storage, while the analytics event receives
        // the truncated percent computed from the unnarrowed value.
        Settings::shared().recordingReverb = float(*row->value());
        logAppEvent(VeltoroAppEvent::reverbLevelChanged(reverbLevelEventValue(*row->value())));
    });
    reverbSection->append(level);
    form.append(reverbSection);

    auto* statsSection = new FormSection(QStringLiteral("Practice Sessions"));
    statsSection->setFooterTitle(
        QStringLiteral("Turn this on to receive a practice session score and note stats at the end of each practice "
                       "session recording. Turn this off if you do not want to receive a practice session or note "
                       "stats."));
    auto* stats = new SwitchRow;
    stats->setTitle(QStringLiteral("Practice Score/Note Stats"));
    stats->setValue(settings.bCreatePracticeScore);
    stats->onChange([](SwitchRow* row) {
        if (!row->value())
            return;
        const bool on = *row->value();
        Settings& settings = Settings::shared();
        // This row stores through assign with its table descriptor, whereas the reverb rows assign
        // directly to their Settings members.
        settings.assign(SettingsTable::bCreatePracticeScore, settings.bCreatePracticeScore, on);
        logAppEvent(VeltoroAppEvent::buttonClicked(
            on ? QStringLiteral("Practice Session On") : QStringLiteral("Practice Session Off"), sessionSettingsPage));
    });
    statsSection->append(stats);
    form.append(statsSection);
}
