#pragma once

#include "model/SettingDescriptor.h"
#include "model/SettingsKey.h"

// The settings store's plain values: key, default, whether the patch hears them, and the
// range a value read from a file is brought into before anything uses it (dampening and
// microphone sensitivity keep what is stored: only the patch hears them, through its own
// range).
// Load, reset and the older-file import take their keys and defaults from here, and
// tests/audio/PatchSettingsTest checks the patch's own starting values against the
// defaults of those the patch hears. Settings whose values are types of their own
// (temperament, key, notation, transposition, ...) keep their defaults beside their types.
struct SettingsTable {
    using K = SettingsKey;

    static constexpr SettingDescriptor<bool> bHasBeenOnboarded { K::bHasBeenOnboarded, false };
    static constexpr SettingDescriptor<bool> bHasStartedSession { K::bHasStartedSession, false };
    static constexpr SettingDescriptor<bool> bInvertColors { K::bInvertColors, true };
    static constexpr SettingDescriptor<bool> bThemeAuto { K::bThemeAuto, false };
    static constexpr SettingDescriptor<int> appOpenCount { K::appOpenCount, 0 };
    static constexpr SettingDescriptor<bool> bDrawTunerVolume { K::bDrawTunerVolume, false };
    // The tone generator's waveform: position 2 of ToneGeneratorSounds, square.
    static constexpr SettingDescriptor<int> instrument { K::instrument, 2, true };
    static constexpr SettingDescriptor<float> referenceA { K::referenceA, 440.0f, true, { { 350.0f, 500.0f } } };
    static constexpr SettingDescriptor<float> vibratoWidth { K::vibratoWidth, 0.0f, false, { { 0.0f, 15.0f } } };
    // The in-tune band's half width in cents: the skill levels use 10, 6 and 2.
    static constexpr SettingDescriptor<int> tuningWidth { K::tuningWidth, 6, false, { { 1, 50 } } };
    // Readings the tuner's trace keeps, allocated at once: the range holds in memory too.
    static constexpr SettingDescriptor<int> tuningHistoryLength { K::tuningHistoryLength, 200, false, { { 40, 500 } } };
    static constexpr SettingDescriptor<int> tuningDampening { K::tuningDampening, 350, true };
    static constexpr SettingDescriptor<bool> bTunerRangeStatic { K::bTunerRangeStatic, false };
    static inline const SettingDescriptor<QString> preferredMicDatasource { K::preferredMicDatasource,
        QStringLiteral("Bottom") };
    static constexpr SettingDescriptor<bool> bIndicatorHorizontal { K::bIndicatorHorizontal, true };
    static constexpr SettingDescriptor<bool> bUseEqualTemperament { K::bUseEqualTemperament, false };
    // Stored only: the tempo reaches the patch from the metronome.
    static constexpr SettingDescriptor<int> tempo { K::tempo, 60, false, { { 1, 400 } } };
    static constexpr SettingDescriptor<int> beatsPerMeasure { K::beatsPerMeasure, 4, true, { { 1, 16 } } };
    static constexpr SettingDescriptor<int> subdivision { K::subdivision, 2, true, { { 1, 8 } } };
    static constexpr SettingDescriptor<bool> bMetronomeFlash { K::bMetronomeFlash, false };
    // Positions in the 37 click sounds.
    static constexpr SettingDescriptor<int> accentSound { K::accentSound, 1, true, { { 0, 36 } } };
    static constexpr SettingDescriptor<int> nonAccentSound { K::nonAccentSound, 0, true, { { 0, 36 } } };
    static constexpr SettingDescriptor<int> beat1AccentSound { K::beat1AccentSound, 2, true, { { 0, 36 } } };
    static constexpr SettingDescriptor<bool> bAccentBeatOne { K::bAccentBeatOne, true, true };
    static constexpr SettingDescriptor<int> metronomeFlashLocation { K::metronomeFlashLocation, 1, false,
        { { 0, 2 } } };
    static constexpr SettingDescriptor<float> metronomeVolume { K::metronomeVolume, 1.0f, true, { { 0.0f, 1.0f } } };
    static constexpr SettingDescriptor<float> generatorVolume { K::generatorVolume, 1.0f, true, { { 0.0f, 1.0f } } };
    static constexpr SettingDescriptor<int> micSensitivity { K::micSensitivity, 45, true };
    static constexpr SettingDescriptor<bool> bAudioIn { K::bAudioIn, true };
    static constexpr SettingDescriptor<float> recordingReverb { K::recordingReverb, 0.0f, false, { { 0.0f, 1.0f } } };
    static constexpr SettingDescriptor<bool> bRecordWithReverb { K::bRecordWithReverb, false };
    static constexpr SettingDescriptor<bool> bCreatePracticeScore { K::bCreatePracticeScore, true };
    static constexpr SettingDescriptor<bool> bOctaveRounding { K::bOctaveRounding, true };
    static constexpr SettingDescriptor<bool> bShowToneGenerator { K::bShowToneGenerator, false };
};
