/*
 * Builds each usage event from its factory and names it for analytics by switching over its case.
 * Each factory pairs the event's case with a parameter map whose keys are fixed for that case. The
 * map is filled once here and never changed afterwards, so name() and parameters() read a pair set
 * at construction. Most keys are snake_case, and value is the generic key for single settings. A
 * few cases use other keys or names, which are noted where they occur.
 */
#include "model/VeltoroAppEvent.h"

// Takes the map by value and moves it in, so the braced list each factory builds is stored without
// a second copy.
VeltoroAppEvent::VeltoroAppEvent(Case eventCase, QVariantMap parameters)
    : case_(eventCase)
    , parameters_(std::move(parameters))
{
}

// Uses the same page_name key that buttonClicked uses for its second argument.
VeltoroAppEvent VeltoroAppEvent::pageViewed(const QString& pageName)
{
    return VeltoroAppEvent(Case::pageViewed, { { QStringLiteral("page_name"), pageName } });
}

VeltoroAppEvent VeltoroAppEvent::buttonClicked(const QString& buttonName, const QString& pageName)
{
    // Two keys, button_name and page_name; QVariantMap keeps them sorted by key, not in the order
    // written here.
    return VeltoroAppEvent(Case::buttonClicked,
        { { QStringLiteral("button_name"), buttonName }, { QStringLiteral("page_name"), pageName } });
}

VeltoroAppEvent VeltoroAppEvent::changedTheme(const QString& name)
{
    return VeltoroAppEvent(Case::changedTheme, { { QStringLiteral("name"), name } });
}

VeltoroAppEvent VeltoroAppEvent::useDeviceThemeChanged(bool value)
{
    // Bool settings go under value: this one, octave rounding, metronome flash and play through
    // tuner all store a QVariant bool there.
    return VeltoroAppEvent(Case::useDeviceThemeChanged, { { QStringLiteral("value"), value } });
}

VeltoroAppEvent VeltoroAppEvent::viewedSupporter(const QString& url)
{
    // The url is stored as a plain QString; nothing here parses or checks it.
    return VeltoroAppEvent(Case::viewedSupporter, { { QStringLiteral("url"), url } });
}

VeltoroAppEvent VeltoroAppEvent::tunerDisplayChanged(const QString& orientation)
{
    // The key is orientation, and name() reports this case as tuner_orientation_changed rather
    // than a name built from tunerDisplay.
    return VeltoroAppEvent(Case::tunerDisplayChanged, { { QStringLiteral("orientation"), orientation } });
}

VeltoroAppEvent VeltoroAppEvent::tunerCalibrationChanged(float value)
{
    // Calibration goes under the generic value key; this factory and tunerDampeningChanged are the
    // only single-value factories that take a float.
    return VeltoroAppEvent(Case::tunerCalibrationChanged, { { QStringLiteral("value"), value } });
}

VeltoroAppEvent VeltoroAppEvent::tunerTemperamentChanged(const QString& value)
{
    return VeltoroAppEvent(Case::tunerTemperamentChanged, { { QStringLiteral("value"), value } });
}

VeltoroAppEvent VeltoroAppEvent::tunerTemperamentKeyChanged(const QString& value)
{
    return VeltoroAppEvent(Case::tunerTemperamentKeyChanged, { { QStringLiteral("value"), value } });
}

VeltoroAppEvent VeltoroAppEvent::tunerExperienceChanged(const QString& level)
{
    // Stored under level, not under the generic value key.
    return VeltoroAppEvent(Case::tunerExperienceChanged, { { QStringLiteral("level"), level } });
}

VeltoroAppEvent VeltoroAppEvent::tunerHistoryLengthChanged(int value)
{
    // The int settings all go under value as ints: this one, response speed, vibrato width, mic
    // sensitivity, reverb level and mini player speed, so for example a history length of 3 is
    // stored as the number 3.
    return VeltoroAppEvent(Case::tunerHistoryLengthChanged, { { QStringLiteral("value"), value } });
}

VeltoroAppEvent VeltoroAppEvent::tunerResponseSpeedChanged(int value)
{
    return VeltoroAppEvent(Case::tunerResponseSpeedChanged, { { QStringLiteral("value"), value } });
}

VeltoroAppEvent VeltoroAppEvent::tunerNotationChanged(const QString& value)
{
    return VeltoroAppEvent(Case::tunerNotationChanged, { { QStringLiteral("value"), value } });
}

VeltoroAppEvent VeltoroAppEvent::tunerDampeningChanged(float value)
{
    return VeltoroAppEvent(Case::tunerDampeningChanged, { { QStringLiteral("value"), value } });
}

VeltoroAppEvent VeltoroAppEvent::tunerTranspositionChanged(int value, const QString& instrumentName)
{
    // Unlike the single-value int factories, the amount goes under transposition and the
    // instrument under instrument_name, so for example -2 with an instrument name gives two
    // entries.
    return VeltoroAppEvent(Case::tunerTranspositionChanged,
        { { QStringLiteral("transposition"), value }, { QStringLiteral("instrument_name"), instrumentName } });
}

VeltoroAppEvent VeltoroAppEvent::tunerVibratoWidthChanged(int value)
{
    return VeltoroAppEvent(Case::tunerVibratoWidthChanged, { { QStringLiteral("value"), value } });
}

VeltoroAppEvent VeltoroAppEvent::tunerRangeChanged(const QString& value)
{
    return VeltoroAppEvent(Case::tunerRangeChanged, { { QStringLiteral("value"), value } });
}

VeltoroAppEvent VeltoroAppEvent::tunerMicSensitivityChanged(int value)
{
    return VeltoroAppEvent(Case::tunerMicSensitivityChanged, { { QStringLiteral("value"), value } });
}

VeltoroAppEvent VeltoroAppEvent::tunerLineIndicatorChanged(const QString& value)
{
    return VeltoroAppEvent(Case::tunerLineIndicatorChanged, { { QStringLiteral("value"), value } });
}

VeltoroAppEvent VeltoroAppEvent::savedTemperament(const QString& name, const QString& offsets)
{
    // The offsets arrive as one string and are stored as given; nothing here parses or checks
    // them.
    return VeltoroAppEvent(
        Case::savedTemperament, { { QStringLiteral("name"), name }, { QStringLiteral("offsets"), offsets } });
}

VeltoroAppEvent VeltoroAppEvent::reverbLevelChanged(int value)
{
    return VeltoroAppEvent(Case::reverbLevelChanged, { { QStringLiteral("value"), value } });
}

VeltoroAppEvent VeltoroAppEvent::toneGeneratorToneChanged(const QString& value)
{
    return VeltoroAppEvent(Case::toneGeneratorToneChanged, { { QStringLiteral("value"), value } });
}

VeltoroAppEvent VeltoroAppEvent::toneGeneratorOctaveRoundingChanged(bool value)
{
    return VeltoroAppEvent(Case::toneGeneratorOctaveRoundingChanged, { { QStringLiteral("value"), value } });
}

VeltoroAppEvent VeltoroAppEvent::metronomeFlashChanged(bool value)
{
    return VeltoroAppEvent(Case::metronomeFlashChanged, { { QStringLiteral("value"), value } });
}

VeltoroAppEvent VeltoroAppEvent::metronomeNonAccentChanged(const QString& value)
{
    return VeltoroAppEvent(Case::metronomeNonAccentChanged, { { QStringLiteral("value"), value } });
}

VeltoroAppEvent VeltoroAppEvent::metronomeAccentChanged(const QString& value)
{
    return VeltoroAppEvent(Case::metronomeAccentChanged, { { QStringLiteral("value"), value } });
}

VeltoroAppEvent VeltoroAppEvent::metronomeBeat1Changed(const QString& value)
{
    return VeltoroAppEvent(Case::metronomeBeat1Changed, { { QStringLiteral("value"), value } });
}

VeltoroAppEvent VeltoroAppEvent::metronomeFlashTypeChanged(const QString& value)
{
    return VeltoroAppEvent(Case::metronomeFlashTypeChanged, { { QStringLiteral("value"), value } });
}

VeltoroAppEvent VeltoroAppEvent::addedSiriShortcut(const QString& name)
{
    // The shortcut's name is stored under value, not under name, and the edit and delete events
    // below do the same.
    return VeltoroAppEvent(Case::addedSiriShortcut, { { QStringLiteral("value"), name } });
}

VeltoroAppEvent VeltoroAppEvent::editedSiriShortcut(const QString& name)
{
    return VeltoroAppEvent(Case::editedSiriShortcut, { { QStringLiteral("value"), name } });
}

VeltoroAppEvent VeltoroAppEvent::deletedSiriShortcut(const QString& name)
{
    return VeltoroAppEvent(Case::deletedSiriShortcut, { { QStringLiteral("value"), name } });
}

VeltoroAppEvent VeltoroAppEvent::sharedRecording(const QString& filename, const QString& to)
{
    // The recipient argument to is reported under the key channel; sharedSession does the same.
    return VeltoroAppEvent(
        Case::sharedRecording, { { QStringLiteral("filename"), filename }, { QStringLiteral("channel"), to } });
}

VeltoroAppEvent VeltoroAppEvent::sharedSession(const QString& name, const QString& to)
{
    return VeltoroAppEvent(
        Case::sharedSession, { { QStringLiteral("name"), name }, { QStringLiteral("channel"), to } });
}

VeltoroAppEvent VeltoroAppEvent::sessionSortChanged(const QString& value)
{
    return VeltoroAppEvent(Case::sessionSortChanged, { { QStringLiteral("value"), value } });
}

// The new name is sent as value, whereas sessionCreated and sharedSession send a session's name
// under name.
VeltoroAppEvent VeltoroAppEvent::sessionRenamed(const QString& value)
{
    return VeltoroAppEvent(Case::sessionRenamed, { { QStringLiteral("value"), value } });
}

VeltoroAppEvent VeltoroAppEvent::sessionCreated(
    const QString& name, float duration, int fileSize, int notes, int percentInTune)
{
    // The only factory with five parameters, and the only one whose keys are camelCase (fileSize,
    // percentInTune); duration is stored as a float and the counts are stored as ints.
    return VeltoroAppEvent(Case::sessionCreated,
        { { QStringLiteral("name"), name }, { QStringLiteral("duration"), duration },
            { QStringLiteral("fileSize"), fileSize }, { QStringLiteral("notes"), notes },
            { QStringLiteral("percentInTune"), percentInTune } });
}

VeltoroAppEvent VeltoroAppEvent::miniPlayerSpeedChanged(int value)
{
    return VeltoroAppEvent(Case::miniPlayerSpeedChanged, { { QStringLiteral("value"), value } });
}

VeltoroAppEvent VeltoroAppEvent::miniPlayerPlayThroughTunerChanged(bool value)
{
    return VeltoroAppEvent(Case::miniPlayerPlayThroughTunerChanged, { { QStringLiteral("value"), value } });
}

VeltoroAppEvent VeltoroAppEvent::launchedApp(const QString& value)
{
    return VeltoroAppEvent(Case::launchedApp, { { QStringLiteral("value"), value } });
}

VeltoroAppEvent VeltoroAppEvent::changeAppIcon(const QString& value)
{
    return VeltoroAppEvent(Case::changeAppIcon, { { QStringLiteral("value"), value } });
}

// Maps each case to its fixed analytics string. The switch has no default label, so a compiler
// warning for unhandled enumerators flags any case added to the enum without a name here.
QString VeltoroAppEvent::name() const
{
    switch (case_) {
    case Case::pageViewed:
        return QStringLiteral("page_viewed");
    case Case::buttonClicked:
        return QStringLiteral("button_clicked");
    case Case::changedTheme:
        return QStringLiteral("changed_theme");
    case Case::useDeviceThemeChanged:
        return QStringLiteral("use_device_theme_changed");
    case Case::viewedSupporter:
        return QStringLiteral("viewed_supporter");
    case Case::tunerDisplayChanged:
        // Named after the orientation parameter, not after the case.
        return QStringLiteral("tuner_orientation_changed");
    case Case::tunerCalibrationChanged:
        return QStringLiteral("tuner_calibration_changed");
    case Case::tunerTemperamentChanged:
        return QStringLiteral("tuner_temperament_changed");
    case Case::tunerTemperamentKeyChanged:
        return QStringLiteral("tuner_temperament_key_changed");
    case Case::tunerExperienceChanged:
        return QStringLiteral("tuner_experience_changed");
    case Case::tunerHistoryLengthChanged:
        return QStringLiteral("tuner_history_length_changed");
    case Case::tunerResponseSpeedChanged:
        return QStringLiteral("tuner_response_speed_changed");
    case Case::tunerNotationChanged:
        return QStringLiteral("tuner_notation_changed");
    case Case::tunerDampeningChanged:
        return QStringLiteral("tuner_dampening_changed");
    case Case::tunerTranspositionChanged:
        return QStringLiteral("tuner_transposition_changed");
    case Case::tunerVibratoWidthChanged:
        return QStringLiteral("tuner_vibrato_width_changed");
    case Case::tunerRangeChanged:
        return QStringLiteral("tuner_range_changed");
    case Case::tunerMicSensitivityChanged:
        return QStringLiteral("tuner_mic_sensitivity_changed");
    case Case::tunerLineIndicatorChanged:
        return QStringLiteral("tuner_line_indicator_changed");
    case Case::savedTemperament:
        return QStringLiteral("saved_temperament");
    case Case::reverbLevelChanged:
        return QStringLiteral("reverb_level_changed");
    case Case::toneGeneratorToneChanged:
        return QStringLiteral("tone_generator_tone_changed");
    case Case::toneGeneratorOctaveRoundingChanged:
        return QStringLiteral("tone_generator_octave_rounding_changed");
    case Case::metronomeFlashChanged:
        return QStringLiteral("metronome_flash_changed");
    case Case::metronomeNonAccentChanged:
        // The sent name spells nonaccent as one word, whereas the case splits NonAccent.
        return QStringLiteral("metronome_nonaccent_changed");
    case Case::metronomeAccentChanged:
        return QStringLiteral("metronome_accent_changed");
    case Case::metronomeBeat1Changed:
        return QStringLiteral("metronome_beat1_changed");
    case Case::metronomeFlashTypeChanged:
        return QStringLiteral("metronome_flash_type_changed");
    case Case::addedSiriShortcut:
        return QStringLiteral("added_siri_shortcut");
    case Case::editedSiriShortcut:
        return QStringLiteral("edited_siri_shortcut");
    case Case::deletedSiriShortcut:
        return QStringLiteral("deleted_siri_shortcut");
    case Case::sharedRecording:
        return QStringLiteral("shared_recording");
    case Case::sharedSession:
        return QStringLiteral("shared_session");
    case Case::sessionSortChanged:
        return QStringLiteral("session_sort_changed");
    case Case::sessionRenamed:
        return QStringLiteral("session_renamed");
    case Case::sessionCreated:
        return QStringLiteral("session_created");
    case Case::miniPlayerSpeedChanged:
        return QStringLiteral("mini_player_speed_changed");
    case Case::miniPlayerPlayThroughTunerChanged:
        // Sent without a mini_player prefix, unlike mini_player_speed_changed above.
        return QStringLiteral("play_through_tuner_changed");
    case Case::launchedApp:
        return QStringLiteral("launched_app");
    case Case::changeAppIcon:
        // The sent name says changed, while the case and its factory say change.
        return QStringLiteral("changed_app_icon");
    }
    // Reached only when case_ holds a value outside the listed enumerators; every factory passes a
    // listed one, so events made by the factories never get this empty name.
    return QString();
}
