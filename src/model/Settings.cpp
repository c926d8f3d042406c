#include "model/Settings.h"

#include "audio/PdSender.h"
#include "model/Paths.h"
#include "model/SettingsLegacyImport.h"
#include "model/SettingsTextConversion.h"
#include "model/Temperaments.h"
#include "model/ToneGeneratorSounds.h"
#include "platform/AnalyticsClient.h"

#include <QLoggingCategory>
#include <algorithm>
#include <charconv>

Q_LOGGING_CATEGORY(lcSettings, "veltoro.settings")

using K = SettingsKey;

namespace {

constexpr int defaultWaveform = 2; // square

RecorderReverbProvider& reverbProvider()
{
    static RecorderReverbProvider provider;
    return provider;
}

void sendFloat(float value, const char* receiver) { PdSender::current().sendFloat(value, receiver); }

void setUserProperty(const QString& value, const char* name)
{
    AnalyticsClient::shared().setUserProperty(value, QString::fromLatin1(name));
}

// The shortest decimal text that reads back as the same 32-bit value, always
// with a fraction or an exponent ("440.0", "442.5").
QString floatText(float value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    if (!text.contains('.') && !text.contains('e') && !text.contains("inf") && !text.contains("nan"))
        text += ".0";
    return text;
}

// The case named by a stored raw value, or the fallback when it is missing or names none.
template <typename Case, typename Raw, typename Lookup>
Case storedCase(const std::optional<Raw>& raw, Lookup lookup, Case fallback)
{
    if (!raw)
        return fallback;
    const std::optional<Case> found = lookup(*raw);
    return found.value_or(fallback);
}

}

Settings& Settings::shared()
{
    static Settings* instance = [] {
        auto* settings = new Settings(UserDefaults::standard(), Keychain::standard());
        // Note names of keys follow the chosen notation.
        MusicalKey::setCurrentNotationSource([settings] { return settings->tuningNotation.value(); });
        return settings;
    }();
    return *instance;
}

Settings::Settings(UserDefaults& defaults, Keychain& keychain)
    : defaults(defaults)
    , keychain(keychain)
    , appOpenCount(0, [this] { appOpenCountChanged(); })
    , instrument(defaultWaveform, [this] { waveformChanged(); })
    , recordingReverb(0.0f, [this] { recordingReverbChanged(); })
    , bRecordWithReverb(false, [this] { recordWithReverbChanged(); })
{
}

Temperament Settings::defaultTemperament() { return Temperaments(Temperaments::EQUAL).temperament(); }

QString Settings::legacySettingsPath() { return Paths::library() + "/settings.xml"; }

void Settings::setRecorderReverbProvider(RecorderReverbProvider provider) { reverbProvider() = std::move(provider); }

RecorderReverbProvider Settings::recorderReverbProvider() { return reverbProvider(); }

void Settings::setTuningHistoryLength(int length)
{
    tuningHistoryLength = length;
    defaults.set(K::tuningHistoryLength, std::clamp(length, minimumTuningHistoryLength, maximumTuningHistoryLength));
}

void Settings::sendTuningDampening() const
{
    sendFloat(static_cast<float>(std::clamp(tuningDampening, 100, 1000)), "tuningDampeningFromApp");
}

void Settings::sendMicSensitivity() const
{
    sendFloat(static_cast<float>(std::clamp(micSensitivity, 30, 90)), "micSensitivityFromApp");
}

// Change handlers -------------------------------------------------------------

void Settings::appOpenCountChanged()
{
    defaults.set(K::appOpenCount, appOpenCount.value());
    setUserProperty(QString::number(appOpenCount.value()), "app_open_count");
}

void Settings::waveformChanged()
{
    const std::optional<ToneGeneratorSounds> sound = ToneGeneratorSounds::fromPosition(instrument.value());
    if (!sound) {
        // Only positions of the four waveforms are valid; anything else is the default.
        qCWarning(lcSettings) << "waveform" << instrument.value() << "is not one of the four; using square";
        instrument = defaultWaveform;
        return;
    }
    PdSender::current().sendSymbol(sound->waveformSymbol().toStdString(), "WaveformType");
    defaults.set(K::instrument, instrument.value());
}

void Settings::applyReverbAmount(RecorderReverb& reverb) const
{
    const double amount = recordingReverb.value();
    reverb.setDryWetMix(20.0 + 80.0 * amount);
    reverb.setDecayTimeAtNyquist(3.0 + 17.0 * amount);
}

void Settings::recordingReverbChanged()
{
    defaults.set(K::recordingReverb, recordingReverb.value());
    if (!bRecordWithReverb.value() || !reverbProvider())
        return;
    if (RecorderReverb* reverb = reverbProvider()())
        applyReverbAmount(*reverb);
}

void Settings::recordWithReverbChanged()
{
    defaults.set(K::bRecordWithReverb, bRecordWithReverb.value());
    RecorderReverb* reverb = reverbProvider() ? reverbProvider()() : nullptr;
    if (!reverb)
        return;
    reverb->setBypassed(!bRecordWithReverb.value());
    if (bRecordWithReverb.value())
        applyReverbAmount(*reverb);
}

// Load ------------------------------------------------------------------------

void Settings::loadKeychainCounter(const QString& key, int& member)
{
    const std::optional<QString> text = keychain.get(key);
    if (!text)
        return;
    const std::optional<int> count = SettingsTextConversion::integer(*text);
    if (!count)
        return;
    member = *count;
    keychain.set(key, QString::number(member));
}

void Settings::load()
{
    bHasBeenOnboarded = defaults.value<bool>(K::bHasBeenOnboarded).value_or(false);
    defaults.set(K::bHasBeenOnboarded, bHasBeenOnboarded);
    bHasStartedSession = defaults.value<bool>(K::bHasStartedSession).value_or(false);
    defaults.set(K::bHasStartedSession, bHasStartedSession);
    bInvertColors = defaults.value<bool>(K::bInvertColors).value_or(true);
    defaults.set(K::bInvertColors, bInvertColors);
    bThemeAuto = defaults.value<bool>(K::bThemeAuto).value_or(false);
    defaults.set(K::bThemeAuto, bThemeAuto);
    appOpenCount = defaults.value<int>(K::appOpenCount).value_or(0);
    bDrawTunerVolume = defaults.value<bool>(K::bDrawTunerVolume).value_or(false);
    defaults.set(K::bDrawTunerVolume, bDrawTunerVolume);

    temperament.setValue(defaults.value<Temperament>(K::temperament).value_or(defaultTemperament()));
    temperamentKey.setValue(
        storedCase(defaults.value<QString>(K::temperamentKey), &MusicalKey::fromRawValue, MusicalKey(MusicalKey::A)));

    const std::optional<int> waveform = defaults.value<int>(K::instrument);
    instrument = waveform && ToneGeneratorSounds::fromPosition(*waveform) ? *waveform : defaultWaveform;

    referenceA.setValue(defaults.value<float>(K::referenceA).value_or(440.0f));
    vibratoWidth.setValue(defaults.value<float>(K::vibratoWidth).value_or(0.0f));
    tuningWidth.setValue(defaults.value<int>(K::tuningWidth).value_or(6));
    setTuningHistoryLength(defaults.value<int>(K::tuningHistoryLength).value_or(200));
    tuningNotation.setValue(
        storedCase(defaults.value<QString>(K::tuningNotation), &Notation::fromRawValue, Notation(Notation::English)));
    transposition.setValue(defaults.value<Instrument>(K::transposition).value_or(Instrument()));

    tuningDampening = defaults.value<int>(K::tuningDampening).value_or(350);
    sendTuningDampening();
    defaults.set(K::tuningDampening, tuningDampening);

    bTunerRangeStatic.setValue(defaults.value<bool>(K::bTunerRangeStatic).value_or(false));
    tuningIndicatorLine.setValue(storedCase(defaults.value<int>(K::tuningIndicatorLine),
        &TuningIndicatorLine::fromRawValue, TuningIndicatorLine(TuningIndicatorLine::connected)));
    preferredMicDatasource = defaults.value<QString>(K::preferredMicDatasource).value_or(QStringLiteral("Bottom"));
    defaults.set(K::preferredMicDatasource, preferredMicDatasource);
    bIndicatorHorizontal.setValue(defaults.value<bool>(K::bIndicatorHorizontal).value_or(true));
    bUseEqualTemperament.setValue(defaults.value<bool>(K::bUseEqualTemperament).value_or(false));

    tempo = defaults.value<int>(K::tempo).value_or(60);
    defaults.set(K::tempo, tempo);
    beatsPerMeasure = defaults.value<int>(K::beatsPerMeasure).value_or(4);
    defaults.set(K::beatsPerMeasure, beatsPerMeasure);
    sendFloat(static_cast<float>(beatsPerMeasure), "beatsPerMeasureFromApp");
    subdivision = defaults.value<int>(K::subdivision).value_or(2);
    defaults.set(K::subdivision, subdivision);
    sendFloat(static_cast<float>(subdivision), "subdivisionFromApp");
    bMetronomeFlash.setValue(defaults.value<bool>(K::bMetronomeFlash).value_or(false));

    accentSound = defaults.value<int>(K::accentSound).value_or(1);
    defaults.set(K::accentSound, accentSound);
    sendFloat(static_cast<float>(accentSound), "accentSoundFromApp");
    nonAccentSound = defaults.value<int>(K::nonAccentSound).value_or(0);
    defaults.set(K::nonAccentSound, nonAccentSound);
    sendFloat(static_cast<float>(nonAccentSound), "nonAccentSoundFromApp");
    beat1AccentSound = defaults.value<int>(K::beat1AccentSound).value_or(2);
    defaults.set(K::beat1AccentSound, beat1AccentSound);
    sendFloat(static_cast<float>(beat1AccentSound), "beat1AccentSoundFromApp");
    bAccentBeatOne = defaults.value<bool>(K::bAccentBeatOne).value_or(true);
    defaults.set(K::bAccentBeatOne, bAccentBeatOne);
    sendFloat(bAccentBeatOne ? 1.0f : 0.0f, "accentBeatOneFromApp");
    metronomeFlashLocation = defaults.value<int>(K::metronomeFlashLocation).value_or(1);
    defaults.set(K::metronomeFlashLocation, metronomeFlashLocation);
    metronomeVolume = defaults.value<float>(K::metronomeVolume).value_or(1.0f);
    defaults.set(K::metronomeVolume, metronomeVolume);
    sendFloat(metronomeVolume, "metronomeVolumeFromApp");
    generatorVolume = defaults.value<float>(K::generatorVolume).value_or(1.0f);
    defaults.set(K::generatorVolume, generatorVolume);
    sendFloat(generatorVolume, "toneVolumeFromApp");
    micSensitivity = defaults.value<int>(K::micSensitivity).value_or(45);
    defaults.set(K::micSensitivity, micSensitivity);
    sendMicSensitivity();

    bAudioIn.setValue(defaults.value<bool>(K::bAudioIn).value_or(true));
    recordingReverb = defaults.value<float>(K::recordingReverb).value_or(0.0f);
    bRecordWithReverb = defaults.value<bool>(K::bRecordWithReverb).value_or(false);
    bCreatePracticeScore = defaults.value<bool>(K::bCreatePracticeScore).value_or(true);
    defaults.set(K::bCreatePracticeScore, bCreatePracticeScore);
    sessionSort = storedCase(
        defaults.value<int>(K::sessionSort), &SessionsSort::fromRawValue, SessionsSort(SessionsSort::type));
    defaults.set(K::sessionSort, sessionSort.rawValue());
    bOctaveRounding = defaults.value<bool>(K::bOctaveRounding).value_or(true);
    defaults.set(K::bOctaveRounding, bOctaveRounding);
    bShowToneGenerator = defaults.value<bool>(K::bShowToneGenerator).value_or(false);
    defaults.set(K::bShowToneGenerator, bShowToneGenerator);
    tunerComponent = storedCase(
        defaults.value<int>(K::tunerComponent), &TunerComponent::fromRawValue, TunerComponent(TunerComponent::Piano));
    defaults.set(K::tunerComponent, tunerComponent.rawValue());
    practiceTrackerDB = defaults.value<PracticeTrackerDB>(K::practiceTrackerDB).value_or(PracticeTrackerDB::fallback());
    defaults.set(K::practiceTrackerDB, practiceTrackerDB);

    loadKeychainCounter(K::hasScored75Percent, hasScored75Percent);
    loadKeychainCounter(K::hasScored90Percent, hasScored90Percent);
    loadKeychainCounter(K::appDayCount, appDayCount);

    lastAppOpen = defaults.value<QDateTime>(K::lastAppOpen).value_or(QDateTime::currentDateTimeUtc());
    defaults.set(K::lastAppOpen, lastAppOpen);
}

// Observers -------------------------------------------------------------------

void Settings::setupObservers()
{
    temperament.asObservable()
        .distinctUntilChanged()
        .subscribe([this](const Temperament& value) {
            defaults.set(K::temperament, value);
            setUserProperty(value.name(), "t_temperament");
        })
        .disposed(disposeBag);
    temperamentKey.asObservable()
        .distinctUntilChanged()
        .subscribe([this](const MusicalKey& value) {
            defaults.set(K::temperamentKey, value.rawValue());
            setUserProperty(value.rawValue(), "t_temperament_key");
        })
        .disposed(disposeBag);
    referenceA.asObservable()
        .distinctUntilChanged()
        .subscribe([this](float value) {
            defaults.set(K::referenceA, value);
            sendFloat(value, "referenceAFromApp");
            setUserProperty(floatText(value), "t_reference_a");
        })
        .disposed(disposeBag);
    tuningNotation.asObservable()
        .distinctUntilChanged()
        .subscribe([this](const Notation& value) {
            defaults.set(K::tuningNotation, value.rawValue());
            setUserProperty(value.rawValue(), "t_notation");
        })
        .disposed(disposeBag);
    bUseEqualTemperament.asObservable()
        .distinctUntilChanged()
        .subscribe([this](bool value) { defaults.set(K::bUseEqualTemperament, value); })
        .disposed(disposeBag);
    transposition.asObservable()
        .distinctUntilChanged()
        .subscribe([this](const Instrument& value) {
            defaults.set(K::transposition, value);
            sendFloat(static_cast<float>(value.transposition), "transpositionFromApp");
            setUserProperty(value.name, "t_instrument");
            setUserProperty(QString::number(value.transposition), "t_transposition");
        })
        .disposed(disposeBag);
    tuningWidth.asObservable()
        .distinctUntilChanged()
        .subscribe([this](int value) {
            defaults.set(K::tuningWidth, value);
            setUserProperty(QString::number(value), "t_tuning_width");
        })
        .disposed(disposeBag);
    const auto store
        = [this](const QString& key) { return [this, key](const auto& value) { defaults.set(key, value); }; };
    vibratoWidth.asObservable().distinctUntilChanged().subscribe(store(K::vibratoWidth)).disposed(disposeBag);
    bIndicatorHorizontal.asObservable()
        .distinctUntilChanged()
        .subscribe(store(K::bIndicatorHorizontal))
        .disposed(disposeBag);
    bMetronomeFlash.asObservable().distinctUntilChanged().subscribe(store(K::bMetronomeFlash)).disposed(disposeBag);
    bTunerRangeStatic.asObservable().distinctUntilChanged().subscribe(store(K::bTunerRangeStatic)).disposed(disposeBag);
    tuningIndicatorLine.asObservable()
        .distinctUntilChanged()
        .subscribe([this](const TuningIndicatorLine& value) { defaults.set(K::tuningIndicatorLine, value.rawValue()); })
        .disposed(disposeBag);
    bAudioIn.asObservable().distinctUntilChanged().subscribe(store(K::bAudioIn)).disposed(disposeBag);
}

// Reset -----------------------------------------------------------------------

void Settings::resetToDefaults()
{
    bInvertColors = true;
    defaults.set(K::bInvertColors, bInvertColors);
    bThemeAuto = false;
    defaults.set(K::bThemeAuto, bThemeAuto);
    bDrawTunerVolume = false;
    defaults.set(K::bDrawTunerVolume, bDrawTunerVolume);
    temperamentKey.setValue(MusicalKey::A);
    temperament.setValue(defaultTemperament());
    transposition.setValue(Instrument());
    instrument = defaultWaveform;
    referenceA.setValue(440.0f);
    vibratoWidth.setValue(0.0f);
    tuningWidth.setValue(6);
    setTuningHistoryLength(200);
    tuningNotation.setValue(Notation::English);
    tuningIndicatorLine.setValue(TuningIndicatorLine::connected);
    tuningDampening = 350;
    sendTuningDampening();
    defaults.set(K::tuningDampening, tuningDampening);
    bTunerRangeStatic.setValue(false);
    bIndicatorHorizontal.setValue(true);
    preferredMicDatasource = QStringLiteral("Bottom");
    defaults.set(K::preferredMicDatasource, preferredMicDatasource);
    tempo = 60;
    defaults.set(K::tempo, tempo);
    bMetronomeFlash.setValue(false);
    metronomeFlashLocation = 1;
    defaults.set(K::metronomeFlashLocation, metronomeFlashLocation);
    accentSound = 1;
    defaults.set(K::accentSound, accentSound);
    sendFloat(static_cast<float>(accentSound), "accentSoundFromApp");
    nonAccentSound = 0;
    defaults.set(K::nonAccentSound, nonAccentSound);
    sendFloat(static_cast<float>(nonAccentSound), "nonAccentSoundFromApp");
    beat1AccentSound = 2;
    defaults.set(K::beat1AccentSound, beat1AccentSound);
    sendFloat(static_cast<float>(beat1AccentSound), "beat1AccentSoundFromApp");
    bAccentBeatOne = true;
    defaults.set(K::bAccentBeatOne, bAccentBeatOne);
    sendFloat(1.0f, "accentBeatOneFromApp");
    metronomeVolume = 1.0f;
    defaults.set(K::metronomeVolume, metronomeVolume);
    sendFloat(metronomeVolume, "metronomeVolumeFromApp");
    generatorVolume = 1.0f;
    defaults.set(K::generatorVolume, generatorVolume);
    sendFloat(generatorVolume, "toneVolumeFromApp");
    micSensitivity = 45;
    defaults.set(K::micSensitivity, micSensitivity);
    sendMicSensitivity();
    recordingReverb = 0.0f;
    bRecordWithReverb = false;
    bCreatePracticeScore = true;
    defaults.set(K::bCreatePracticeScore, bCreatePracticeScore);
    sessionSort = SessionsSort::type;
    defaults.set(K::sessionSort, sessionSort.rawValue());
    bOctaveRounding = true;
    defaults.set(K::bOctaveRounding, bOctaveRounding);
    bShowToneGenerator = false;
    defaults.set(K::bShowToneGenerator, bShowToneGenerator);
    tunerComponent = TunerComponent::Piano;
    defaults.set(K::tunerComponent, tunerComponent.rawValue());
}

// Older settings file ---------------------------------------------------------

void Settings::importLegacySettings() { SettingsLegacyImport(*this).importFile(legacySettingsPath()); }
