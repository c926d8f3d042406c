/*
 * Names every key under which the settings store and the keychain keep a value, as one shared
 * QString per setting. SettingsTable's descriptors and the keychain counters in Settings take
 * their keys from here, so load, reset, assign and the older-file import all read and write under
 * the same strings. The key's text, not the member's name, is what is on disk. Changing a literal
 * makes the next load miss the stored value and fall back to the default, while renaming a member
 * changes nothing stored.
 */
#pragma once

#include <QString>

// The stored keys of the settings store, byte for byte (the odd spellings are
// stored contracts). The first group are user-default keys, the last three are
// keychain items.
struct SettingsKey {
    static inline const QString bInvertColors = QStringLiteral("bInvertColors");
    static inline const QString bThemeAuto = QStringLiteral("bThemeAuto");
    // Stored as "temperamentKeykey", not "temperamentKey". A load looks only for this exact text,
    // so the saved key survives only while the literal stays as it is.
    static inline const QString temperamentKey = QStringLiteral("temperamentKeykey");
    static inline const QString temperament = QStringLiteral("temperament");
    static inline const QString bUseEqualTemperament = QStringLiteral("bUseEqualTemperament");
    static inline const QString transposition = QStringLiteral("transposition");
    static inline const QString tuningWidth = QStringLiteral("tuningWidth");
    static inline const QString vibratoWidth = QStringLiteral("vibratoWidth");
    static inline const QString bIndicatorHorizontal = QStringLiteral("bIndicatorHorizontal");
    static inline const QString bAudioIn = QStringLiteral("bAudioIn");
    static inline const QString tuningIndicatorLine = QStringLiteral("tuningIndicatorLine");
    static inline const QString bHasBeenOnboarded = QStringLiteral("bHasBeenOnboarded");
    static inline const QString appOpenCount = QStringLiteral("appOpenCount");
    static inline const QString bHasStartedSession = QStringLiteral("bHasStartedSession");
    static inline const QString bDrawTunerVolume = QStringLiteral("bDrawTunerVolume");
    static inline const QString instrument = QStringLiteral("instrument");
    static inline const QString referenceA = QStringLiteral("referenceA");
    static inline const QString tuningHistoryLength = QStringLiteral("tuningHistoryLength");
    static inline const QString tuningNotation = QStringLiteral("tuningNotation");
    static inline const QString tuningDampening = QStringLiteral("tuningDampening");
    static inline const QString bTunerRangeStatic = QStringLiteral("bTunerRangeStatic");
    static inline const QString preferredMicDatasource = QStringLiteral("preferredMicDatasource");
    static inline const QString bAccentBeatOne = QStringLiteral("bAccentBeatOne");
    static inline const QString tempo = QStringLiteral("tempo");
    static inline const QString beatsPerMeasure = QStringLiteral("beatsPerMeasure");
    static inline const QString subdivision = QStringLiteral("subdivision");
    static inline const QString bMetronomeFlash = QStringLiteral("bMetronomeFlash");
    static inline const QString metronomeFlashLocation = QStringLiteral("metronomeFlashLocation");
    // The three click-sound keys keep the older beat names: accentSound is "upbeatSound",
    // nonAccentSound is "downbeatSound" and beat1AccentSound is "firstBeatSound". The older-file
    // import maps the matching UPBEATSOUND, DOWNBEATSOUND and FIRSTBEATSOUND elements onto these
    // same members.
    static inline const QString accentSound = QStringLiteral("upbeatSound");
    static inline const QString nonAccentSound = QStringLiteral("downbeatSound");
    static inline const QString beat1AccentSound = QStringLiteral("firstBeatSound");
    static inline const QString micSensitivity = QStringLiteral("micSensitivity");
    static inline const QString metronomeVolume = QStringLiteral("metronomeVolume");
    static inline const QString generatorVolume = QStringLiteral("generatorVolume");
    static inline const QString bOctaveRounding = QStringLiteral("bOctaveRounding");
    static inline const QString bShowToneGenerator = QStringLiteral("bShowToneGenerator");
    static inline const QString tunerComponent = QStringLiteral("tunerComponent");
    static inline const QString recordingReverb = QStringLiteral("recordingReverb");
    static inline const QString bRecordWithReverb = QStringLiteral("bRecordWithReverb");
    static inline const QString bCreatePracticeScore = QStringLiteral("bCreatePracticeScore");
    // sessionSort, practiceTrackerDB and lastAppOpen have no SettingsTable entry, nor do
    // tunerComponent, temperament and transposition. Their defaults sit with their members in
    // Settings rather than in a descriptor.
    static inline const QString sessionSort = QStringLiteral("sessionSort");
    static inline const QString practiceTrackerDB = QStringLiteral("practiceTrackerDB");
    static inline const QString lastAppOpen = QStringLiteral("lastAppOpen");

    // Keychain items.
    static inline const QString hasScored75Percent = QStringLiteral("hasScored75Percent");
    // The keychain holds these three counters as decimal text, not as numbers in the user
    // defaults. For example, a day count of 12 is kept as the text "12".
    static inline const QString hasScored90Percent = QStringLiteral("hasScored90Percent");
    static inline const QString appDayCount = QStringLiteral("appDayCount");
};
