// The tuner chain of resources/MAIN_TUNER.pd, run through libpd with generated signals.

#include "audio/MainTunerPatchFixture.h"
#include "audio/PatchMessages.h"
#include "audio/PdBase.h"
#include "audio/TuningManager.h"
#include "audio/pd/TestSignals.h"
#include "bench/InstrumentModels.h"
#include "model/Settings.h"
#include "model/Temperaments.h"
#include "support/PdTestPatch.h"

#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <random>

namespace {

double centsBetween(double frequency, double reference) { return 1200.0 * std::log2(frequency / reference); }

std::vector<float> tone(double frequency, double seconds, double amplitude = 0.5)
{
    return TestSignals::sine(frequency, amplitude, static_cast<int>(seconds * 48000), 48000);
}

// A sine that moves from one frequency to the next without a break in phase.
class ContinuousTone {
public:
    std::vector<float> next(double frequency, double seconds, double amplitude = 0.5)
    {
        std::vector<float> signal(static_cast<size_t>(seconds * 48000));
        for (float& sample : signal) {
            sample = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * phase_));
            phase_ = std::fmod(phase_ + frequency / 48000.0, 1.0);
        }
        return signal;
    }

private:
    double phase_ = 0.0;
};

} // namespace

using MainTunerPatchTest = MainTunerPatchFixture;

TEST_F(MainTunerPatchTest, ConcertASineReadsNote69InTune)
{
    feed(tone(440.0, 1.0));
    const Reading reading = lastReading();
    EXPECT_EQ(reading.displayNote, 69);
    EXPECT_EQ(reading.statisticsNote, 69);
    EXPECT_NEAR(reading.cents, 0.0, 0.1);
    EXPECT_NEAR(reading.frequency, 440.0, 0.02);
    EXPECT_GT(reading.level, 0.0f);
    EXPECT_TRUE(malformed.empty());
}

TEST_F(MainTunerPatchTest, ReferencePitchMovesTheTarget)
{
    struct Case {
        float reference;
        double frequency;
        int note;
    };
    for (const Case& c : { Case { 442, 440.0, 69 }, Case { 415, 440.0, 70 }, Case { 432, 261.63, 60 } }) {
        SCOPED_TRACE(c.reference);
        send(patch::tuner::referenceA, c.reference);
        feed(tone(c.frequency, 1.0));
        const Reading reading = lastReading();
        const double target = c.reference * std::pow(2.0, (c.note - 69) / 12.0);
        EXPECT_EQ(reading.displayNote, c.note);
        EXPECT_NEAR(reading.cents, centsBetween(c.frequency, target), 0.1);
        feedSilence(0.3);
    }
}

// Offsets are cents from equal temperament (A at the reference pitch) for C ... B; the key k
// moves the offsets' C to pitch class k, so pitch class p takes offsets[(p - k) mod 12].
TEST_F(MainTunerPatchTest, TemperamentOffsetsAndKeyMoveTheTarget)
{
    struct Case {
        const char* name;
        float key;
        int offsetIndex;
        float offset;
        double frequency;
        int note;
        double cents;
    };
    const double sharpA = 440.0 * std::pow(2.0, 40.0 / 1200.0); // A4 + 40 cents
    const Case cases[] = {
        { "A itself raised in key C", 0, 9, 10, 440.0, 69, -10 },
        { "key D moves offset 7 onto A", 2, 7, -5, 440.0, 69, 5 },
        { "key B moves offset 10 onto A", 11, 10, 12, 440.0, 69, -12 },
        { "a lowered A sharp is nearer than A", 0, 10, -30, sharpA, 70, -30 },
        { "an offset on another note changes nothing", 0, 4, 20, 440.0, 69, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> offsets(12, 0.0f);
        offsets[static_cast<size_t>(c.offsetIndex)] = c.offset;
        send(patch::tuner::temperamentKey, c.key);
        sendList(patch::tuner::temperamentOffsets, offsets);
        feed(tone(c.frequency, 1.0));
        const Reading reading = lastReading();
        EXPECT_EQ(reading.displayNote, c.note);
        EXPECT_NEAR(reading.cents, c.cents, 0.1);
        feedSilence(0.3);
    }
}

TEST_F(MainTunerPatchTest, ShortOffsetListsLeaveTheRestAtZero)
{
    std::vector<float> pythagorean(12, 0.0f);
    pythagorean[9] = 5.865f;
    sendList(patch::tuner::temperamentOffsets, pythagorean);
    sendList(patch::tuner::temperamentOffsets, { 1.0f, 2.0f }); // only C and C sharp
    feed(tone(440.0, 1.0));
    EXPECT_NEAR(lastReading().cents, 0.0, 0.1);
}

// The note shown is the sounding note minus the transposition: a B flat instrument
// (transposition -2) shows concert A as B. The statistics keep the sounding note, which
// their screens name in whatever transposition is set then.
TEST_F(MainTunerPatchTest, TranspositionMovesTheShownNoteNotTheCentsNorTheStatisticsNote)
{
    send(patch::tuner::transposition, -2);
    feed(tone(440.0, 1.0));
    Reading reading = lastReading();
    EXPECT_EQ(reading.displayNote, 71);
    EXPECT_EQ(reading.statisticsNote, 69);
    EXPECT_NEAR(reading.cents, 0.0, 0.1);
    EXPECT_NEAR(reading.frequency, 440.0, 0.02);

    send(patch::tuner::transposition, 3);
    feed(tone(440.0, 0.2));
    reading = lastReading();
    EXPECT_EQ(reading.displayNote, 66);
    EXPECT_EQ(reading.statisticsNote, 69);
}

// The tracker reports only a changed frequency; an exactly periodic input makes it report
// once, so the steady stream here comes from the patch's repeat.
TEST_F(MainTunerPatchTest, SteadyToneKeepsReadingsComingWithin150Ms)
{
    struct Case {
        const char* name;
        std::vector<float> signal;
        double frequency;
    };
    // Exactly periodic tones whose period divides the tracker's hop give the same frame again
    // and again, so the tracker reports once; the high one is found before its level settles.
    const Case cases[]
        = { { "sine", tone(300.0, 2.0), 300.0 }, { "exactly periodic", TestSignals::periodic(160, 0.5, 96000), 300.0 },
              { "exactly periodic, high", TestSignals::periodic(32, 0.5, 96000), 1500.0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double start = secondsFed();
        feed(c.signal);
        const std::vector<Reading> during = readingsAfter(start);
        ASSERT_FALSE(during.empty());
        EXPECT_LT(during.front().seconds - start, 0.1);
        double longestGap = 0;
        for (size_t i = 1; i < during.size(); ++i)
            longestGap = std::max(longestGap, during[i].seconds - during[i - 1].seconds);
        EXPECT_LT(longestGap, 0.15);
        EXPECT_GT(secondsFed() - during.back().seconds, -1e-9);
        EXPECT_LT(secondsFed() - during.back().seconds, 0.15);
        // Once the tracker falls silent the average still settles on the last frequency found.
        EXPECT_NEAR(during.back().frequency, c.frequency, 0.01);
        feedSilence(0.3);
    }
}

TEST_F(MainTunerPatchTest, SilenceAndQuietInputSendNothing)
{
    feedSilence(1.0);
    EXPECT_TRUE(readings.empty());

    feed(tone(440.0, 0.5));
    const double end = secondsFed();
    feedSilence(1.0);
    ASSERT_FALSE(readings.empty());
    EXPECT_LT(readings.back().seconds - end, 0.05) << "readings went on after the tone stopped";

    // -60 dBFS noise stays below the gate at every sensitivity but the highest.
    readings.clear();
    feed(TestSignals::whiteNoise(0.001, 48000));
    EXPECT_TRUE(readings.empty());
}

// Sensitivity s opens the gate above about -s dBFS (RMS).
TEST_F(MainTunerPatchTest, MicSensitivitySetsTheGate)
{
    struct Case {
        float sensitivity;
        double rmsDb;
        double frequency;
        bool heard;
    };
    const Case cases[] = {
        { 45, -40, 440, true },
        { 45, -50, 440, false },
        { 30, -35, 440, false },
        { 30, -25, 440, true },
        { 90, -80, 440, true },
        { 60, -70, 440, false },
        { 45, -42, 4186, true },
        { 45, -42, 41.2, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sensitivity << " " << c.rmsDb << " " << c.frequency);
        send(patch::tuner::micSensitivity, c.sensitivity);
        const double start = secondsFed();
        feed(tone(c.frequency, 0.5, std::sqrt(2.0) * std::pow(10.0, c.rmsDb / 20.0)));
        EXPECT_EQ(!readingsAfter(start).empty(), c.heard);
        feedSilence(0.3);
    }
}

TEST_F(MainTunerPatchTest, LevelGrowsWithTheInput)
{
    feed(tone(440.0, 0.5, 0.05));
    const float quiet = lastReading().level;
    feed(tone(440.0, 0.5, 0.5));
    const float loud = lastReading().level;
    EXPECT_GE(quiet, 0.0f);
    EXPECT_NEAR(loud - quiet, 20.0f, 1.0f); // the level is in decibels
}

// Every instrument's range: a string bass's E1 needs the 2048-sample frame, the top of a
// piccolo or a piano needs the ceiling above C8.
TEST_F(MainTunerPatchTest, CoversTheInstrumentsRange)
{
    for (const int note : { 22, 28, 33, 45, 84, 96, 105, 108 }) {
        SCOPED_TRACE(note);
        const double frequency = 440.0 * std::pow(2.0, (note - 69) / 12.0);
        feed(tone(frequency, 1.0));
        const Reading reading = lastReading();
        EXPECT_EQ(reading.displayNote, note);
        EXPECT_NEAR(reading.cents, 0.0, 0.5);
        feedSilence(0.3);
    }
}

// Devices may run at 88.2 to 192 kHz; the tracker's frame must still reach the lowest notes.
TEST_F(MainTunerPatchTest, HighSampleRatesKeepTheWholeRange)
{
    for (const int rate : { 44100, 96000, 192000 }) {
        restartAudio(rate);
        for (const int note : { 28, 69, 108 }) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, note " << note);
            const double frequency = 440.0 * std::pow(2.0, (note - 69) / 12.0);
            feed(TestSignals::sine(frequency, 0.5, rate, rate));
            const Reading reading = lastReading();
            EXPECT_EQ(reading.displayNote, note);
            EXPECT_NEAR(reading.cents, 0.0, 0.5);
            EXPECT_NEAR(reading.seconds, secondsFed(), 0.15);
            feedSilence(0.3);
        }
    }
}

// Dampening d averages the pitch of the frequencies found in the last d ms, weighted towards
// the newest; a step of more than 50 cents is a new note and starts the average again.
TEST_F(MainTunerPatchTest, DampeningSmoothsSmallStepsButNotNewNotes)
{
    const double raised = 440.0 * std::pow(2.0, 20.0 / 1200.0);
    struct Case {
        float dampening;
        double frequency;
        bool settledAfter100Ms;
    };
    const Case cases[] = { { 100, raised, true }, { 1000, raised, false }, { 1000, 493.88, true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dampening << " " << c.frequency);
        send(patch::tuner::tuningDampening, c.dampening);
        ContinuousTone source;
        feed(source.next(440.0, 1.2));
        feed(source.next(c.frequency, 0.1));
        const double settledCents
            = centsBetween(c.frequency, 440.0 * std::pow(2.0, std::round(12 * std::log2(c.frequency / 440.0)) / 12));
        // Settled: within 2.5 cents (the last reading falls a few milliseconds either side of
        // the 100 ms, which moves it by a few tenths); not settled is 15 cents off.
        EXPECT_EQ(std::abs(lastReading().cents - settledCents) < 2.5, c.settledAfter100Ms)
            << "cents " << lastReading().cents;
        feedSilence(0.3);
    }
}

TEST_F(MainTunerPatchTest, ResetHistoryForgetsTheSmoothing)
{
    send(patch::tuner::tuningDampening, 1000);
    const double raised = 440.0 * std::pow(2.0, 20.0 / 1200.0);
    ContinuousTone source;
    feed(source.next(440.0, 1.2));
    feed(source.next(raised, 0.1));
    ASSERT_GT(std::abs(lastReading().cents - 20.0), 2.0);
    sendBang(patch::tuner::resetHistory);
    feed(source.next(raised, 0.03));
    EXPECT_NEAR(lastReading().cents, 20.0, 1.0);
}

TEST_F(MainTunerPatchTest, FilePlaybackCanReplaceTheMicrophone)
{
    PdTestPatch player("audio/patches/file_playback_tone.pd");
    ASSERT_TRUE(player.isOpen());
    feed(tone(440.0, 0.5));
    EXPECT_EQ(lastReading().displayNote, 69);

    // The switch alone does not take the microphone away: the file player must be playing
    // (here a silent file, the stand-in's tone on the bus being what it plays).
    send(patch::filePlayer::throughTuner, 1);
    feed(tone(440.0, 0.5));
    EXPECT_EQ(lastReading().displayNote, 69);
    send(patch::playbackArray::size, 10 * sampleRate);
    send(patch::filePlayer::sampleRate, sampleRate);
    sendBang(patch::filePlayer::play);
    feed(tone(440.0, 0.5));
    EXPECT_NEAR(lastReading().frequency, 330.0, 0.1);
    EXPECT_EQ(lastReading().displayNote, 64);

    send(patch::filePlayer::throughTuner, 0);
    feed(tone(440.0, 0.5));
    EXPECT_EQ(lastReading().displayNote, 69);
    sendBang(patch::filePlayer::stop);
}

TEST_F(MainTunerPatchTest, PlaybackArrayIsSizedBeforeTheSamplesArrive)
{
    send(patch::playbackArray::size, 4800);
    EXPECT_EQ(PdBase::shared().arraySize(patch::playbackArray::array), 4800);
    const std::vector<float> samples(4800, 0.25f);
    EXPECT_TRUE(PdBase::shared().copyArray(samples.data(), 4800, patch::playbackArray::array, 0));

    // A write or read that does not fit does nothing, and the engine goes on (libpd alone
    // would keep its lock).
    const std::vector<float> other(4800, -0.5f);
    EXPECT_FALSE(PdBase::shared().copyArray(other.data(), 4800, patch::playbackArray::array, 1));
    std::vector<float> stored(4801, 0.0f);
    EXPECT_FALSE(PdBase::shared().readArray(stored.data(), 4801, patch::playbackArray::array, 0));
    ASSERT_TRUE(PdBase::shared().readArray(stored.data(), 4800, patch::playbackArray::array, 0));
    EXPECT_EQ(std::count(stored.begin(), stored.begin() + 4800, 0.25f), 4800);
    feed(tone(440.0, 0.2));
    EXPECT_FALSE(readings.empty());
}

// The tuning manager's temperament sends reach the patch, and the patch's readings reach it.
TEST_F(MainTunerPatchTest, TuningManagerDrivesAndReadsThePatch)
{
    QTemporaryDir dir;
    UserDefaults defaults(dir.path() + "/defaults.json");
    Keychain keychain("com.kestrelgrove.veltoro", dir.path() + "/keychain.json");
    Settings settings(defaults, keychain);
    settings.temperament.setValue(Temperaments(Temperaments::PYTHAGOREAN).temperament());
    settings.temperamentKey.setValue(MusicalKey::C);
    TuningManager manager(settings);

    feed(tone(440.0, 1.0));
    EXPECT_EQ(manager.targetMidiNote.value(), 69);
    EXPECT_FLOAT_EQ(manager.lastOffset.value(), -5.9f); // Pythagorean A lies 5.865 cents above 440 Hz
    EXPECT_NEAR(manager.currentFreq.value(), 440.0, 0.02);
    EXPECT_GT(manager.timeInTune, 0);
}

// The gate forgets a note when it closes; the same note again must still be read, and a
// note in light noise must read true.
TEST_F(MainTunerPatchTest, NotesAfterSilenceAndInNoiseAreRead)
{
    feed(tone(440.0, 0.5));
    feedSilence(0.4);
    const double second = secondsFed();
    feed(tone(440.0, 0.5));
    ASSERT_FALSE(readingsAfter(second).empty());
    EXPECT_LT(readingsAfter(second).front().seconds - second, 0.1);
    EXPECT_NEAR(lastReading().cents, 0.0, 0.1);

    feedSilence(0.4);
    std::vector<float> noisy = tone(329.63, 1.0, 0.1);
    const std::vector<float> noise = TestSignals::whiteNoise(0.003, static_cast<int>(noisy.size()));
    for (size_t i = 0; i < noisy.size(); ++i)
        noisy[i] += noise[i];
    feed(noisy);
    EXPECT_EQ(lastReading().displayNote, 64);
    EXPECT_NEAR(lastReading().cents, centsBetween(329.63, 440.0 * std::pow(2.0, -5.0 / 12.0)), 0.3);
}

namespace {

// A plucked string: partials 1/k, the fundamental dying away faster (2.5/s) than the second
// harmonic (1/s), so after about 1.5 s the octave above is ten times as strong as the note.
std::vector<float> pluckedString(double frequency, double seconds)
{
    std::vector<float> signal(static_cast<size_t>(seconds * 48000));
    for (size_t i = 0; i < signal.size(); ++i) {
        const double t = static_cast<double>(i) / 48000;
        double value = 0.0;
        for (int k = 1; k <= 6; ++k) {
            const double decay = k == 1 ? 2.5 : 1.0 + 0.7 * (k - 2);
            value += std::exp(-decay * t) / k * std::sin(2.0 * std::numbers::pi * k * frequency * t);
        }
        signal[i] = static_cast<float>(0.35 * std::min(1.0, t / 0.002) * value);
    }
    return signal;
}

// A blown or bowed attack: noise that dies away over 40 ms and a harmonic tone whose level
// rises over 30 ms while its pitch glides from `startCents` off onto the note (20 ms time constant).
std::vector<float> glidingAttack(double frequency, double startCents, double seconds)
{
    std::vector<float> signal(static_cast<size_t>(seconds * 48000));
    const std::vector<float> noise = TestSignals::whiteNoise(1.0, static_cast<int>(signal.size()));
    double phase = 0.0;
    for (size_t i = 0; i < signal.size(); ++i) {
        const double t = static_cast<double>(i) / 48000;
        phase = std::fmod(phase + frequency * std::pow(2.0, startCents * std::exp(-t / 0.020) / 1200.0) / 48000, 1.0);
        double value = 0.0;
        for (int k = 1; k <= 8; ++k)
            value += std::sin(2.0 * std::numbers::pi * k * phase) / std::pow(k, 1.5);
        signal[i] = static_cast<float>(
            0.3 * std::min(1.0, t / 0.030) * value + 0.3 * (0.02 + 0.25 * std::exp(-t / 0.040)) * noise[i]);
    }
    return signal;
}

// A held tone with partials 1/k^2 and 5.5 Hz vibrato of ±20 cents (a flute or a voice).
std::vector<float> vibratoTone(double frequency, double seconds)
{
    std::vector<float> signal(static_cast<size_t>(seconds * 48000));
    double phase = 0.0;
    for (size_t i = 0; i < signal.size(); ++i) {
        const double t = static_cast<double>(i) / 48000;
        const double cents = 20.0 * std::sin(2.0 * std::numbers::pi * 5.5 * t);
        phase = std::fmod(phase + frequency * std::pow(2.0, cents / 1200.0) / 48000, 1.0);
        double value = 0.0;
        for (int k = 1; k <= 8 && k * frequency < 23500.0; ++k)
            value += std::sin(2.0 * std::numbers::pi * k * phase) / (k * k);
        signal[i] = static_cast<float>(0.3 * std::min(1.0, t / 0.01) * value);
    }
    return signal;
}

} // namespace

// The tracker prefers the octave above once a string's fundamental has faded under its second
// harmonic; the reading must stay on the string's note while it rings.
TEST_F(MainTunerPatchTest, DecayingPluckedStringKeepsItsNote)
{
    for (const int note : { 40, 45 }) { // the guitar's low E and A
        SCOPED_TRACE(note);
        const double start = secondsFed();
        feed(pluckedString(440.0 * std::pow(2.0, (note - 69) / 12.0), 3.0));
        const std::vector<Reading> during = readingsAfter(start);
        ASSERT_FALSE(during.empty());
        EXPECT_GT(during.back().seconds - start, 2.5) << "the string stopped reading early";
        for (const Reading& reading : during)
            ASSERT_EQ(reading.displayNote, note) << "at " << reading.seconds - start << " s";
        EXPECT_NEAR(during.back().cents, 0.0, 1.0);
        feedSilence(0.5);
    }
}

// A note an octave away is a new note when it is played: with a new attack, or at a steady
// level, it is followed as quickly as a note a fifth away.
TEST_F(MainTunerPatchTest, OctavePlayedOnPurposeIsFollowed)
{
    const auto followTime = [this](const std::vector<float>& first, const std::vector<float>& second, int note) {
        feed(first);
        const double change = secondsFed();
        feed(second);
        double seconds = 1e9;
        for (const Reading& reading : readingsAfter(change))
            if (reading.displayNote == note) {
                seconds = reading.seconds - change;
                break;
            }
        EXPECT_EQ(lastReading().displayNote, note);
        feedSilence(0.5);
        return seconds;
    };
    const double e2 = 82.4069;
    const double pluckedOctave = followTime(pluckedString(e2, 1.5), pluckedString(2 * e2, 1.0), 52);
    const double pluckedFifth = followTime(pluckedString(e2, 1.5), pluckedString(1.5 * e2, 1.0), 47);
    ContinuousTone legato;
    const double slurredOctave = followTime(legato.next(220.0, 1.0), legato.next(440.0, 1.0), 69);
    const double slurredFifth = followTime(legato.next(220.0, 1.0), legato.next(329.63, 1.0), 64);
    EXPECT_LT(pluckedOctave, 0.1);
    EXPECT_LT(slurredOctave, 0.1);
    EXPECT_LE(pluckedOctave, pluckedFifth + 0.011);
    EXPECT_LE(slurredOctave, slurredFifth + 0.011);
}

// A high note's period spans only a few samples, so the tracker's peaks are sharp and their
// interpolated heights uneven; a piccolo's vibrato must not make it read the octave below.
TEST_F(MainTunerPatchTest, HighVibratoKeepsItsOctave)
{
    for (const int note : { 91, 98 }) { // G6 and D7
        SCOPED_TRACE(note);
        const double start = secondsFed();
        feed(vibratoTone(440.0 * std::pow(2.0, (note - 69) / 12.0), 1.5));
        const std::vector<Reading> during = readingsAfter(start);
        ASSERT_GT(during.size(), 50u);
        for (const Reading& reading : during)
            ASSERT_EQ(reading.displayNote, note) << reading.frequency << " Hz at " << reading.seconds - start << " s";
        feedSilence(0.5);
    }
}

// A note after silence is read once it has sounded for about a quarter of the tracker's frame,
// true from its first reading: also a note 45 cents flat of its name, which the first frames
// used to pull into the semitone below.
TEST_F(MainTunerPatchTest, NoteAfterSilenceIsReadTrueWithin30Ms)
{
    struct Case {
        bool saw;
        double frequency;
    };
    for (const Case c : { Case { false, 120.24 }, Case { true, 120.24 }, Case { true, 329.63 }, Case { false, 659.26 },
             Case { true, 1528.5 } }) {
        SCOPED_TRACE(testing::Message() << (c.saw ? "saw " : "sine ") << c.frequency << " Hz");
        const int frames = 48000 / 2;
        const double midi = 69.0 + 12.0 * std::log2(c.frequency / 440.0);
        const int note = static_cast<int>(std::lround(midi));
        // Each onset at another place between two analyses (the input fades in as the patch opens).
        feedSilence(0.3 + 0.001 * (c.frequency / 100.0));
        const double onset = secondsFed();
        feed(c.saw ? TestSignals::bandLimitedSaw(c.frequency, 0.4, frames, 48000) : tone(c.frequency, 0.5, 0.4));
        const std::vector<Reading> during = readingsAfter(onset);
        ASSERT_FALSE(during.empty());
        EXPECT_LE(during.front().seconds - onset, 0.030);
        EXPECT_NEAR(during.front().cents, 100.0 * (midi - note), 5.0);
        for (const Reading& reading : during)
            ASSERT_EQ(reading.displayNote, note) << reading.frequency << " Hz at " << reading.seconds - onset << " s";
    }
}

// The attack of a blown or bowed note is noisy and off pitch; at the default dampening the
// reading must reach the note within a tenth of a second all the same, and the attack's
// readings must leave the average soon after: from 150 ms on it reads within half a cent
// (an average over the whole dampening would still hold it about a cent off then).
TEST_F(MainTunerPatchTest, NoisyAttackSettlesWithin100Ms)
{
    for (const double startCents : { 35.0, -30.0 }) {
        SCOPED_TRACE(startCents);
        const double onset = secondsFed();
        feed(glidingAttack(440.0, startCents, 1.0));
        double settled = 1e9;
        for (const Reading& reading : readingsAfter(onset))
            if (reading.displayNote == 69 && std::abs(reading.cents) <= 5.0) {
                settled = reading.seconds - onset;
                break;
            }
        EXPECT_LE(settled, 0.1);
        for (const Reading& reading : readingsAfter(onset + 0.15))
            ASSERT_NEAR(reading.cents, 0.0, 0.5) << "at " << reading.seconds - onset << " s";
        EXPECT_NEAR(lastReading().cents, 0.0, 0.5);
        feedSilence(0.5);
    }
}

TEST_F(MainTunerPatchTest, HeldToneReadsSteadily)
{
    feed(tone(440.0, 2.0));
    const std::vector<Reading> held = readingsAfter(1.0);
    ASSERT_GT(held.size(), 10u);
    for (size_t i = 0; i < held.size(); ++i) {
        EXPECT_NEAR(held[i].cents, 0.0, 0.1);
        if (i > 0) {
            EXPECT_LT(std::abs(held[i].cents - held[i - 1].cents), 0.5);
        }
    }
}

// Every rate a sound card or a file can have: the tuner reads the tone right, or reads
// nothing, never a wrong note (a tone above what the rate lets the tracker resolve).
TEST_F(MainTunerPatchTest, EveryInputRateReadsRightOrNothing)
{
    struct Case {
        int rate;
        double frequency;
        bool heard;
    };
    const Case cases[] = {
        { 8000, 440.0, true }, { 8000, 3000.0, false }, { 8000, 2500.0, false }, { 22050, 82.4069, true },
        { 22050, 1760.0, true }, { 44100, 440.0, true }, { 48000, 440.0, true }, { 96000, 440.0, true },
        { 192000, 440.0, true }, { 384000, 440.0, true },
        { 384000, 41.2034, false }, // below what the quarter-rate tracker's frame reaches (55 Hz)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, tone " << c.frequency << " Hz");
        restartAudio(c.rate);
        feed(TestSignals::sine(c.frequency, 0.5, c.rate, c.rate));
        const double midi = 69.0 + 12.0 * std::log2(c.frequency / 440.0);
        const int note = static_cast<int>(std::lround(midi));
        EXPECT_EQ(!readings.empty(), c.heard);
        for (const Reading& reading : readings)
            ASSERT_EQ(reading.displayNote, note) << reading.frequency << " Hz at " << reading.seconds;
        if (c.heard) {
            EXPECT_NEAR(lastReading().cents, 100.0 * (midi - note), 0.5);
        }
        feedSilence(0.3);
    }
}

// A damaged float file can hold NaN or infinite samples; they must not silence the tuner.
TEST_F(MainTunerPatchTest, NonFiniteSamplesAreTakenAsSilence)
{
    std::vector<float> damaged = tone(440.0, 1.5);
    for (size_t i = 500; i < damaged.size(); i += 1000)
        damaged[i] = (i / 1000) % 3 == 2 ? std::numeric_limits<float>::infinity() : std::nanf("");
    feed(damaged);
    ASSERT_FALSE(readingsAfter(1.0).empty()) << "the damaged tone fell silent";
    EXPECT_EQ(lastReading().displayNote, 69);
    EXPECT_NEAR(lastReading().cents, 0.0, 0.5);
    for (const Reading& reading : readings)
        EXPECT_TRUE(std::isfinite(reading.cents) && std::isfinite(reading.level));

    feedSilence(0.5);
    const double after = secondsFed();
    feed(tone(329.63, 1.0));
    ASSERT_FALSE(readingsAfter(after).empty());
    EXPECT_EQ(lastReading().displayNote, 64);
}

namespace {

// One note of an instrument model (bench/InstrumentModels.h) at the patch's rate.
std::vector<float> instrumentNote(InstrumentModels::Kind kind, double frequency, double seconds)
{
    std::vector<float> signal(static_cast<size_t>(seconds * 48000));
    std::mt19937 random(3);
    InstrumentModels::addNote(kind, signal, 0, signal.size(), { frequency, 0 }, 48000, random);
    return signal;
}

// The time from which the signal's level (RMS over 20 ms) stays under the given dBFS.
double secondsUntilBelow(const std::vector<float>& signal, double dbfs)
{
    const size_t window = 960;
    size_t below = signal.size();
    for (size_t end = signal.size(); end >= window; end -= window / 4) {
        double sum = 0.0;
        for (size_t i = end - window; i < end; ++i)
            sum += double(signal[i]) * signal[i];
        if (10.0 * std::log10(sum / window + 1e-30) >= dbfs)
            break;
        below = end - window;
    }
    return static_cast<double>(below) / 48000;
}

} // namespace

// A low string left to ring falls by only 2 dB per second, and its fundamental sinks 18 dB under
// its second harmonic within 300 ms, which the tracker alone would read as the octave above: the
// reading must stay on the string's note, without a break, for as long as it rings. The octave
// plucked while it still rings is a new note and is followed at once.
TEST_F(MainTunerPatchTest, SlowlyRingingLowStringsKeepTheirNoteAndAPluckedOctaveIsFollowed)
{
    for (const int note : { 40, 45 }) { // a guitar's low E and A
        SCOPED_TRACE(note);
        const double frequency = 440.0 * std::pow(2.0, (note - 69) / 12.0);
        std::vector<float> string = instrumentNote(InstrumentModels::Kind::SlowPlucked, frequency, 4.0);
        const double start = secondsFed();
        feed(std::vector<float>(string.begin(), string.begin() + 3 * 48000));
        const std::vector<Reading> during = readingsAfter(start);
        ASSERT_FALSE(during.empty());
        EXPECT_LT(during.front().seconds - start, 0.1);
        EXPECT_GT(during.back().seconds - start, 2.95) << "the string stopped reading early";
        for (size_t i = 0; i < during.size(); ++i) {
            ASSERT_EQ(during[i].displayNote, note) << "at " << during[i].seconds - start << " s";
            if (i > 0) {
                ASSERT_LT(during[i].seconds - during[i - 1].seconds, 0.15)
                    << "at " << during[i].seconds - start << " s";
            }
        }

        // A fresh pluck is louder than a string that has rung for three seconds.
        const std::vector<float> octave = instrumentNote(InstrumentModels::Kind::SlowPlucked, 2 * frequency, 1.0);
        std::vector<float> both(string.begin() + 3 * 48000, string.end());
        for (size_t i = 0; i < both.size(); ++i)
            both[i] += 3.0f * octave[i];
        const double onset = secondsFed();
        feed(both);
        const std::vector<Reading> after = readingsAfter(onset);
        const auto first
            = std::find_if(after.begin(), after.end(), [note](const Reading& r) { return r.displayNote == note + 12; });
        ASSERT_NE(first, after.end()) << "the octave was not followed";
        EXPECT_LT(first->seconds - onset, 0.1);
        for (auto r = first; r != after.end(); ++r)
            ASSERT_EQ(r->displayNote, note + 12) << "at " << r->seconds - onset << " s";
        EXPECT_GT(after.back().seconds - onset, 0.95);
        feedSilence(0.5);
    }
}

// A struck high note (a piano's A6) starts at -20 dBFS and dies away at 20 dB per second. Once it
// has opened the gate (at -45 dBFS at the default sensitivity) it is read down to -55 dBFS.
TEST_F(MainTunerPatchTest, StruckHighNoteIsReadUntilMinus55Dbfs)
{
    const std::vector<float> note = instrumentNote(InstrumentModels::Kind::StruckHigh, 1760.0, 3.0);
    const double until = secondsUntilBelow(note, -55.0);
    ASSERT_NEAR(until, 1.75, 0.1) << "the model";
    // Struck after silence, as in use: its first frames must not read the octave below.
    feedSilence(0.3);
    const double start = secondsFed();
    feed(note);
    const std::vector<Reading> during = readingsAfter(start);
    ASSERT_FALSE(during.empty());
    for (size_t i = 0; i < during.size(); ++i) {
        ASSERT_EQ(during[i].displayNote, 93) << "at " << during[i].seconds - start << " s";
        if (i > 0) {
            ASSERT_LT(during[i].seconds - during[i - 1].seconds, 0.15) << "at " << during[i].seconds - start << " s";
        }
    }
    EXPECT_GE(during.back().seconds - start, until) << "the note stopped reading early";
    EXPECT_LT(during.back().seconds - start, until + 0.5) << "read under the gate's close";
}

// Noise at -40 dBFS lies above the gate at the default sensitivity (-45 dBFS). Alone it is never
// read, and it must not keep a note's readings going once the note has stopped or sunk under it.
TEST_F(MainTunerPatchTest, NoiseAtMinus40DbfsBetweenNotesGivesNoReading)
{
    struct Note {
        std::vector<float> signal;
        int midi;
        double start = 0; // seconds into the input
        double end = 0; // when it stops, or sinks under the noise
    };
    std::vector<Note> notes;
    notes.push_back({ tone(440.0, 0.6, 0.14), 69 });
    notes.push_back({ instrumentNote(InstrumentModels::Kind::SlowPlucked, 82.4069, 1.0), 40 });
    notes.push_back({ instrumentNote(InstrumentModels::Kind::StruckHigh, 1760.0, 2.5), 93 });
    const size_t gap = 48000 / 2;
    std::vector<float> input(gap);
    for (Note& note : notes) {
        note.start = static_cast<double>(input.size()) / 48000;
        note.end = note.start + secondsUntilBelow(note.signal, -40.0);
        input.insert(input.end(), note.signal.begin(), note.signal.end());
        input.resize(input.size() + gap);
    }
    const std::vector<float> noise = TestSignals::whiteNoise(0.01, static_cast<int>(input.size()));
    for (size_t i = 0; i < input.size(); ++i)
        input[i] += noise[i];
    const double start = secondsFed();
    feed(input);
    for (const Reading& reading : readingsAfter(start)) {
        const double at = reading.seconds - start;
        const auto note = std::find_if(
            notes.begin(), notes.end(), [at](const Note& n) { return at > n.start && at <= n.end + 0.1; });
        ASSERT_NE(note, notes.end()) << "a reading in the noise at " << at << " s";
        ASSERT_EQ(reading.displayNote, note->midi) << "at " << at << " s";
    }
    for (const Note& note : notes) {
        const auto read = std::count_if(readings.begin(), readings.end(),
            [&](const Reading& r) { return r.seconds - start > note.start && r.seconds - start <= note.end; });
        EXPECT_GT(read, 10) << "note " << note.midi << " was hardly read";
    }
}

// A string damped while it still rings stops at once. The tracker's last frames then hold the
// string and the silence after it, which repeat worse at long lags than at short ones: they must
// not be read as the octave above, at any rate (the frames are longer at low ones).
TEST_F(MainTunerPatchTest, AStringDampedWhileItRingsReadsNoOctaveAsItStops)
{
    for (const int rate : { 48000, 22050 }) {
        restartAudio(rate);
        for (const double frequency : { 55.0, 146.832, 195.998, 246.942 }) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, " << frequency << " Hz");
            std::vector<float> string(static_cast<size_t>(3 * rate));
            std::mt19937 random(7);
            InstrumentModels::addPlucked(string, 0, string.size(), frequency, rate, random);
            const int note = static_cast<int>(std::lround(69.0 + 12.0 * std::log2(frequency / 440.0)));
            const double start = secondsFed();
            feed(string);
            feedSilence(0.3);
            const std::vector<Reading> during = readingsAfter(start);
            ASSERT_FALSE(during.empty());
            for (const Reading& reading : during)
                ASSERT_EQ(reading.displayNote, note) << "at " << reading.seconds - start << " s";
        }
    }
}

namespace {

// A note of five harmonics (1/k) after silence, several times, as a busy sound card delivers it: a
// share of its 256-frame blocks dropped at random (seeded), so the note jumps in phase at each cut.
struct CutInput {
    std::vector<float> signal;
    std::vector<std::pair<double, double>> notes; // start and end of each note, in seconds of the input
};

CutInput notesWithCuts(double frequency, double share, unsigned seed, int rate)
{
    constexpr int block = 256;
    std::vector<float> whole;
    std::vector<bool> sounding;
    for (int repeat = 0; repeat < 3; ++repeat) {
        whole.resize(whole.size() + static_cast<size_t>(rate / 2), 0.0f);
        sounding.resize(whole.size(), false);
        for (int i = 0; i < 2 * rate; ++i) {
            const double t = static_cast<double>(i) / rate;
            double value = 0.0;
            for (int k = 1; k <= 5; ++k)
                value += std::sin(2.0 * std::numbers::pi * k * frequency * t) / k;
            whole.push_back(static_cast<float>(0.2 * std::min(1.0, t / 0.005) * value));
            sounding.push_back(true);
        }
    }
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> draw(0.0, 1.0);
    CutInput input;
    bool wasSounding = false;
    for (size_t start = 0; start < whole.size(); start += block) {
        if (draw(random) < share)
            continue;
        for (size_t i = start; i < std::min(whole.size(), start + block); ++i) {
            const double at = static_cast<double>(input.signal.size()) / rate;
            if (sounding[i] && !wasSounding)
                input.notes.push_back({ at, at });
            if (sounding[i])
                input.notes.back().second = at;
            wasSounding = sounding[i];
            input.signal.push_back(whole[i]);
        }
    }
    return input;
}

} // namespace

// Dropped input blocks (an overrun: a busy machine, a JACK xrun) join a note to itself out of phase.
// Frames across such a cut repeat best at a lag that bridges it, two or three octaves below the
// note; the tuner must never show a note an octave or more away for it, and must go on reading it.
TEST_F(MainTunerPatchTest, DroppedBlocksNeverMoveANoteByAnOctave)
{
    struct Case {
        int rate;
        double frequency;
        double share;
        unsigned seed;
    };
    const Case cases[] = {
        { 48000, 82.4069, 0.06, 1 }, // a guitar's low E
        { 48000, 110.0, 0.06, 2 }, // its A
        { 48000, 146.832, 0.04, 3 }, // D3
        { 48000, 261.626, 0.05, 4 }, // middle C
        { 44100, 110.0, 0.06, 5 },
        { 44100, 261.626, 0.10, 6 },
        { 48000, 110.0, 0.02, 9 },
        { 48000, 110.0, 0.05, 12 },
        { 48000, 110.0, 0.10, 17 },
        { 48000, 261.626, 0.02, 16 },
        { 48000, 261.626, 0.05, 19 },
        { 48000, 82.4069, 0.05, 26 },
        { 44100, 98.0, 0.05, 33 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.frequency << " Hz, " << 100 * c.share << " % cut");
        restartAudio(c.rate);
        const int note = static_cast<int>(std::lround(69.0 + 12.0 * std::log2(c.frequency / 440.0)));
        const CutInput input = notesWithCuts(c.frequency, c.share, c.seed, c.rate);
        feed(input.signal);
        feedSilence(0.3);
        for (const Reading& reading : readings)
            ASSERT_LT(std::abs(reading.displayNote - static_cast<float>(note)), 12.0f)
                << reading.frequency << " Hz at " << reading.seconds << " s";
        for (const auto& [start, end] : input.notes) {
            const auto during = std::count_if(readings.begin(), readings.end(), [&](const Reading& r) {
                return r.seconds > start && r.seconds <= end && r.displayNote == static_cast<float>(note);
            });
            EXPECT_GT(during, 40) << "the note at " << start << " s was hardly read";
        }
    }
}

namespace {

// A tone of `partials` harmonics (1/k) whose frequency follows `frequencyAt` (Hz at a time in
// seconds) without a break in phase.
std::vector<float> movingTone(const std::function<double(double)>& frequencyAt, int partials, double seconds)
{
    std::vector<float> signal(static_cast<size_t>(seconds * 48000));
    double phase = 0.0;
    for (size_t i = 0; i < signal.size(); ++i) {
        const double t = static_cast<double>(i) / 48000;
        double value = 0.0;
        for (int k = 1; k <= partials; ++k)
            value += std::sin(2.0 * std::numbers::pi * k * phase) / k;
        signal[i] = static_cast<float>(0.2 * std::min(1.0, t / 0.005) * value);
        phase = std::fmod(phase + frequencyAt(t) / 48000, 1.0);
    }
    return signal;
}

} // namespace

// A note that moves by up to a tone (a singer's wide vibrato, a step slurred down) is no cut in the
// input: it is read all the way, with readings a frame apart at most while it sways and a few
// frames across a step, and it ends on the note it moved to.
TEST_F(MainTunerPatchTest, ANoteThatMovesIsFollowedWithoutABreak)
{
    const auto vibrato = [](double frequency) {
        return [frequency](
                   double t) { return frequency * std::pow(2.0, std::sin(2.0 * std::numbers::pi * 6.0 * t) / 12.0); };
    };
    const auto stepDown = [](double frequency, double cents) {
        return
            [frequency, cents](double t) { return t < 0.7 ? frequency : frequency * std::pow(2.0, -cents / 1200.0); };
    };
    struct Case {
        const char* name;
        std::function<double(double)> frequencyAt;
        int partials;
        bool step; // a step: the longer gap is allowed, and the readings end on the new note
    };
    const Case cases[] = {
        { "A2 with vibrato of a semitone, sine", vibrato(110.0), 1, false },
        { "A2 with vibrato of a semitone", vibrato(110.0), 5, false },
        { "A4 with vibrato of a semitone", vibrato(440.0), 5, false },
        { "A2 slurred down 150 cents, sine", stepDown(110.0, 150.0), 1, true },
        { "A2 slurred down 150 cents", stepDown(110.0, 150.0), 25, true },
        { "A2 slurred down a semitone", stepDown(110.0, 100.0), 5, true },
        { "A4 slurred down a tone", stepDown(440.0, 200.0), 5, true },
    };
    constexpr double seconds = 1.5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double start = secondsFed();
        feed(movingTone(c.frequencyAt, c.partials, seconds));
        const std::vector<Reading> during = readingsAfter(start);
        ASSERT_FALSE(during.empty());
        double longestGap = secondsFed() - during.back().seconds;
        for (size_t i = 1; i < during.size(); ++i)
            longestGap = std::max(longestGap, during[i].seconds - during[i - 1].seconds);
        EXPECT_LT(longestGap, c.step ? 0.05 : 0.025);
        if (c.step) {
            EXPECT_NEAR(centsBetween(during.back().frequency, c.frequencyAt(seconds)), 0.0, 5.0);
        }
        feedSilence(0.4);
    }
}
