/*
 * Tests the reverb filter by running a unit impulse through it in 256-sample blocks and inspecting
 * the output. The tests check that bypass passes the impulse through unchanged, that the dry/wet
 * mix scales the dry and wet parts linearly, that the tail's measured fall matches the set decay
 * time, and that leaving bypass starts from silence. levelDb turns a time window of the response
 * into mean power in dB for the decay check.
 */
#include "audio/ReverbFilter.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr double rate = 44100;

std::vector<float> impulseResponse(ReverbFilter& reverb, double seconds)
{
    // The length truncates, e.g. 0.5 s gives 22050 samples; a single 1.0 at the start makes the
    // in-place output the impulse response.
    std::vector<float> samples(static_cast<size_t>(seconds * rate), 0.0f);
    samples[0] = 1.0f;
    // In blocks, as the render thread would.
    for (size_t at = 0; at < samples.size(); at += 256)
        reverb.process(samples.data() + at, static_cast<int>(std::min<size_t>(256, samples.size() - at)));
    return samples;
}

double levelDb(const std::vector<float>& samples, double from, double to)
{
    double sum = 0;
    // Window bounds in samples, e.g. 0.1 to 0.2 s is samples 4410 up to 8820.
    const auto a = static_cast<size_t>(from * rate), b = static_cast<size_t>(to * rate);
    for (size_t i = a; i < b; ++i)
        sum += double(samples[i]) * samples[i];
    // Mean square in dB; the 1e-30 keeps log10 finite on an all-zero window.
    return 10 * std::log10(sum / double(b - a) + 1e-30);
}

TEST(ReverbFilter, BypassLeavesTheSamplesUntouched)
{
    ReverbFilter reverb(rate);
    reverb.setDryWetMix(100);
    reverb.setBypassed(true);
    const std::vector<float> response = impulseResponse(reverb, 0.5);
    EXPECT_EQ(response[0], 1.0f);
    for (size_t i = 1; i < response.size(); ++i)
        ASSERT_EQ(response[i], 0.0f) << i;
}

TEST(ReverbFilter, MixWeighsDryAgainstWet)
{
    ReverbFilter full(rate), part(rate);
    full.setDryWetMix(100);
    part.setDryWetMix(20);
    const auto wet = impulseResponse(full, 0.3);
    const auto mixed = impulseResponse(part, 0.3);
    // The first echo comes after the shortest comb; before it only the dry part sounds.
    EXPECT_FLOAT_EQ(mixed[0], 0.8f);
    EXPECT_FLOAT_EQ(wet[0], 0.0f);
    // The dry impulse is at sample 0 only, so from here on the mix at 20 must be just a fifth of
    // the full wet output.
    for (size_t i = static_cast<size_t>(0.05 * rate); i < wet.size(); i += 997)
        EXPECT_NEAR(mixed[i], 0.2f * wet[i], 1e-6f) << i;
}

class ReverbDecayTest : public ::testing::TestWithParam<double> { };

TEST_P(ReverbDecayTest, TailFallsBySixtyDecibelsOverTheDecayTime)
{
    const double decay = GetParam();
    ReverbFilter reverb(rate);
    reverb.setDryWetMix(100);
    reverb.setDecayTimeAtNyquist(decay);
    EXPECT_DOUBLE_EQ(reverb.decayTimeAtNyquist(), decay);
    // Measure the slope between two windows well inside the tail.
    const double from = 0.1, to = std::min(0.1 + decay / 3, 2.0);
    const auto response = impulseResponse(reverb, to + 0.1);
    const double drop = levelDb(response, from, from + 0.1) - levelDb(response, to, to + 0.1);
    // E.g. at decay 3, windows 0.1 s and 1.1 s apart by 1.0 s with a 20 dB drop give 60 * 1.0 / 20
    // = 3 s.
    const double measuredDecay = 60.0 * (to - from) / drop;
    EXPECT_NEAR(measuredDecay, decay, 0.25 * decay);
}

// 20 s reaches the 2.0 s cap on the second window.
INSTANTIATE_TEST_SUITE_P(DecayTimes, ReverbDecayTest, ::testing::Values(0.5, 3.0, 20.0));

TEST(ReverbFilter, SwitchingBackOnStartsFromSilence)
{
    ReverbFilter reverb(rate);
    reverb.setDryWetMix(100);
    reverb.setDecayTimeAtNyquist(10);
    impulseResponse(reverb, 0.2); // leaves a long tail in the combs
    reverb.setBypassed(true);
    std::vector<float> block(256, 0.0f);
    reverb.process(block.data(), 256);
    reverb.setBypassed(false);
    std::vector<float> silence(4096, 0.0f);
    // The tail left by the earlier impulse must not reappear.
    reverb.process(silence.data(), 4096);
    for (float s : silence)
        ASSERT_EQ(s, 0.0f);
}

} // namespace
