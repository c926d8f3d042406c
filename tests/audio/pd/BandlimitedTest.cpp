/*
 * Tests the bandlimited~ Pd object by running it in a PdObjectHarness at 44.1 kHz and inspecting
 * what it renders and what it posts to the console. The oscillator() helper creates the object and
 * wires the three control wrappers to its inlets and its outlet to the capture. Most tests send
 * messages, render a settling stretch, then render again. They measure single harmonics with
 * TestSignals::amplitudeAt and compare them in decibels with the Fourier-series levels from
 * expectedAmplitude. Other tests check the output samples or the exact console texts captured by
 * PdConsoleCapture.
 */
#include "audio/pd/PdObjectHarness.h"
#include "audio/pd/TestSignals.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <numbers>

namespace {

using namespace TestSignals;

// At this rate 441 Hz is exactly 100 samples per period, so harmonic h sits at h·441 Hz. Harmonics
// up to 49 (21609 Hz) lie below the Nyquist frequency, and harmonic 50 lands on it.
constexpr int oscillatorRate = 44100;
constexpr double pi = std::numbers::pi;

// A bandlimited~ in the host patch: its output to the engine's output, "ctl" to the
// frequency inlet, "ctl1" to the phase inlet and "ctl2" to the pulse-width inlet.
std::unique_ptr<PdObjectHarness> oscillator(const std::string& arguments, bool* created = nullptr)
{
    // isOpen is checked with EXPECT rather than ASSERT, so a failure is recorded and the helper
    // still returns a harness.
    auto harness = std::make_unique<PdObjectHarness>(oscillatorRate);
    EXPECT_TRUE(harness->isOpen());
    const bool ok = harness->create("bandlimited~ " + arguments);
    // A caller that passes created takes over the creation check, so the bad-argument tests can
    // expect a failure without the helper flagging it.
    if (created)
        *created = ok;
    else
        EXPECT_TRUE(ok);
    // The connections are made even if creation failed; such callers only read the console
    // afterwards.
    harness->connect(PdObjectHarness::control, 0, PdObjectHarness::object, 0);
    harness->connect(PdObjectHarness::control1, 0, PdObjectHarness::object, 1);
    harness->connect(PdObjectHarness::control2, 0, PdObjectHarness::object, 2);
    harness->connect(PdObjectHarness::object, 0, PdObjectHarness::capture, 0);
    return harness;
}

// Amplitude of harmonic h of each waveform built from all its harmonics.
double expectedAmplitude(const std::string& type, int h, double width)
{
    const bool odd = h % 2 == 1;
    // For odd h, sign alternates +1, −1, +1 for h = 1, 3, 5. It is only used for odd harmonics.
    const double sign = h % 4 == 1 ? 1.0 : -1.0;
    // saw and rsaw differ only in sign, so both have the magnitude 2/(πh), for example 0.6366 at h
    // = 1.
    if (type == "saw" || type == "rsaw")
        return 2.0 / pi / h;
    if (type == "square")
        return odd ? 4.0 / pi / h : 0.0;
    if (type == "triangle")
        return odd ? 8.0 / (pi * pi) / (h * h) : 0.0;
    // Example: at h = 1 this is 2/π·(4/π − 1) ≈ 0.174; at h = 2 the triangle term drops out,
    // leaving 1/π ≈ 0.318.
    if (type == "sawtriangle")
        return std::abs(2.0 / pi * ((odd ? 4.0 / pi * sign / (h * h) : 0.0) - 1.0 / h));
    // Example: with width 0.25, h = 2 gives 2/(2π)·2·1 ≈ 0.637, and h = 4 gives sin(π) ≈ 0, so
    // that harmonic counts as absent.
    if (type == "pulse") // saw(φ) − saw(φ + w): each harmonic scaled by 2|sin(πhw)|
        return 2.0 / pi / h * 2.0 * std::abs(std::sin(pi * h * width));
    // Any other type yields 0, which would make every harmonic count as absent.
    return 0.0;
}

struct SpectrumCase {
    const char* name;
    const char* arguments; // after "bandlimited~"
    double frequency;
    // The count comes from the cutoff or the maximum in the arguments; for example, 5000 / 441 ≈
    // 11.3 gives 11.
    int harmonics; // harmonics 1 … this are present, none above
    double width; // pulse width
};

class BandlimitedSpectrumTest : public ::testing::TestWithParam<SpectrumCase> { };

// With 441 Hz at 44.1 kHz every alias of a harmonic lands on a harmonic too, so measuring
// the harmonics 1 … 49 also catches anything folded back from above the Nyquist frequency.
TEST_P(BandlimitedSpectrumTest, HarmonicsAtTheirLevelsAndNothingAboveTheCutoff)
{
    const SpectrumCase c = GetParam();
    auto pd = oscillator(c.arguments);
    // The type is the first word of the arguments; with no space, find returns npos and the whole
    // string is kept.
    const std::string type = std::string(c.arguments).substr(0, std::string(c.arguments).find(' '));
    if (type == "pulse")
        pd->sendFloat("ctl2", static_cast<float>(c.width));
    // This first stretch is discarded so the measurement starts on a steady wave.
    pd->renderSilence(1024); // settle
    const auto out = pd->renderSilence(16384);

    // Stopping 1 Hz below Nyquist makes the loop cover h = 1 … 49 at 441 Hz, because 50·441 equals
    // the Nyquist frequency exactly.
    const double topFrequency = oscillatorRate / 2.0 - 1.0;
    const double reference = expectedAmplitude(type, 1, c.width);
    for (int h = 1; h * c.frequency < topFrequency; ++h) {
        const double measured = TestSignals::amplitudeAt(out, h * c.frequency, oscillatorRate);
        const double expected = h <= c.harmonics ? expectedAmplitude(type, h, c.width) : 0.0;
        // The cut-off is 1e-3 of the fundamental, which is −60 dB. Harmonics above it must match
        // within 0.05 dB. All others, including pulse harmonics at zeros of the sine, must stay 60
        // dB under the fundamental.
        if (expected > reference * 1e-3)
            EXPECT_NEAR(decibels(measured), decibels(expected), 0.05) << "harmonic " << h;
        else
            EXPECT_LT(decibels(measured / reference), -60.0) << "harmonic " << h << " should be absent";
    }
}

// The argument order is type, frequency, maximum harmonics, cutoff and approximate. The
// approximate cases expect the exact count to drop to a table's count: 13 becomes 8, and 49
// becomes 48.
INSTANTIATE_TEST_SUITE_P(Waveforms, BandlimitedSpectrumTest,
    ::testing::Values(SpectrumCase { "saw", "saw 441", 441, 49, 0 }, SpectrumCase { "rsaw", "rsaw 441", 441, 49, 0 },
        SpectrumCase { "square_cutoff", "square 441 0 5000", 441, 11, 0 },
        SpectrumCase { "triangle", "triangle 441", 441, 49, 0 },
        SpectrumCase { "sawtriangle", "sawtriangle 441", 441, 49, 0 },
        SpectrumCase { "pulse_quarter", "pulse 441", 441, 49, 0.25 },
        SpectrumCase { "pulse_third", "pulse 441", 441, 49, 0.3 },
        SpectrumCase { "saw_max_harmonics", "saw 441 5", 441, 5, 0 },
        // 13 harmonics: the nearest table has 16, and 14 … 16 are taken off again.
        SpectrumCase { "saw_13", "saw 441 0 5833", 441, 13, 0 },
        SpectrumCase { "saw_13_approximate", "saw 441 0 5833 1", 441, 8, 0 },
        SpectrumCase { "square_approximate", "square 441 0 0 1", 441, 48, 0 },
        SpectrumCase { "saw_above_cutoff_approximate", "saw 441 0 300 1", 441, 8, 0 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BandlimitedTest, At440HzTheExactSawAddsHarmonics49And50ToTheNearestTable)
{
    // Both variants run on one pass each. 22050 / 440 ≈ 50.1 leaves 50 harmonics below Nyquist for
    // the exact variant, while the approximate one keeps 48.
    for (const bool approximate : { false, true }) {
        auto pd = oscillator(approximate ? "saw 440 0 0 1" : "saw 440");
        pd->renderSilence(1024);
        const auto out = pd->renderSilence(16384);
        const double reference = expectedAmplitude("saw", 1, 0);
        for (int h : { 47, 48, 49, 50 }) {
            const double measured = TestSignals::amplitudeAt(out, h * 440.0, oscillatorRate);
            if (h <= 48 || !approximate)
                EXPECT_NEAR(decibels(measured), decibels(expectedAmplitude("saw", h, 0)), 0.05) << h;
            else
                EXPECT_LT(decibels(measured / reference), -60.0) << h << " (approximate: 48 harmonics)";
        }
        // Harmonic 51 (22440 Hz) would fold back to 21660 Hz.
        EXPECT_LT(
            decibels(TestSignals::amplitudeAt(out, oscillatorRate - 51 * 440.0, oscillatorRate) / reference), -60.0);
    }
}

TEST(BandlimitedTest, AFrequencyAboveTheCutoffSilencesTheExactVariant)
{
    // A cutoff of 300 Hz lies below even the 441 Hz fundamental, so the whole output must stay
    // under 1e-3, with no settling needed.
    auto pd = oscillator("saw 441 0 300");
    const auto out = pd->renderSilence(4096);
    for (float sample : out)
        ASSERT_LT(std::abs(sample), 1e-3f);
}

TEST(BandlimitedTest, ZeroOrNegativeFrequencyOutputsSilence)
{
    // A missing, zero or negative frequency must give exact zeros.
    for (const char* arguments : { "square", "square 0", "square -100" }) {
        auto pd = oscillator(arguments);
        for (float sample : pd->renderSilence(1024))
            ASSERT_EQ(sample, 0.0f) << arguments;
    }
}

// With a frequency signal, a sample at 0 Hz is silent and the next one is taken at phase 0,
// after which the wave goes on from where it was; a block that ends at 0 Hz starts the
// next block from phase 0.
TEST(BandlimitedTest, FrequencySignalStopsAndRestarts)
{
    auto reference = oscillator("rsaw 441");
    // This is the uninterrupted wave from phase 0, used index by index as the expected output.
    const auto steady = reference->renderSilence(256);
    reference.reset();

    auto pd = oscillator("rsaw");
    // The adc drives the frequency inlet with a signal, and the object was created without a
    // frequency.
    pd->connect(PdObjectHarness::adc, 0, PdObjectHarness::object, 0);
    std::vector<float> frequency(256, 441.0f);
    // With 64-sample blocks, samples 30 … 39 lie inside the first block and 100 … 127 end the
    // second.
    std::fill(frequency.begin() + 30, frequency.begin() + 40, 0.0f); // a gap inside the first block
    std::fill(frequency.begin() + 100, frequency.begin() + 128, 0.0f); // a gap to the end of the second
    const auto out = pd->render(frequency);

    for (int i = 0; i < 30; ++i)
        ASSERT_NEAR(out[i], steady[i], 1e-5) << i;
    for (int i = 30; i < 40; ++i)
        ASSERT_EQ(out[i], 0.0f) << i;
    EXPECT_NEAR(out[40], steady[0], 1e-5) << "phase 0 first";
    // The ten silent samples did not advance the phase, so the wave lags the reference by 10
    // samples: out[41] resumes at steady[31].
    for (int i = 41; i < 100; ++i)
        ASSERT_NEAR(out[i], steady[i - 10], 1e-4) << i << ": then on from the phase before the gap";
    for (int i = 100; i < 128; ++i)
        ASSERT_EQ(out[i], 0.0f) << i;
    for (int i = 128; i < 256; ++i)
        ASSERT_NEAR(out[i], steady[i - 128], 1e-4) << i << ": the next block starts from phase 0";
}

TEST(BandlimitedTest, PhaseMessageRestartsTheWaveAtThatPoint)
{
    // 441 Hz is 100 samples per period: phase 0.5 is sample 50.
    auto reference = oscillator("saw 441");
    const auto firstPeriods = reference->renderSilence(640);
    reference.reset();

    auto pd = oscillator("saw 441");
    // 512 samples at 100 per period leaves the phase at 0.12, away from 0.5.
    pd->renderSilence(64 * 7 + 64); // somewhere else in the wave
    pd->sendFloat("ctl1", 0.5f);
    const auto restarted = pd->renderSilence(128);
    for (size_t i = 0; i < restarted.size(); ++i)
        ASSERT_NEAR(restarted[i], firstPeriods[50 + i], 1e-3) << "sample " << i;
    EXPECT_GT(restarted[0], 0.0f) << "a rising saw is half way up at half its period";
}

TEST(BandlimitedTest, MaxMessageSetsTheHarmonicCount)
{
    auto pd = oscillator("saw 441");
    PdConsoleCapture console;
    // A maximum of 3 must remove the fourth harmonic entirely (below −80 dB absolute) while
    // keeping the third at its level.
    pd->sendMessage("ctl", "max", { 3 });
    pd->renderSilence(1024);
    auto out = pd->renderSilence(8192);
    EXPECT_LT(decibels(TestSignals::amplitudeAt(out, 4 * 441.0, oscillatorRate)), -80.0);
    EXPECT_NEAR(decibels(TestSignals::amplitudeAt(out, 3 * 441.0, oscillatorRate)),
        decibels(expectedAmplitude("saw", 3, 0)), 0.05);

    // A maximum of 0 returns to the default, so all 49 harmonics below the 441 Hz cutoff are back.
    pd->sendMessage("ctl", "max", { 0 }); // back to the default
    out = pd->renderSilence(8192);
    EXPECT_NEAR(decibels(TestSignals::amplitudeAt(out, 49 * 441.0, oscillatorRate)),
        decibels(expectedAmplitude("saw", 49, 0)), 0.05);

    // 5000 exceeds the default of 1104 and posts a warning, yet the cutoff still bounds the
    // output.
    pd->sendMessage("ctl", "max", { 5000 });
    EXPECT_TRUE(console.contains("bandlimited~: maximum number of harmonics 5000 might be too high. you are warned"));
    out = pd->renderSilence(8192);
    EXPECT_NEAR(decibels(TestSignals::amplitudeAt(out, 49 * 441.0, oscillatorRate)),
        decibels(expectedAmplitude("saw", 49, 0)), 0.05)
        << "still limited by the cutoff";
}

TEST(BandlimitedTest, CutoffAboveTheNyquistLimitIsRefusedOnceALimitIsKnown)
{
    {
        // Before any block the limit is unknown: 30000 is taken, and 441 Hz then has 68
        // harmonics, whose top ones fold back onto the harmonics below.
        auto pd = oscillator("saw 441");
        // 30000 / 441 ≈ 68, so harmonic 40 picks up folded energy and differs from its level by
        // more than 1 dB.
        pd->sendMessage("ctl", "cutoff", { 30000 });
        pd->renderSilence(1024);
        const auto out = pd->renderSilence(16384);
        EXPECT_GT(std::abs(decibels(TestSignals::amplitudeAt(out, 40 * 441.0, oscillatorRate))
                      - decibels(expectedAmplitude("saw", 40, 0))),
            1.0);
    }
    {
        auto pd = oscillator("saw 441");
        // After one 64-sample block the limit is known; the posted value 22049 is the Nyquist
        // frequency minus 1.
        pd->renderSilence(64);
        PdConsoleCapture console;
        pd->sendMessage("ctl", "cutoff", { 30000 });
        EXPECT_TRUE(
            console.contains("bandlimited~: 30000.000000 is greater than the nyquist limit 22049.000000, ignoring"));
        pd->renderSilence(1024);
        const auto out = pd->renderSilence(16384);
        EXPECT_NEAR(decibels(TestSignals::amplitudeAt(out, 40 * 441.0, oscillatorRate)),
            decibels(expectedAmplitude("saw", 40, 0)), 0.05);

        // 2000 / 441 ≈ 4.5, so four harmonics remain and the fifth must vanish.
        pd->sendMessage("ctl", "cutoff", { 2000 }); // 4 harmonics
        const auto low = pd->renderSilence(8192);
        EXPECT_LT(decibels(TestSignals::amplitudeAt(low, 5 * 441.0, oscillatorRate)), -80.0);

        pd->sendMessage("ctl", "cutoff", { 0 }); // just under the limit again
        const auto full = pd->renderSilence(8192);
        EXPECT_NEAR(decibels(TestSignals::amplitudeAt(full, 49 * 441.0, oscillatorRate)),
            decibels(expectedAmplitude("saw", 49, 0)), 0.05);
    }
}

TEST(BandlimitedTest, CutoffBelowOneBeforeTheFirstBlockKeepsFollowingTheLimit)
{
    auto pd = oscillator("saw 441 0 3000");
    // A cutoff of 0 sent before any block replaces the creation cutoff of 3000, so harmonic 49
    // must be present once blocks run.
    pd->sendMessage("ctl", "cutoff", { 0 });
    pd->renderSilence(1024);
    const auto out = pd->renderSilence(8192);
    EXPECT_NEAR(decibels(TestSignals::amplitudeAt(out, 49 * 441.0, oscillatorRate)),
        decibels(expectedAmplitude("saw", 49, 0)), 0.05);
}

TEST(BandlimitedTest, TypeAndApproximateMessagesSwitchTheWaveform)
{
    auto pd = oscillator("saw 441 0 5000");
    PdConsoleCapture console;
    // With the cutoff of 5000 from creation, the square keeps its odd harmonics up to 11.
    pd->sendSymbolMessage("ctl", "type", "square");
    pd->renderSilence(1024);
    auto out = pd->renderSilence(8192);
    EXPECT_LT(decibels(TestSignals::amplitudeAt(out, 2 * 441.0, oscillatorRate)), -80.0)
        << "a square has no even harmonics";
    EXPECT_NEAR(decibels(TestSignals::amplitudeAt(out, 11 * 441.0, oscillatorRate)),
        decibels(expectedAmplitude("square", 11, 0)), 0.05);

    // The unknown type is refused and the waveform stays square. The expected text matches the
    // object's own spelling.
    pd->sendSymbolMessage("ctl", "type", "wobble");
    EXPECT_TRUE(console.contains("bandlimited~: Uknown type wobble, leaving as is"));
    pd->sendMessage("ctl", "approximate", { 1 }); // 11 harmonics become the 8 of the first table
    out = pd->renderSilence(8192);
    EXPECT_NEAR(decibels(TestSignals::amplitudeAt(out, 7 * 441.0, oscillatorRate)),
        decibels(expectedAmplitude("square", 7, 0)), 0.05);
    EXPECT_LT(decibels(TestSignals::amplitudeAt(out, 9 * 441.0, oscillatorRate)), -80.0);
    EXPECT_LT(decibels(TestSignals::amplitudeAt(out, 11 * 441.0, oscillatorRate)), -80.0);
}

struct CreationError {
    const char* arguments;
    const char* error;
};

TEST(BandlimitedTest, BadCreationArgumentsFailWithAClearError)
{
    // Each case breaks one argument of the order type, frequency, maximum, cutoff, approximate.
    for (const CreationError& c :
        { CreationError {
              "", "error: bandlimited~: missing first argument: type (saw, rsaw, square, triangle, pulse)" },
            CreationError { "3",
                "error: bandlimited~: first argument must be a symbol: type (saw, rsaw, square, "
                "triangle, pulse)" },
            CreationError { "saw fast", "error: bandlimited~: second argument must be a float: initial frequency" },
            CreationError { "saw 440 many",
                "error: bandlimited~: third argument must be a float: max number of "
                "generated harmonics (default 1104)" },
            CreationError { "saw 440 0 high",
                "error: bandlimited~: fourth argument must be a float: cutoff frequency "
                "(0 for the nyquist limit)" },
            CreationError {
                "saw 440 0 0 yes", "error: bandlimited~: fifth argument must be a float: approximate (0 or 1)" } }) {
        // A fresh capture per case means each check only sees the messages of its own creation.
        PdConsoleCapture console;
        bool created = true;
        auto pd = oscillator(c.arguments, &created);
        EXPECT_FALSE(created) << c.arguments;
        EXPECT_TRUE(console.contains(c.error)) << c.arguments;
    }
}

TEST(BandlimitedTest, UnknownTypeAtCreationMakesAnExactSaw)
{
    PdConsoleCapture console;
    auto pd = oscillator("wobble 441 0 5000");
    EXPECT_TRUE(console.contains("bandlimited~: Uknown type wobble, using saw"));
    pd->renderSilence(1024);
    auto out = pd->renderSilence(8192);
    EXPECT_NEAR(decibels(TestSignals::amplitudeAt(out, 10 * 441.0, oscillatorRate)),
        decibels(expectedAmplitude("saw", 10, 0)), 0.05);
    // The sample pair falls at phase 0.23–0.24 of the period, away from the saw's jump, so the
    // slope there shows a rising saw.
    EXPECT_GT(out[100] - out[99], 0.0f) << "rising";

    pd->sendMessage("ctl", "approximate", { 1 }); // switches between the saw's variants like a named saw
    out = pd->renderSilence(8192);
    // Approximate mode turns the 11 harmonics under the 5000 Hz cutoff into 8, so harmonic 10 must
    // vanish.
    EXPECT_LT(decibels(TestSignals::amplitudeAt(out, 10 * 441.0, oscillatorRate)), -80.0);
}

TEST(BandlimitedTest, TablesAreBuiltForTheFirstObjectAndFreedWithTheLast)
{
    PdConsoleCapture console;
    {
        // Both objects live in one harness, so the tables must be built and freed once. The second
        // harness must build them again.
        auto pd = oscillator("saw 441");
        ASSERT_TRUE(pd->create("bandlimited~ square 220"));
        // The second object's outlet also feeds the capture, so it runs in the same blocks.
        pd->connect(PdObjectHarness::object + 1, 0, PdObjectHarness::capture, 0);
        pd->renderSilence(256);
    }
    {
        auto pd = oscillator("triangle 441");
        pd->renderSilence(256);
    }
    std::vector<std::string> lifecycle;
    for (const std::string& line : console.lines())
        if (line.find("look up tables") != std::string::npos)
            lifecycle.push_back(line);
    EXPECT_EQ(lifecycle,
        (std::vector<std::string> { "bandlimited~: creating look up tables", "bandlimited~: deleting look up tables",
            "bandlimited~: creating look up tables", "bandlimited~: deleting look up tables" }));
}

TEST(BandlimitedTest, DiagnosticMessagesPostTheirTexts)
{
    auto pd = oscillator("saw 441");
    pd->renderSilence(64);
    PdConsoleCapture console;
    // At phase 0.25, sin(2π·0.25) = 1, so all three methods must post 1.000000.
    pd->sendMessage("ctl", "testsine", { 0.25f });
    EXPECT_TRUE(console.contains("bandlimited~: linear sin(2pi 0.250000) = 1.000000"));
    EXPECT_TRUE(console.contains("bandlimited~: 4point sin(2pi 0.250000) = 1.000000"));
    EXPECT_TRUE(console.contains("bandlimited~:   real sin(2pi 0.250000) = 1.000000"));

    pd->sendMessage("ctl", "print", { 441 });
    const auto lines = console.lines();
    auto it = std::find(lines.begin(), lines.end(), "bandlimited~: nearest harmonics is 48 of 49");
    ASSERT_NE(it, lines.end());
    // The header must be followed by at least 49 lines, one per harmonic, which makes it[1] and
    // it[3] safe to read.
    ASSERT_GE(lines.end() - it, 50);
    EXPECT_EQ(it[1], "bandlimited~: 1\t0.636620") << "2/π at a quarter period";
    // The third harmonic has 2/(3π) ≈ 0.2122 with a negative sign at a quarter period.
    EXPECT_EQ(it[3], "bandlimited~: 3\t-0.212207");
}

} // namespace
