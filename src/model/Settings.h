#pragma once

#include "model/Instrument.h"
#include "model/MusicalKey.h"
#include "model/Notation.h"
#include "model/PracticeTrackerDB.h"
#include "model/RecorderReverb.h"
#include "model/SessionsSort.h"
#include "model/SettingsHandledValue.h"
#include "model/SettingsKey.h"
#include "model/Temperament.h"
#include "model/TunerComponent.h"
#include "model/TuningIndicatorLine.h"
#include "platform/DisposeBag.h"
#include "platform/Keychain.h"
#include "platform/ObservableValue.h"
#include "platform/UserDefaults.h"

#include <QDateTime>
#include <QString>

// The musician's settings and the counters kept across launches.
//
// Three kinds of member:
// - plain members: whoever changes one stores it straight after, through
//   `defaults` under its SettingsKey (and sends it to the patch where needed);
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
    bool bInvertColors = true;
    bool bThemeAuto = false;
    ObservableValue<MusicalKey> temperamentKey { MusicalKey::A };
    ObservableValue<Temperament> temperament { defaultTemperament() };
    ObservableValue<bool> bUseEqualTemperament { false };
    ObservableValue<Instrument> transposition { Instrument() };
    ObservableValue<int> tuningWidth { 6 };
    ObservableValue<float> vibratoWidth { 0.0f };
    ObservableValue<bool> bIndicatorHorizontal { true };
    ObservableValue<bool> bAudioIn { true };
    ObservableValue<TuningIndicatorLine> tuningIndicatorLine { TuningIndicatorLine::connected };
    bool bHasBeenOnboarded = false;
    SettingsHandledValue<int> appOpenCount;
    bool bHasStartedSession = false;
    bool bDrawTunerVolume = false;
    // The tone generator's waveform: a position in ToneGeneratorSounds::allCases(), 0...3.
    SettingsHandledValue<int> instrument;
    ObservableValue<float> referenceA { 440.0f };
    int tuningHistoryLength = 200;
    ObservableValue<Notation> tuningNotation { Notation::English };
    int tuningDampening = 350;
    ObservableValue<bool> bTunerRangeStatic { false };
    QString preferredMicDatasource = QStringLiteral("Bottom");
    bool bAccentBeatOne = true;
    int tempo = 60;
    int beatsPerMeasure = 4;
    int subdivision = 2;
    ObservableValue<bool> bMetronomeFlash { false };
    int metronomeFlashLocation = 1;
    int accentSound = 1;
    int nonAccentSound = 0;
    int beat1AccentSound = 2;
    int micSensitivity = 45;
    float metronomeVolume = 1.0f;
    float generatorVolume = 1.0f;
    bool bOctaveRounding = true;
    bool bShowToneGenerator = false;
    TunerComponent tunerComponent = TunerComponent::Piano;
    SettingsHandledValue<float> recordingReverb;
    SettingsHandledValue<bool> bRecordWithReverb;
    bool bCreatePracticeScore = true;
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

    // Assigns the tuning-history length and stores it clamped to 40...500, as
    // every writer of it must.
    void setTuningHistoryLength(int length);
    static constexpr int minimumTuningHistoryLength = 40;
    static constexpr int maximumTuningHistoryLength = 500;

    // The older settings file: "settings.xml" in the library folder.
    static QString legacySettingsPath();

    static Temperament defaultTemperament();

    // How the reverb members reach the recorder's filter (installed by the recorder).
    static void setRecorderReverbProvider(RecorderReverbProvider provider);
    static RecorderReverbProvider recorderReverbProvider();

    // Patch sends with the clamps the patch needs.
    void sendTuningDampening() const;
    void sendMicSensitivity() const;

private:
    void waveformChanged();
    void appOpenCountChanged();
    void recordingReverbChanged();
    void recordWithReverbChanged();
    void applyReverbAmount(RecorderReverb& reverb) const;
    void loadKeychainCounter(const QString& key, int& member);
};
