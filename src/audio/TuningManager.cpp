/*
 * Turns the patch's five-value readings into reactive note, cents and frequency values. It also
 * tracks how many milliseconds the same note has stayed within tolerance and keeps a history
 * trimmed to the configured length. The reference pitch, key and temperament offsets are pushed to
 * the patch at construction and again from settings observers. Readings take this path:
 * receiveList filters them, updateTuning records them, and publishReading then bundles the three
 * values into one Reading.
 */
#include "audio/TuningManager.h"

#include "audio/PatchMessages.h"
#include "audio/PdDispatcher.h"
#include "audio/PdSender.h"
#include "audio/SessionStatistics.h"
#include "model/Notation.h"
#include "model/Scale.h"
#include "model/Settings.h"
#include "model/Temperaments.h"
#include "platform/HostClock.h"

#include <cmath>
#include <limits>

namespace {

// 12.34 becomes 123.4, which rounds to 123, giving 12.3; -0.05 becomes -0.5, which rounds away
// from zero to -1, giving -0.1.
float roundedToTenth(float cents) { return std::round(cents * 10.0f) / 10.0f; }

} // namespace

TuningManager& TuningManager::shared()
{
    // A function-local static is built on first call and destroyed at exit.
    static TuningManager manager(Settings::shared());
    return manager;
}

TuningManager::TuningManager(Settings& settings, Clock clock)
    : settings_(settings)
    , clock_(std::move(clock))
{
    // The history starts at full length, filled with zero placeholders.
    tuningHistory = emptyHistory();
    // Under equal temperament the constructor sends key A, while sendFollowingSwitch sends the
    // chosen key.
    if (settings_.bUseEqualTemperament.value())
        sendTemperament(Temperaments(Temperaments::EQUAL).temperament(), MusicalKey::A, settings_.referenceA.value());
    else
        sendTemperament(settings_.temperament.value(), settings_.temperamentKey.value(), settings_.referenceA.value());
    startListening();
    setupObservers();
}

TuningManager::~TuningManager() = default;

int64_t TuningManager::monotonicMilliseconds()
{
    const HostClock::TimeBase base = HostClock::timeBase();
    if (base.denominator == 0)
        return 0;
    // A 128-bit product keeps ticks times numerator from overflowing; 24,000,000 ticks at 125/3
    // give 1,000,000,000 ns, which is 1000 ms.
    const unsigned __int128 nanoseconds
        = static_cast<unsigned __int128>(HostClock::now()) * base.numerator / base.denominator;
    return static_cast<int64_t>(nanoseconds / 1000000);
}

std::vector<TuningHistory> TuningManager::emptyHistory() const
{
    // A negative configured length gives an empty history.
    return std::vector<TuningHistory>(static_cast<size_t>(std::max(0, settings_.tuningHistoryLength)),
        TuningHistory { 0.0f, 0.0f, QDateTime::currentDateTime(), 0 });
}

float TuningManager::tolerance() const
{
    return SessionStatistics::inTuneTolerance(settings_.tuningWidth.value(), settings_.vibratoWidth.value());
}

void TuningManager::startListening()
{
    // The engine has one message queue, and its dispatcher is the one the audio service installs.
    PdDispatcher::shared().addListener(this, patch::tuner::tuningData);
}

void TuningManager::receiveList(const std::vector<float>& list, const std::string& source)
{
    // Readings are dropped while audio input is off, from another source, or not exactly five
    // values long; index 2 is never read.
    if (!settings_.bAudioIn.value() || source != patch::tuner::tuningData || list.size() != 5)
        return;
    const float cents = list[0];
    const float volume = list[1];
    const float note = list[3];
    const float frequency = list[4];
    // The frequency is stored even when the rest of the reading is rejected below.
    if (std::isfinite(frequency) && static_cast<double>(frequency) != currentFreq.value())
        currentFreq.setValue(frequency);
    // A note beyond any integer cannot be a MIDI note; converting it would be undefined.
    if (!std::isfinite(cents) || !std::isfinite(volume) || !std::isfinite(note) || note <= 0.0f
        || note >= static_cast<float>(std::numeric_limits<int>::max())) {
        // Publishing here lets a frequency-only change still reach reading observers.
        publishReading();
        return;
    }
    // The note is truncated, so 60.7 is taken as 60.
    updateTuning(static_cast<int>(note), cents, volume);
}

void TuningManager::publishReading()
{
    const Reading latest { targetMidiNote.value(), lastOffset.value(), currentFreq.value() };
    if (latest != reading.value())
        reading.setValue(latest);
}

void TuningManager::updateTuning(int note, float cents, float volume)
{
    const int64_t now = clock_();
    // A gap longer than 150 ms is not counted as time in tune.
    if (now - lastTimeInTune > 150)
        lastTimeInTune = now;
    // With the last reading at 1000 ms, a reading at 1100 adds 100 ms. A reading at 1300 exceeds
    // the 150 ms gap, so the start moves to 1300 and adds 0.
    timeInTune += now - lastTimeInTune;

    // The note is saved before it is replaced, so the check below can see a note change.
    previousMidiNote = targetMidiNote.value();
    if (note != targetMidiNote.value())
        targetMidiNote.setValue(note);

    const float rounded = roundedToTenth(cents);
    tuningHistory.push_back(TuningHistory { rounded, volume, QDateTime::currentDateTime(), note });
    const size_t length = static_cast<size_t>(std::max(0, settings_.tuningHistoryLength));
    // Only the newest entries are kept; with length 3 and 4 entries, the oldest is erased.
    if (tuningHistory.size() > length)
        tuningHistory.erase(tuningHistory.begin(), tuningHistory.end() - static_cast<std::ptrdiff_t>(length));

    // Uses the unrounded cents; with a tolerance of 5, a reading of -6.2 cents restarts the
    // in-tune time.
    if (targetMidiNote.value() != previousMidiNote || std::abs(cents) > tolerance())
        timeInTune = 0;
    lastTimeInTune = now;
    // lastOffset is set before publishing, so the Reading carries these rounded cents.
    lastOffset.setValue(rounded);
    publishReading();
}

void TuningManager::resetHistory()
{
    // The patch is told first, then the local state is cleared to match.
    PdSender::current().sendBang(patch::tuner::resetHistory);
    tuningHistory = emptyHistory();
    timeInTune = 0;
    lastOffset.setValue(0.0f);
    publishReading();
}

void TuningManager::sendTemperament(const Temperament& temperament, MusicalKey key, float referenceA)
{
    PdSender& pd = PdSender::current();
    pd.sendFloat(referenceA, patch::tuner::referenceA);
    // The built-in "Perfect 5ths" is laid out for C whatever key is chosen.
    const bool perfectFifths = temperament == Temperaments(Temperaments::PERFECT).temperament();
    // Perfect fifths always get key position 0.
    pd.sendFloat(perfectFifths ? 0.0f : static_cast<float>(key.position()), patch::tuner::temperamentKey);
    // An empty list is sent as twelve zeros: sending nothing would keep the previous
    // temperament's offsets under the new name.
    std::vector<float> offsets(temperament.offsets().isEmpty() ? 12 : 0, 0.0f);
    for (double offset : temperament.offsets())
        offsets.push_back(static_cast<float>(offset));
    pd.sendList(offsets, patch::tuner::temperamentOffsets);
}

void TuningManager::sendSelectedTemperament()
{
    sendTemperament(settings_.temperament.value(), settings_.temperamentKey.value(), settings_.referenceA.value());
}

void TuningManager::sendFollowingSwitch()
{
    if (settings_.bUseEqualTemperament.value())
        sendTemperament(Temperaments(Temperaments::EQUAL).temperament(), settings_.temperamentKey.value(),
            settings_.referenceA.value());
    else
        sendSelectedTemperament();
}

// The four immediate firings plus the constructor's send make the five sends at construction.
void TuningManager::setupObservers()
{
    // Each fires once at once; the bag ends them with the manager.
    settings_.temperament.asObservable()
        .distinctUntilChanged()
        .subscribe([this](const Temperament&) { sendSelectedTemperament(); })
        .disposed(disposeBag);
    settings_.bUseEqualTemperament.asObservable()
        .distinctUntilChanged()
        .subscribe([this](bool) { sendFollowingSwitch(); })
        .disposed(disposeBag);
    settings_.temperamentKey.asObservable()
        .distinctUntilChanged()
        .subscribe([this](const MusicalKey&) { sendSelectedTemperament(); })
        .disposed(disposeBag);
    // A reference-pitch change goes through the equal-temperament switch, so the temperament in
    // force is kept.
    settings_.referenceA.asObservable()
        .distinctUntilChanged()
        .subscribe([this](float) { sendFollowingSwitch(); })
        .disposed(disposeBag);
}

Note TuningManager::note(int midiNote)
{
    // Being static, this reads the shared settings rather than the manager's own settings.
    const Notation notation = Settings::shared().tuningNotation.value();
    const QList<Notation>& all = Notation::allCases();
    // A notation missing from allCases has index -1, which maps to position 0.
    const qsizetype position = std::max<qsizetype>(0, all.indexOf(notation));
    return scales().at(position).note(Scale::pitchClass(midiNote));
}

// 60 gives 60/12-1 = 4; 0 and -5 both give -1, which clamps to 0; 127 gives 9.
int TuningManager::octave(int midiNote) { return std::clamp(midiNote / 12 - 1, 0, 9); }
