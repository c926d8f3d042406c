#pragma once

#include "model/Instrument.h"
#include "model/MusicalKey.h"
#include "model/Notation.h"
#include "model/PracticeTrackerDB.h"
#include "model/RecorderReverb.h"
#include "model/SessionsSort.h"
#include "model/SettingsHandledValue.h"
#include "model/SettingsKey.h"
#include "model/SettingsPatchSink.h"
#include "model/SettingsTable.h"
#include "model/Temperament.h"
#include "model/TunerComponent.h"
#include "model/TuningIndicatorLine.h"
#include "platform/DisposeBag.h"
#include "platform/Keychain.h"
#include "platform/ObservableValue.h"
#include "platform/UserDefaults.h"

#include <QDateTime>
#include <QString>
#include <type_traits>

// The musician's settings and the counters kept across launches.
//
// Three kinds of member:
// - plain members: whoever changes one stores it straight after, through
//   `defaults` under its SettingsKey, and sends it to the patch where the patch
//   hears it; assign() with the member's SettingsTable entry does all three;
// - handled members (appOpenCount, instrument, recordingReverb,
//   bRecordWithReverb): assigning one runs its change handler, which stores it
//   and does its side effects;
// - reactive members (ObservableValue): set through setValue(); from
//   setupObservers() on, the store's own observers store each distinct value.
// Other subsystems may keep their own values in `defaults` under keys of their own.
//
// Main thread only.
class Settings {
public:
    static Settings& shared();

    // A store over the given user defaults and keychain; shared() uses the standard ones.
    Settings(UserDefaults& defaults, Keychain& keychain);
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    // Infrastructure.
    DisposeBag disposeBag;
    UserDefaults& defaults;
    Keychain& keychain;

    // The stored settings, in the store's order.
    bool bInvertColors = SettingsTable::bInvertColors.fallback;
    bool bThemeAuto = SettingsTable::bThemeAuto.fallback;
    ObservableValue<MusicalKey> temperamentKey { MusicalKey::A };
    ObservableValue<Temperament> temperament { defaultTemperament() };
    ObservableValue<bool> bUseEqualTemperament { SettingsTable::bUseEqualTemperament.fallback };
    ObservableValue<Instrument> transposition { Instrument() };
    ObservableValue<int> tuningWidth { SettingsTable::tuningWidth.fallback };
    ObservableValue<float> vibratoWidth { SettingsTable::vibratoWidth.fallback };
    ObservableValue<bool> bIndicatorHorizontal { SettingsTable::bIndicatorHorizontal.fallback };
    ObservableValue<bool> bAudioIn { SettingsTable::bAudioIn.fallback };
    ObservableValue<TuningIndicatorLine> tuningIndicatorLine { TuningIndicatorLine::connected };
    bool bHasBeenOnboarded = SettingsTable::bHasBeenOnboarded.fallback;
    SettingsHandledValue<int> appOpenCount;
    bool bHasStartedSession = SettingsTable::bHasStartedSession.fallback;
    bool bDrawTunerVolume = SettingsTable::bDrawTunerVolume.fallback;
    // The tone generator's waveform: a position in ToneGeneratorSounds::allCases(), 0...3.
    SettingsHandledValue<int> instrument;
    ObservableValue<float> referenceA { SettingsTable::referenceA.fallback };
    int tuningHistoryLength = SettingsTable::tuningHistoryLength.fallback;
    ObservableValue<Notation> tuningNotation { Notation::English };
    int tuningDampening = SettingsTable::tuningDampening.fallback;
    ObservableValue<bool> bTunerRangeStatic { SettingsTable::bTunerRangeStatic.fallback };
    QString preferredMicDatasource = SettingsTable::preferredMicDatasource.fallback;
    bool bAccentBeatOne = SettingsTable::bAccentBeatOne.fallback;
    int tempo = SettingsTable::tempo.fallback;
    int beatsPerMeasure = SettingsTable::beatsPerMeasure.fallback;
    int subdivision = SettingsTable::subdivision.fallback;
    ObservableValue<bool> bMetronomeFlash { SettingsTable::bMetronomeFlash.fallback };
    int metronomeFlashLocation = SettingsTable::metronomeFlashLocation.fallback;
    int accentSound = SettingsTable::accentSound.fallback;
    int nonAccentSound = SettingsTable::nonAccentSound.fallback;
    int beat1AccentSound = SettingsTable::beat1AccentSound.fallback;
    int micSensitivity = SettingsTable::micSensitivity.fallback;
    float metronomeVolume = SettingsTable::metronomeVolume.fallback;
    float generatorVolume = SettingsTable::generatorVolume.fallback;
    bool bOctaveRounding = SettingsTable::bOctaveRounding.fallback;
    bool bShowToneGenerator = SettingsTable::bShowToneGenerator.fallback;
    TunerComponent tunerComponent = TunerComponent::Piano;
    SettingsHandledValue<float> recordingReverb;
    SettingsHandledValue<bool> bRecordWithReverb;
    bool bCreatePracticeScore = SettingsTable::bCreatePracticeScore.fallback;
    SessionsSort sessionSort = SessionsSort::type;
    PracticeTrackerDB practiceTrackerDB { QDateTime::currentDateTimeUtc(), 0 };
    QDateTime lastAppOpen = QDateTime::currentDateTimeUtc();

    // Keychain counters, stored by their writers as decimal text under SettingsKey.
    int hasScored75Percent = 0;
    int hasScored90Percent = 0;
    int appDayCount = 0;

    // Reads every stored value (missing or unusable ones take their defaults),
    // stores the plain ones back and sends the patch its launch values.
    void load();
    // Subscribes the observers that store the reactive members; each fires at once.
    void setupObservers();
    // Puts the user-facing settings back to their defaults.
    void resetToDefaults();
    // Carries the settings file of an older generation over, once, and deletes it.
    void importLegacySettings();

    // Assigns the tuning-history length and stores it, both clamped to 40...500, as
    // every writer of it must: the tuner allocates that many readings at once.
    void setTuningHistoryLength(int length);
    static constexpr int minimumTuningHistoryLength = SettingsTable::tuningHistoryLength.range->minimum;
    static constexpr int maximumTuningHistoryLength = SettingsTable::tuningHistoryLength.range->maximum;

    // The older settings file: "settings.xml" in the library folder.
    static QString legacySettingsPath();

    static Temperament defaultTemperament();

    // How the reverb members reach the recorder's filter (installed by the recorder).
    static void setRecorderReverbProvider(RecorderReverbProvider provider);
    static RecorderReverbProvider recorderReverbProvider();

    // Where the values the patch hears go (PatchSettings at start-up); nullptr sends nothing.
    void setPatch(SettingsPatchSink* patch) { patch_ = patch; }

    // Sets a plain member, stores it and, when the patch hears it, sends it: the order
    // every writer of a plain setting follows.
    template <typename T, typename Value> void assign(const SettingDescriptor<T>& setting, T& member, Value value)
    {
        member = static_cast<T>(value);
        defaults.set(setting.key, member);
        if constexpr (std::is_arithmetic_v<T>) {
            if (setting.patch)
                sendToPatch(setting.key, static_cast<float>(member));
        }
    }
    // Sets the dampening, sends it and stores it (this one is sent before it is stored).
    void assignTuningDampening(int value);

    // Hand the patch the current value; the patch's own range applies there.
    void sendTuningDampening() const;
    void sendMicSensitivity() const;

private:
    void sendToPatch(const QString& key, float value) const
    {
        if (patch_)
            patch_->send(key, value);
    }
    template <typename T> T stored(const SettingDescriptor<T>& setting) const
    {
        return setting.bounded(defaults.value<T>(setting.key).value_or(setting.fallback));
    }
    template <typename T> void load(const SettingDescriptor<T>& setting, T& member)
    {
        assign(setting, member, stored(setting));
    }
    template <typename T> void load(const SettingDescriptor<T>& setting, ObservableValue<T>& member)
    {
        member.setValue(stored(setting));
    }
    template <typename T> void reset(const SettingDescriptor<T>& setting, T& member)
    {
        assign(setting, member, setting.fallback);
    }

    SettingsPatchSink* patch_ = nullptr;
    void waveformChanged();
    void appOpenCountChanged();
    void recordingReverbChanged();
    void recordWithReverbChanged();
    void applyReverbAmount(RecorderReverb& reverb) const;
    void loadKeychainCounter(const QString& key, int& member);
};
