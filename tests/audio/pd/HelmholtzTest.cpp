#include "audio/pd/PdObjectHarness.h"
#include "audio/pd/TestSignals.h"
#include "bench/InstrumentModels.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <numbers>
#include <random>

namespace {

using namespace TestSignals;

constexpr int helmholtzRate = 44100;

// A helmholtz~ in the host patch: audio in from the first input, signal out to the
// output, frequency and fidelity to the two outlet wrappers.
std::unique_ptr<PdObjectHarness> tracker(const std::string& arguments = "", int rate = helmholtzRate)
{
    auto harness = std::make_unique<PdObjectHarness>(rate);
    EXPECT_TRUE(harness->isOpen());
    EXPECT_TRUE(harness->create("helmholtz~ " + arguments));
    harness->connect(PdObjectHarness::adc, 0, PdObjectHarness::object, 0);
    harness->connect(PdObjectHarness::control, 0, PdObjectHarness::object, 0);
    harness->connect(PdObjectHarness::object, 0, PdObjectHarness::capture, 0);
    harness->connect(PdObjectHarness::object, 1, PdObjectHarness::outletA, 0);
    harness->connect(PdObjectHarness::object, 2, PdObjectHarness::outletB, 0);
    return harness;
}

double cents(double measured, double expected) { return 1200.0 * std::log2(measured / expected); }

TEST(HelmholtzTest, SineAt440IsReportedWithin5HundredthsOfAHertzFrequencyBeforeFidelity)
{
    auto pd = tracker();
    pd->render(sine(440.0, 0.5, helmholtzRate, helmholtzRate));

    ASSERT_GE(pd->messages.size(), 2u);
    for (size_t i = 0; i + 1 < pd->messages.size(); i += 2) {
        const auto& frequency = pd->messages[i];
        const auto& fidelity = pd->messages[i + 1];
        ASSERT_EQ(frequency.values.at(0), 1.0f) << "frequency first";
        ASSERT_EQ(fidelity.values.at(0), 2.0f) << "then fidelity";
        EXPECT_EQ(frequency.tick, fidelity.tick);
        EXPECT_NEAR(frequency.values.at(1), 440.0, 0.05);
        EXPECT_GT(fidelity.values.at(1), 0.95f);
    }
}

struct PitchCase {
    const char* waveform;
    double frequency;
    int frameSize;
};

class HelmholtzPitchTest : public ::testing::TestWithParam<PitchCase> { };

TEST_P(HelmholtzPitchTest, FindsThePitchWithoutOctaveErrors)
{
    const PitchCase c = GetParam();
    auto pd = tracker(std::to_string(c.frameSize));
    pd->sendMessage("ctl", "maxfreq", { 5000 });
    const int frames = helmholtzRate; // one second
    const auto input = std::string(c.waveform) == "sine" ? sine(c.frequency, 0.5, frames, helmholtzRate)
                                                         : bandLimitedSaw(c.frequency, 0.5, frames, helmholtzRate);
    pd->render(input);

    const auto frequencies = pd->valuesFrom(1);
    ASSERT_FALSE(frequencies.empty()) << "never found";
    // Parabolic interpolation is near exact on a sine's round peak and a little off on the
    // sharper peaks of a saw; an octave error would be 1200 cents.
    const double tolerance = std::string(c.waveform) == "sine" ? 0.25 : 3.0;
    for (float reported : frequencies)
        EXPECT_NEAR(cents(reported, c.frequency), 0.0, tolerance) << reported << " Hz";
}

INSTANTIATE_TEST_SUITE_P(SinesAndSaws, HelmholtzPitchTest,
    ::testing::Values(PitchCase { "sine", 41.2, 2048 }, PitchCase { "saw", 41.2, 2048 },
        PitchCase { "sine", 55.0, 2048 }, PitchCase { "saw", 55.0, 2048 }, PitchCase { "sine", 82.41, 1024 },
        PitchCase { "saw", 82.41, 1024 }, PitchCase { "sine", 110.0, 1024 }, PitchCase { "saw", 110.0, 1024 },
        PitchCase { "sine", 196.0, 1024 }, PitchCase { "saw", 196.0, 1024 }, PitchCase { "sine", 329.63, 1024 },
        PitchCase { "saw", 329.63, 1024 }, PitchCase { "sine", 659.26, 1024 }, PitchCase { "saw", 659.26, 1024 },
        PitchCase { "sine", 1046.5, 1024 }, PitchCase { "saw", 1046.5, 1024 }, PitchCase { "sine", 1567.98, 1024 },
        PitchCase { "saw", 1567.98, 1024 }, PitchCase { "sine", 2000.0, 1024 }, PitchCase { "saw", 2000.0, 1024 }),
    [](const auto& info) {
        return std::string(info.param.waveform) + "_" + std::to_string(static_cast<int>(info.param.frequency * 100));
    });

TEST(HelmholtzTest, SilenceAndQuietNoiseReportNothing)
{
    for (const auto& input : { std::vector<float>(2 * helmholtzRate, 0.0f), whiteNoise(0.01, 2 * helmholtzRate) }) {
        auto pd = tracker();
        pd->render(input);
        EXPECT_TRUE(pd->messages.empty()) << pd->valuesFrom(1).front() << " Hz";
    }
}

struct Geometry {
    const char* arguments;
    int frameSize;
    int hop; // samples between analyses (at least one block)
};

class HelmholtzGeometryTest : public ::testing::TestWithParam<Geometry> { };

// The signal outlet plays the last analysed frame's normalised autocorrelation by ring
// position, so in silence it is 1 at every frame start and 0 elsewhere: its period is
// the frame size. Reports can only come one block after an analysis, so with a tone
// whose estimate moves a little every frame the report ticks are spaced by the hop.
TEST_P(HelmholtzGeometryTest, CreationArgumentsSetFrameSizeAndOverlap)
{
    const Geometry g = GetParam();
    {
        auto pd = tracker(g.arguments);
        const auto out = pd->renderSilence(4 * 2048);
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(out[i], i % static_cast<size_t>(g.frameSize) == 0 ? 1.0f : 0.0f) << "sample " << i;
    }
    {
        auto pd = tracker(g.arguments);
        pd->render(sine(441.3, 0.5, 2 * helmholtzRate, helmholtzRate));
        int smallestGap = std::numeric_limits<int>::max();
        for (size_t i = 2; i < pd->messages.size(); i += 2)
            smallestGap = std::min(smallestGap, pd->messages[i].tick - pd->messages[i - 2].tick);
        ASSERT_LT(smallestGap, std::numeric_limits<int>::max()) << "fewer than two reports";
        EXPECT_EQ(smallestGap * 64, g.hop);
    }
}

INSTANTIATE_TEST_SUITE_P(Arguments, HelmholtzGeometryTest,
    ::testing::Values(Geometry { "", 1024, 1024 }, Geometry { "3000 512", 1024, 1024 },
        Geometry { "2048 2", 2048, 1024 }, Geometry { "512 4", 512, 128 }, Geometry { "256 1", 256, 256 },
        Geometry { "1024 3", 1024, 1024 }, Geometry { "1024 5", 1024, 1024 }, Geometry { "1024 6", 1024, 1024 },
        Geometry { "1024 7", 1024, 1024 }, Geometry { "1024 8", 1024, 128 }, Geometry { "128 8", 128, 64 },
        Geometry { "-5 -1", 1024, 1024 }),
    [](const auto& info) {
        std::string name = std::string("args_") + info.param.arguments;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(HelmholtzTest, FrameSizeAndOverlapMessagesFollowTheSameRules)
{
    auto pd = tracker();
    pd->sendMessage("ctl", "framesize", { 512 });
    auto out = pd->renderSilence(2048);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], i % 512 == 0 ? 1.0f : 0.0f) << "sample " << i;

    pd->sendMessage("ctl", "framesize", { 300 }); // not a valid size: 1024, ring back to 0
    out = pd->renderSilence(4096);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], i % 1024 == 0 ? 1.0f : 0.0f) << "sample " << i;
}

// A waveform whose period divides the hop gives the same frame, so the same estimate,
// every time: exactly one report per change of tone.
TEST(HelmholtzTest, ReportsOnlyWhenTheFrequencyChanges)
{
    auto pd = tracker();
    const int second = helmholtzRate;
    pd->render(periodic(128, 0.5, second));
    const auto first = pd->valuesFrom(1);
    ASSERT_EQ(first.size(), 1u) << "a steady tone is reported once";
    EXPECT_NEAR(first[0], helmholtzRate / 128.0, 0.05);

    pd->render(std::vector<float>(static_cast<size_t>(second), 0.0f));
    pd->render(periodic(128, 0.5, second));
    EXPECT_EQ(pd->valuesFrom(1).size(), 1u) << "silence finds nothing, and the same tone again is no news";

    pd->render(periodic(256, 0.5, second));
    pd->render(periodic(128, 0.5, second));
    const auto all = pd->valuesFrom(1);
    ASSERT_GE(all.size(), 3u);
    EXPECT_NE(std::find_if(all.begin(), all.end(), [](float f) { return std::abs(f - helmholtzRate / 256.0) < 0.05; }),
        all.end());
    EXPECT_EQ(all.back(), first[0]) << "the first tone after another is reported again";
}

// One tracker run on the steady tone gives the exact frequency and fidelity it computes;
// fresh trackers given exactly those limits must stay silent, and a hair beyond them report.
TEST(HelmholtzTest, LimitsAreExclusive)
{
    // Period 64 with a slow wobble whose period divides the hop: frames repeat exactly, but
    // the tone is not perfectly periodic, so the fidelity stays below 1.
    auto tone = periodic(64, 0.5, helmholtzRate / 2);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] += static_cast<float>(0.1 * std::sin(2.0 * M_PI * 5.0 * static_cast<double>(i) / 1024.0));
    float frequency = 0, fidelity = 0;
    {
        auto pd = tracker();
        pd->render(tone);
        ASSERT_EQ(pd->messages.size(), 2u);
        frequency = pd->messages[0].values[1];
        fidelity = pd->messages[1].values[1];
        ASSERT_LT(fidelity, 1.0f);
    }
    struct Limit {
        const char* message;
        float value;
        bool reported;
    };
    for (const Limit& limit :
        { Limit { "maxfreq", frequency, false }, Limit { "maxfreq", std::nextafter(frequency, 1e9f), true },
            Limit { "fidelity", fidelity, false }, Limit { "fidelity", std::nextafter(fidelity, 0.0f), true } }) {
        auto pd = tracker();
        pd->sendMessage("ctl", limit.message, { limit.value });
        pd->render(tone);
        EXPECT_EQ(pd->valuesFrom(1).size(), limit.reported ? 1u : 0u) << limit.message << " " << limit.value;
    }
}

TEST(HelmholtzTest, SensitivitySetsTheMinimumLevel)
{
    struct Case {
        float sens; // NAN: no message, the default minimum RMS of 0.003
        double amplitude;
        bool reported;
    };
    for (const Case& c :
        { Case { NAN, 0.02, true }, Case { NAN, 0.0002, false }, Case { 0, 0.0002, true }, Case { -20, 0.0002, true },
            Case { 40, 0.01, true }, Case { 70, 0.01, false }, Case { 100, 0.5, false }, Case { 150, 0.5, false } }) {
        auto pd = tracker();
        if (!std::isnan(c.sens))
            pd->sendMessage("ctl", "sens", { c.sens });
        pd->render(sine(440.0, c.amplitude, helmholtzRate / 2, helmholtzRate));
        EXPECT_EQ(!pd->messages.empty(), c.reported) << "sens " << c.sens << ", amplitude " << c.amplitude;
    }
}

TEST(HelmholtzTest, SilenceWithNoMinimumLevelStaysFinite)
{
    auto pd = tracker();
    pd->sendMessage("ctl", "sens", { 0 });
    const auto out = pd->renderSilence(4096);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], i % 1024 == 0 ? 1.0f : 0.0f) << "sample " << i;
    EXPECT_TRUE(pd->messages.empty());
}

TEST(HelmholtzTest, ObjectsComeAndGoWithoutDisturbingEachOther)
{
    for (int round = 0; round < 3; ++round) {
        auto pd = tracker("2048 4");
        pd->render(sine(220.0, 0.5, helmholtzRate / 4, helmholtzRate));
        ASSERT_FALSE(pd->valuesFrom(1).empty());
        EXPECT_NEAR(pd->valuesFrom(1).back(), 220.0, 0.1);
    }
}

} // namespace

namespace {

// Without the bias towards short lags the peak two periods out can win on a clean sine
// (a report an octave low); the message is clamped to 0 … 1.
TEST(HelmholtzTest, BiasMessageIsAppliedAndClamped)
{
    struct Case {
        float bias;
        double expected;
    };
    for (const Case& c : { Case { 0.2f, 110.0 }, Case { 0.0f, 55.0 }, Case { -3.0f, 55.0 }, Case { 7.0f, 110.0 } }) {
        auto pd = tracker();
        pd->sendMessage("ctl", "bias", { c.bias });
        pd->render(sine(110.0, 0.5, helmholtzRate / 2, helmholtzRate));
        const auto frequencies = pd->valuesFrom(1);
        ASSERT_FALSE(frequencies.empty()) << "bias " << c.bias;
        EXPECT_NEAR(frequencies.back(), c.expected, 0.5) << "bias " << c.bias;
    }
}

} // namespace

namespace {

// "onset 1" analyses a frame that begins in silence from where the sound begins: a 150 Hz note
// is found about 23 ms after its onset (half a frame), true to a tenth of a cent, where the
// whole frame's analysis waits until the note fills most of it. "onset 0" is the whole frame again.
TEST(HelmholtzTest, OnsetMessageFindsANoteSoonAfterSilence)
{
    const auto firstReport = [](float onset) {
        auto pd = tracker("2048 4");
        if (!std::isnan(onset))
            pd->sendMessage("ctl", "onset", { onset });
        pd->renderSilence(helmholtzRate / 2 + 200); // the onset falls between two analyses
        const int silentTicks = pd->ticksRendered();
        pd->render(sine(150.0, 0.5, helmholtzRate / 5, helmholtzRate));
        EXPECT_FALSE(pd->messages.empty()) << "onset " << onset;
        if (pd->messages.empty())
            return std::pair { 1e9, 0.0 };
        const double seconds = (pd->messages.front().tick - silentTicks) * 64.0 / helmholtzRate - 200.0 / helmholtzRate;
        return std::pair { seconds, static_cast<double>(pd->messages.front().values.at(1)) };
    };
    const auto [whole, wholeFrequency] = firstReport(NAN);
    const auto [fromOnset, onsetFrequency] = firstReport(1);
    const auto [off, offFrequency] = firstReport(0);
    EXPECT_GT(whole, 0.035);
    EXPECT_LT(fromOnset, 0.030);
    EXPECT_NEAR(cents(onsetFrequency, 150.0), 0.0, 0.1);
    EXPECT_EQ(off, whole);
    EXPECT_EQ(offFrequency, wholeFrequency);
}

} // namespace

namespace {

// The frequencies reported while a signal plays, with the input time of each report.
struct Report {
    double seconds;
    float frequency;
};

std::vector<Report> reportsDuring(PdObjectHarness& pd, const std::vector<float>& signal, int rate = helmholtzRate)
{
    const size_t before = pd.messages.size();
    const int startTick = pd.ticksRendered();
    const double startSeconds = startTick * 64.0 / rate;
    pd.render(signal);
    std::vector<Report> reports;
    for (size_t i = before; i < pd.messages.size(); ++i)
        if (pd.messages[i].values.at(0) == 1.0f)
            reports.push_back({ pd.messages[i].tick * 64.0 / rate - startSeconds, pd.messages[i].values.at(1) });
    return reports;
}

std::vector<float> modelNote(
    InstrumentModels::Kind kind, double frequency, double seconds, int rate = helmholtzRate, unsigned seed = 11)
{
    std::vector<float> signal(static_cast<size_t>(seconds * rate));
    std::mt19937 random(seed);
    InstrumentModels::addNote(kind, signal, 0, signal.size(), { frequency, 0 }, rate, random);
    return signal;
}

// A low string left to ring: its fundamental sinks 18 dB under the second harmonic within
// 300 ms, and the frame then repeats almost as well at half the period, which the bias towards
// short lags takes after about 0.7 s. "hold 1" keeps the note while its fundamental is there.
TEST(HelmholtzTest, HoldKeepsALowStringOnItsNoteWhileItsFundamentalIsThere)
{
    for (const double note : { 41.2034, 82.4069, 110.0 }) {
        for (const bool hold : { false, true }) {
            SCOPED_TRACE(testing::Message() << note << " Hz, hold " << hold);
            auto pd = tracker("2048 4");
            pd->sendMessage("ctl", "bias", { 0.5f }); // as the tuner's patch sets it
            pd->sendMessage("ctl", "hold", { hold ? 1.0f : 0.0f });
            const auto reports = reportsDuring(*pd, modelNote(InstrumentModels::Kind::SlowPlucked, note, 3.0));
            ASSERT_FALSE(reports.empty());
            const auto octaveUp = std::count_if(
                reports.begin(), reports.end(), [note](const Report& r) { return cents(r.frequency, 2 * note) < 50; });
            const auto onNote = std::count_if(reports.begin(), reports.end(),
                [note](const Report& r) { return std::abs(cents(r.frequency, note)) < 50; });
            if (hold) {
                EXPECT_EQ(onNote, static_cast<long>(reports.size()));
                EXPECT_GT(reports.back().seconds, 2.9);
            } else {
                EXPECT_GT(octaveUp, static_cast<long>(reports.size() / 2)) << "the model no longer shows the fault";
            }
        }
    }
}

// A note plucked an octave up over a low string that still rings, as loud as it or louder: as the
// new note comes in, the frame stops repeating better at the string's period, and the hold lets
// go of the string for the new note within a tenth of a second. A much quieter one leaves the
// reading on the string, which still sounds loudest, without jumping to and fro.
TEST(HelmholtzTest, HoldTakesANoteOctaveUpPluckedOverTheRingingString)
{
    const double low = 82.4069;
    const std::vector<float> ringing = modelNote(InstrumentModels::Kind::SlowPlucked, low, 3.0);
    const std::vector<float> octave = modelNote(InstrumentModels::Kind::SlowPlucked, 2 * low, 1.5);
    const size_t onset = ringing.size() / 2;
    for (const float gain : { 0.25f, 1.0f, 2.0f }) {
        SCOPED_TRACE(gain);
        std::vector<float> both(ringing.begin() + static_cast<long>(onset), ringing.end());
        for (size_t i = 0; i < both.size(); ++i)
            both[i] += gain * octave[i];
        auto pd = tracker("2048 4");
        pd->sendMessage("ctl", "bias", { 0.5f });
        pd->sendMessage("ctl", "hold", { 1.0f });
        const auto before
            = reportsDuring(*pd, std::vector<float>(ringing.begin(), ringing.begin() + static_cast<long>(onset)));
        ASSERT_FALSE(before.empty());
        EXPECT_NEAR(cents(before.back().frequency, low), 0.0, 50.0);
        const auto after = reportsDuring(*pd, both);
        ASSERT_FALSE(after.empty());
        const double heard = gain >= 1.0f ? 2 * low : low;
        for (const Report& r : after) {
            if (r.seconds > 0.1) {
                ASSERT_NEAR(cents(r.frequency, heard), 0.0, 50.0) << "at " << r.seconds << " s";
            }
        }
    }
}

// A struck high note after silence: the hammer's thump lies in the sound's first periods, and the
// first frame that finds the note can repeat a little better at twice the period than at the
// period. A note's first frame is held to the same octave check as a held note's, so none of its
// reports is an octave low, whatever the thump's noise and wherever the onset falls between two
// analyses (the signal passes the tuner's filters first).
TEST(HelmholtzTest, StruckHighNoteAfterSilenceIsNotFirstReadAnOctaveLow)
{
    const int rate = 48000; // the tuner's usual rate
    for (const double note : { 880.0, 1760.0, 2093.0 }) {
        for (const unsigned strike : { 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u }) {
            SCOPED_TRACE(testing::Message() << note << " Hz, strike " << strike);
            auto pd = tracker("2048 4", rate);
            pd->sendMessage("ctl", "bias", { 0.5f }); // as the tuner's patch sets it
            pd->sendMessage("ctl", "maxfreq", { 4500 });
            pd->sendMessage("ctl", "onset", { 1.0f });
            pd->sendMessage("ctl", "hold", { 1.0f });
            pd->sendMessage("ctl", "repeat", { 1.0f });
            pd->renderSilence(rate / 4 + 32 * static_cast<int>(strike));
            std::vector<float> struck = modelNote(InstrumentModels::Kind::StruckHigh, note, 0.5, rate, strike);
            for (int pass = 0; pass < 2; ++pass) { // the tuner's two lop~ 3000
                const float c = static_cast<float>(2.0 * std::numbers::pi * 3000.0 / rate);
                float last = 0.0f;
                for (float& sample : struck)
                    sample = last = c * sample + (1.0f - c) * last;
            }
            const auto reports = reportsDuring(*pd, struck, rate);
            ASSERT_FALSE(reports.empty());
            for (const Report& r : reports)
                EXPECT_NEAR(cents(r.frequency, note), 0.0, 50.0) << "at " << r.seconds << " s";
        }
    }
}

// "repeat 1" reports after every analysed frame that finds a trustworthy period, so an exactly
// periodic tone keeps being reported (where it was reported once); nothing once it stops.
TEST(HelmholtzTest, RepeatReportsEveryFrameThatFindsThePeriod)
{
    auto pd = tracker("1024 2"); // a frame every 512 samples
    pd->sendMessage("ctl", "repeat", { 1.0f });
    const auto reports = reportsDuring(*pd, periodic(128, 0.5, helmholtzRate));
    EXPECT_GE(reports.size(), size_t(helmholtzRate / 512 - 3));
    for (const Report& r : reports)
        ASSERT_EQ(r.frequency, reports.front().frequency);
    for (size_t i = 1; i < reports.size(); ++i)
        ASSERT_NEAR(reports[i].seconds - reports[i - 1].seconds, 512.0 / helmholtzRate, 1e-9);
    EXPECT_LE(reportsDuring(*pd, std::vector<float>(helmholtzRate / 2, 0.0f)).size(), 2u)
        << "frames that still hold the tone";

    pd->sendMessage("ctl", "repeat", { 0.0f });
    EXPECT_EQ(reportsDuring(*pd, periodic(128, 0.5, helmholtzRate)).size(), 1u);
}

} // namespace
