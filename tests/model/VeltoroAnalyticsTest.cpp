/*
 * Checks the analytics event vocabulary and its delivery. Each event factory must produce its
 * exact event name and a parameter map whose keys, values and value types match a hand-written
 * table in declaration order. Logging through the shared analytics object must then reach an
 * installed recording provider.
 */
#include "model/VeltoroAnalytics.h"

#include "support/RecordingAnalyticsProvider.h"

#include <gtest/gtest.h>

namespace {

using E = VeltoroAppEvent;

// One expected row: a built event, the name it must report, and the parameters it must carry.
struct EventCase {
    E event;
    const char* name;
    QVariantMap parameters;
};

// Every case of the vocabulary with its exact event name, keys, values and value types.
std::vector<EventCase> vocabulary()
{
    // Rows follow the event enum's declaration order. Names are fixed strings, not derived from
    // factory names; for example, tunerDisplayChanged reports tuner_orientation_changed and
    // changeAppIcon reports changed_app_icon.
    return {
        { E::pageViewed("Tuner"), "page_viewed", { { "page_name", "Tuner" } } },
        { E::buttonClicked("Show Tuner", "Main"), "button_clicked",
            { { "button_name", "Show Tuner" }, { "page_name", "Main" } } },
        { E::changedTheme("Dark"), "changed_theme", { { "name", "Dark" } } },
        { E::useDeviceThemeChanged(false), "use_device_theme_changed", { { "value", false } } },
        { E::viewedSupporter("https://x"), "viewed_supporter", { { "url", "https://x" } } },
        { E::tunerDisplayChanged("vertical"), "tuner_orientation_changed", { { "orientation", "vertical" } } },
        { E::tunerCalibrationChanged(442.5f), "tuner_calibration_changed", { { "value", 442.5f } } },
        { E::tunerTemperamentChanged("Werckmeister"), "tuner_temperament_changed", { { "value", "Werckmeister" } } },
        { E::tunerTemperamentKeyChanged("C"), "tuner_temperament_key_changed", { { "value", "C" } } },
        { E::tunerExperienceChanged("Pro"), "tuner_experience_changed", { { "level", "Pro" } } },
        { E::tunerHistoryLengthChanged(200), "tuner_history_length_changed", { { "value", 200 } } },
        { E::tunerResponseSpeedChanged(3), "tuner_response_speed_changed", { { "value", 3 } } },
        { E::tunerNotationChanged("German"), "tuner_notation_changed", { { "value", "German" } } },
        { E::tunerDampeningChanged(350.0f), "tuner_dampening_changed", { { "value", 350.0f } } },
        { E::tunerTranspositionChanged(-2, "Clarinet"), "tuner_transposition_changed",
            { { "transposition", -2 }, { "instrument_name", "Clarinet" } } },
        { E::tunerVibratoWidthChanged(4), "tuner_vibrato_width_changed", { { "value", 4 } } },
        { E::tunerRangeChanged("static"), "tuner_range_changed", { { "value", "static" } } },
        { E::tunerMicSensitivityChanged(45), "tuner_mic_sensitivity_changed", { { "value", 45 } } },
        { E::tunerLineIndicatorChanged("none"), "tuner_line_indicator_changed", { { "value", "none" } } },
        { E::savedTemperament("Mine", "0,1"), "saved_temperament", { { "name", "Mine" }, { "offsets", "0,1" } } },
        { E::reverbLevelChanged(50), "reverb_level_changed", { { "value", 50 } } },
        { E::toneGeneratorToneChanged("Sine Wave"), "tone_generator_tone_changed", { { "value", "Sine Wave" } } },
        { E::toneGeneratorOctaveRoundingChanged(true), "tone_generator_octave_rounding_changed",
            { { "value", true } } },
        { E::metronomeFlashChanged(true), "metronome_flash_changed", { { "value", true } } },
        { E::metronomeNonAccentChanged("Click"), "metronome_nonaccent_changed", { { "value", "Click" } } },
        { E::metronomeAccentChanged("Clock"), "metronome_accent_changed", { { "value", "Clock" } } },
        { E::metronomeBeat1Changed("Bell"), "metronome_beat1_changed", { { "value", "Bell" } } },
        { E::metronomeFlashTypeChanged("Tab"), "metronome_flash_type_changed", { { "value", "Tab" } } },
        { E::addedSiriShortcut("Start Metronome"), "added_siri_shortcut", { { "value", "Start Metronome" } } },
        { E::editedSiriShortcut("Play A"), "edited_siri_shortcut", { { "value", "Play A" } } },
        { E::deletedSiriShortcut("Play F"), "deleted_siri_shortcut", { { "value", "Play F" } } },
        { E::sharedRecording("a.m4a", "mail"), "shared_recording", { { "filename", "a.m4a" }, { "channel", "mail" } } },
        { E::sharedSession("Etude", "files"), "shared_session", { { "name", "Etude" }, { "channel", "files" } } },
        { E::sessionSortChanged("name"), "session_sort_changed", { { "value", "name" } } },
        { E::sessionRenamed("New"), "session_renamed", { { "value", "New" } } },
        { E::sessionCreated("Session", 12.5f, 2048, 7, 81), "session_created",
            { { "name", "Session" }, { "duration", 12.5f }, { "fileSize", 2048 }, { "notes", 7 },
                { "percentInTune", 81 } } },
        { E::miniPlayerSpeedChanged(2), "mini_player_speed_changed", { { "value", 2 } } },
        { E::miniPlayerPlayThroughTunerChanged(false), "play_through_tuner_changed", { { "value", false } } },
        { E::launchedApp("shortcut"), "launched_app", { { "value", "shortcut" } } },
        { E::changeAppIcon("Gold"), "changed_app_icon", { { "value", "Gold" } } },
    };
}

TEST(VeltoroAnalyticsTest, EveryEventHasItsNameAndTypedParameters)
{
    const auto cases = vocabulary();
    // The last row must be changeAppIcon. Together with the per-row index check, a case declared
    // without a row here shifts the later indices and fails.
    EXPECT_EQ(static_cast<int>(cases.back().event.eventCase()), static_cast<int>(E::Case::changeAppIcon));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const EventCase& c = cases[i];
        EXPECT_EQ(static_cast<std::size_t>(c.event.eventCase()), i) << c.name << ": declaration order";
        EXPECT_EQ(c.event.name(), QString(c.name));
        const QVariantMap parameters = c.event.parameters();
        // Key lists are compared first, so a missing or extra parameter fails even when every
        // listed value matches.
        EXPECT_EQ(parameters.keys(), c.parameters.keys()) << c.name;
        for (auto it = c.parameters.begin(); it != c.parameters.end(); ++it) {
            const QVariant actual = parameters.value(it.key());
            // QVariant of a char literal is a QString; compare types as well as values.
            const QVariant expected
                = it.value().typeId() == QMetaType::QString ? QVariant(it.value().toString()) : it.value();
            // The type is checked on its own because QVariant equality can compare numbers across
            // types; an int sent where a float is expected would otherwise pass.
            EXPECT_EQ(actual.typeId(), expected.typeId()) << c.name << " " << it.key().toStdString();
            EXPECT_EQ(actual, expected) << c.name << " " << it.key().toStdString();
        }
    }
}

// The recorder must receive both events in the order logged. The bool parameter must stay a bool,
// and the string parameters must arrive as QString.
TEST(VeltoroAnalyticsTest, LoggingReachesTheClientsProviders)
{
    auto recorder = RecordingAnalyticsProvider::install();
    VeltoroAnalytics::shared().log(E::useDeviceThemeChanged(false));
    VeltoroAnalytics::shared().log(E::buttonClicked("Show Tuner", "Main"));
    ASSERT_EQ(recorder->events.size(), 2u);
    EXPECT_EQ(recorder->events[0].name, "use_device_theme_changed");
    EXPECT_EQ(recorder->events[0].parameters.value("value").typeId(), QMetaType::Bool);
    EXPECT_EQ(recorder->events[1].parameters,
        (QVariantMap { { "button_name", QString("Show Tuner") }, { "page_name", QString("Main") } }));
    // Exactly one provider is registered, so the two recorded events are everything the log calls
    // produced.
    EXPECT_EQ(VeltoroAnalytics::shared().analytics.providerCount(), 1);
}

}
