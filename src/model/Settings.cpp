/*
 * Loads, stores, resets and publishes the app's settings. load reads each value from UserDefaults
 * or, for three counters, the keychain, and falls back to table defaults when a value is missing
 * or invalid; some of the repaired values are written straight back. New values go out three ways:
 * into UserDefaults, to the sound engine through sendToPatch, and to analytics as user properties.
 * Four members carry change handlers given at construction. setupObservers subscribes to the
 * observable members and writes each distinct new value.
 */
#include "model/Settings.h"

#include "model/Paths.h"
#include "model/SettingsLegacyImport.h"
#include "model/SettingsTextConversion.h"
#include "model/Temperaments.h"
#include "model/ToneGeneratorSounds.h"
#include "platform/AnalyticsClient.h"

#include <QLoggingCategory>
#include <charconv>

Q_LOGGING_CATEGORY(lcSettings, "veltoro.settings")

using K = SettingsKey;
using T = SettingsTable;

namespace {

// A function-local static, so one provider is shared by every Settings instance and exists before
// any of them.
RecorderReverbProvider& reverbProvider()
{
    static RecorderReverbProvider provider;
    return provider;
}

void setUserProperty(const QString& value, const char* name)
{
    AnalyticsClient::shared().setUserProperty(value, QString::fromLatin1(name));
}

// The shortest decimal text that reads back as the same 32-bit value, always
// with a fraction or an exponent ("440.0", "442.5").
QString floatText(float value)
{
    // std::to_chars without a precision gives the shortest round-trip form, which drops the
    // fraction of whole values: 440 comes out as "440" and gains ".0", while "1e+20" and "inf" are
    // left as they are.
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
    // Static initialization runs this once, even with concurrent first calls. The instance is
    // never freed, so the raw pointer captured by the notation source stays valid.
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
    , appOpenCount(T::appOpenCount.fallback, [this] { appOpenCountChanged(); })
    , instrument(T::instrument.fallback, [this] { waveformChanged(); })
    , recordingReverb(T::recordingReverb.fallback, [this] { recordingReverbChanged(); })
    , bRecordWithReverb(T::bRecordWithReverb.fallback, [this] { recordWithReverbChanged(); })
{
}

// The default when no temperament is stored, and the one restored on reset.
Temperament Settings::defaultTemperament() { return Temperaments(Temperaments::EQUAL).temperament(); }

QString Settings::legacySettingsPath() { return Paths::library() + "/settings.xml"; }

void Settings::setRecorderReverbProvider(RecorderReverbProvider provider) { reverbProvider() = std::move(provider); }

RecorderReverbProvider Settings::recorderReverbProvider() { return reverbProvider(); }

void Settings::setTuningHistoryLength(int length)
{
    // The length is brought into its table range, if it has one, before it is kept and stored, so
    // an out-of-range stored value is rewritten.
    tuningHistoryLength = T::tuningHistoryLength.bounded(length);
    defaults.set(K::tuningHistoryLength, tuningHistoryLength);
}

void Settings::assignTuningDampening(int value)
{
    // The engine is told first and the value is stored after; both happen on every call, even when
    // the value is unchanged.
    tuningDampening = value;
    sendTuningDampening();
    defaults.set(K::tuningDampening, tuningDampening);
}

void Settings::sendTuningDampening() const { sendToPatch(K::tuningDampening, static_cast<float>(tuningDampening)); }

void Settings::sendMicSensitivity() const { sendToPatch(K::micSensitivity, static_cast<float>(micSensitivity)); }

// Change handlers -------------------------------------------------------------

void Settings::appOpenCountChanged()
{
    defaults.set(K::appOpenCount, appOpenCount.value());
    setUserProperty(QString::number(appOpenCount.value()), "app_open_count");
}

void Settings::waveformChanged()
{
    // An invalid position is neither sent nor stored; the fallback is assigned in its place.
    if (!ToneGeneratorSounds::fromPosition(instrument.value())) {
        // Only positions of the four waveforms are valid; anything else is the default.
        qCWarning(lcSettings) << "waveform" << instrument.value() << "is not one of the four; using square";
        instrument = T::instrument.fallback;
        return;
    }
    sendToPatch(K::instrument, static_cast<float>(instrument.value()));
    defaults.set(K::instrument, instrument.value());
}

void Settings::applyReverbAmount(RecorderReverb& reverb) const
{
    // The mapping is linear. An amount of 0 gives a mix of 20 and a decay of 3, an amount of 1
    // gives 100 and 20, and 0.5 gives 60 and 11.5.
    const double amount = recordingReverb.value();
    reverb.setDryWetMix(20.0 + 80.0 * amount);
    reverb.setDecayTimeAtNyquist(3.0 + 17.0 * amount);
}

void Settings::recordingReverbChanged()
{
    defaults.set(K::recordingReverb, recordingReverb.value());
    // The amount is always stored. It reaches a reverb only when recording with reverb is on and
    // the provider yields one.
    if (!bRecordWithReverb.value() || !reverbProvider())
        return;
    if (RecorderReverb* reverb = reverbProvider()())
        applyReverbAmount(*reverb);
}

void Settings::recordWithReverbChanged()
{
    defaults.set(K::bRecordWithReverb, bRecordWithReverb.value());
    // Turning reverb on removes the bypass and applies the current amount again, because amount
    // changes made while it was off never reached the reverb.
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
    // A missing entry or text that is not an integer leaves member as it was; a parsed count is
    // written back in QString::number form.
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
    load(T::bHasBeenOnboarded, bHasBeenOnboarded);
    load(T::bHasStartedSession, bHasStartedSession);
    load(T::bInvertColors, bInvertColors);
    load(T::bThemeAuto, bThemeAuto);
    // Assigning appOpenCount, instrument, recordingReverb and bRecordWithReverb runs their change
    // handlers, so loading them also stores them and sends what their handlers send.
    appOpenCount = stored(T::appOpenCount);
    load(T::bDrawTunerVolume, bDrawTunerVolume);

    temperament.setValue(defaults.value<Temperament>(K::temperament).value_or(defaultTemperament()));
    temperamentKey.setValue(
        storedCase(defaults.value<QString>(K::temperamentKey), &MusicalKey::fromRawValue, MusicalKey(MusicalKey::A)));

    const std::optional<int> waveform = defaults.value<int>(K::instrument);
    // A stored position that is not one of the known waveforms falls back here, so its handler
    // never sees an invalid value during loading.
    instrument = waveform && ToneGeneratorSounds::fromPosition(*waveform) ? *waveform : T::instrument.fallback;

    load(T::referenceA, referenceA);
    load(T::vibratoWidth, vibratoWidth);
    load(T::tuningWidth, tuningWidth);
    // Goes through the setter, so the loaded length is clamped and stored again.
    setTuningHistoryLength(stored(T::tuningHistoryLength));
    tuningNotation.setValue(
        storedCase(defaults.value<QString>(K::tuningNotation), &Notation::fromRawValue, Notation(Notation::English)));
    transposition.setValue(defaults.value<Instrument>(K::transposition).value_or(Instrument()));
    // Also sends the loaded dampening to the sound engine and stores it.
    assignTuningDampening(stored(T::tuningDampening));
    load(T::bTunerRangeStatic, bTunerRangeStatic);
    tuningIndicatorLine.setValue(storedCase(defaults.value<int>(K::tuningIndicatorLine),
        &TuningIndicatorLine::fromRawValue, TuningIndicatorLine(TuningIndicatorLine::connected)));
    load(T::preferredMicDatasource, preferredMicDatasource);
    load(T::bIndicatorHorizontal, bIndicatorHorizontal);
    load(T::bUseEqualTemperament, bUseEqualTemperament);

    load(T::tempo, tempo);
    load(T::beatsPerMeasure, beatsPerMeasure);
    load(T::subdivision, subdivision);
    load(T::bMetronomeFlash, bMetronomeFlash);
    load(T::accentSound, accentSound);
    load(T::nonAccentSound, nonAccentSound);
    load(T::beat1AccentSound, beat1AccentSound);
    load(T::bAccentBeatOne, bAccentBeatOne);
    load(T::metronomeFlashLocation, metronomeFlashLocation);
    load(T::metronomeVolume, metronomeVolume);
    load(T::generatorVolume, generatorVolume);
    load(T::micSensitivity, micSensitivity);

    load(T::bAudioIn, bAudioIn);
    recordingReverb = stored(T::recordingReverb);
    bRecordWithReverb = stored(T::bRecordWithReverb);
    load(T::bCreatePracticeScore, bCreatePracticeScore);
    // A missing or unknown sort becomes type, and the value is written back so that a repaired
    // value replaces the bad one in the store.
    sessionSort = storedCase(
        defaults.value<int>(K::sessionSort), &SessionsSort::fromRawValue, SessionsSort(SessionsSort::type));
    defaults.set(K::sessionSort, sessionSort.rawValue());
    load(T::bOctaveRounding, bOctaveRounding);
    load(T::bShowToneGenerator, bShowToneGenerator);
    // The same repair applies here: an unknown component becomes Piano and is stored again.
    tunerComponent = storedCase(
        defaults.value<int>(K::tunerComponent), &TunerComponent::fromRawValue, TunerComponent(TunerComponent::Piano));
    defaults.set(K::tunerComponent, tunerComponent.rawValue());
    // A missing tracker value falls back and is then stored, so the next load finds one.
    practiceTrackerDB = defaults.value<PracticeTrackerDB>(K::practiceTrackerDB).value_or(PracticeTrackerDB::fallback());
    defaults.set(K::practiceTrackerDB, practiceTrackerDB);

    loadKeychainCounter(K::hasScored75Percent, hasScored75Percent);
    loadKeychainCounter(K::hasScored90Percent, hasScored90Percent);
    // Three counters come from the keychain and not from UserDefaults.
    loadKeychainCounter(K::appDayCount, appDayCount);

    // With nothing stored, the current UTC time becomes the last open and is saved straight away.
    lastAppOpen = defaults.value<QDateTime>(K::lastAppOpen).value_or(QDateTime::currentDateTimeUtc());
    defaults.set(K::lastAppOpen, lastAppOpen);
}

// Observers -------------------------------------------------------------------

void Settings::setupObservers()
{
    // Each subscription skips repeated values and lives as long as disposeBag.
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
    // The reference pitch goes three ways: it is stored, sent to the engine as it is, and reported
    // to analytics as text through floatText, so 442 appears as "442.0".
    referenceA.asObservable()
        .distinctUntilChanged()
        .subscribe([this](float value) {
            defaults.set(K::referenceA, value);
            sendToPatch(K::referenceA, value);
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
            // The engine receives only the transposition amount, as a float; analytics gets both
            // the instrument name and the amount.
            sendToPatch(K::transposition, static_cast<float>(value.transposition));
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
    // store(key) builds a generic handler that only writes the value under key; members that need
    // more than storage have their own lambdas above.
    const auto store
        = [this](const QString& key) { return [this, key](const auto& value) { defaults.set(key, value); }; };
    vibratoWidth.asObservable().distinctUntilChanged().subscribe(store(K::vibratoWidth)).disposed(disposeBag);
    bIndicatorHorizontal.asObservable()
        .distinctUntilChanged()
        .subscribe(store(K::bIndicatorHorizontal))
        .disposed(disposeBag);
    bMetronomeFlash.asObservable().distinctUntilChanged().subscribe(store(K::bMetronomeFlash)).disposed(disposeBag);
    bTunerRangeStatic.asObservable().distinctUntilChanged().subscribe(store(K::bTunerRangeStatic)).disposed(disposeBag);
    // Enum-like values are stored by raw value, as load reads them back.
    tuningIndicatorLine.asObservable()
        .distinctUntilChanged()
        .subscribe([this](const TuningIndicatorLine& value) { defaults.set(K::tuningIndicatorLine, value.rawValue()); })
        .disposed(disposeBag);
    bAudioIn.asObservable().distinctUntilChanged().subscribe(store(K::bAudioIn)).disposed(disposeBag);
}

// Reset -----------------------------------------------------------------------

void Settings::resetToDefaults()
{
    // Members with an observer or handler are reset by assignment or setValue, so the same path
    // stores them and sends them on; the remaining ones use reset with their table entries.
    reset(T::bInvertColors, bInvertColors);
    reset(T::bThemeAuto, bThemeAuto);
    reset(T::bDrawTunerVolume, bDrawTunerVolume);
    temperamentKey.setValue(MusicalKey::A);
    temperament.setValue(defaultTemperament());
    transposition.setValue(Instrument());
    instrument = T::instrument.fallback;
    referenceA.setValue(T::referenceA.fallback);
    vibratoWidth.setValue(T::vibratoWidth.fallback);
    tuningWidth.setValue(T::tuningWidth.fallback);
    // Goes through the setter, so the default is clamped and stored like a loaded value.
    setTuningHistoryLength(T::tuningHistoryLength.fallback);
    tuningNotation.setValue(Notation::English);
    tuningIndicatorLine.setValue(TuningIndicatorLine::connected);
    // Sends the default dampening to the engine as well as storing it.
    assignTuningDampening(T::tuningDampening.fallback);
    bTunerRangeStatic.setValue(T::bTunerRangeStatic.fallback);
    bIndicatorHorizontal.setValue(T::bIndicatorHorizontal.fallback);
    reset(T::preferredMicDatasource, preferredMicDatasource);
    reset(T::tempo, tempo);
    bMetronomeFlash.setValue(T::bMetronomeFlash.fallback);
    reset(T::metronomeFlashLocation, metronomeFlashLocation);
    reset(T::accentSound, accentSound);
    reset(T::nonAccentSound, nonAccentSound);
    reset(T::beat1AccentSound, beat1AccentSound);
    reset(T::bAccentBeatOne, bAccentBeatOne);
    reset(T::metronomeVolume, metronomeVolume);
    reset(T::generatorVolume, generatorVolume);
    reset(T::micSensitivity, micSensitivity);
    recordingReverb = T::recordingReverb.fallback;
    bRecordWithReverb = T::bRecordWithReverb.fallback;
    reset(T::bCreatePracticeScore, bCreatePracticeScore);
    // The sort and the tuner component are assigned directly and written here, since none of the
    // observers stores them.
    sessionSort = SessionsSort::type;
    defaults.set(K::sessionSort, sessionSort.rawValue());
    reset(T::bOctaveRounding, bOctaveRounding);
    reset(T::bShowToneGenerator, bShowToneGenerator);
    tunerComponent = TunerComponent::Piano;
    defaults.set(K::tunerComponent, tunerComponent.rawValue());
}

// Older settings file ---------------------------------------------------------

void Settings::importLegacySettings() { SettingsLegacyImport(*this).importFile(legacySettingsPath()); }
