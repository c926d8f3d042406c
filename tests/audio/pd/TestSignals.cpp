/*
 * Builds the synthetic signals the audio tests feed in and measures them again. Each generator
 * returns `frames` float samples, each computed in double precision. concat joins signals end to
 * end. amplitudeAt and decibels read back the level at one frequency. For a given seed the noise
 * repeats, so a test gets the same input on each run.
 */
#include "audio/pd/TestSignals.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace TestSignals {

std::vector<float> sine(double frequency, double amplitude, int frames, int sampleRate, double phase)
{
    std::vector<float> signal(static_cast<size_t>(frames));
    // `phase` is added to the time in cycles, not radians: phase 0.25 starts at sin(pi/2), the
    // positive peak.
    for (int i = 0; i < frames; ++i)
        signal[static_cast<size_t>(i)]
            = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * (frequency * i / sampleRate + phase)));
    return signal;
}

std::vector<float> bandLimitedSaw(double frequency, double amplitude, int frames, int sampleRate)
{
    std::vector<float> signal(static_cast<size_t>(frames));
    // The -1 keeps a harmonic that lands exactly on Nyquist out. For 1000 Hz at 48000 Hz: (24000 -
    // 1) / 1000 = 23.999, which truncates to 23 harmonics, the highest at 23000 Hz.
    const int harmonics = static_cast<int>((sampleRate / 2.0 - 1.0) / frequency);
    for (int i = 0; i < frames; ++i) {
        double value = 0.0;
        for (int h = 1; h <= harmonics; ++h)
            value += std::sin(2.0 * std::numbers::pi * h * frequency * i / sampleRate) / h;
        // The series sin(hx)/h sums to (pi - x)/2, which runs from pi/2 down to -pi/2. Scaling by
        // 2/pi brings the ramp to about ±amplitude, plus Gibbs ripple at the jump.
        signal[static_cast<size_t>(i)] = static_cast<float>(amplitude * 2.0 / std::numbers::pi * value);
    }
    return signal;
}

std::vector<float> periodic(int period, double amplitude, int frames)
{
    std::vector<float> signal(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        // `i % period` restarts the phase exactly every `period` samples. The weights 0.6 + 0.3 +
        // 0.1 add to 1, so no peak exceeds `amplitude`.
        const double x = 2.0 * std::numbers::pi * (i % period) / period;
        signal[static_cast<size_t>(i)]
            = static_cast<float>(amplitude * (0.6 * std::sin(x) + 0.3 * std::sin(2 * x + 0.4) + 0.1 * std::sin(3 * x)));
    }
    return signal;
}

std::vector<float> whiteNoise(double rms, int frames, unsigned seed)
{
    std::mt19937 generator(seed);
    // Uniform on [-a, a] has RMS a / sqrt(3).
    std::uniform_real_distribution<double> uniform(-rms * std::sqrt(3.0), rms * std::sqrt(3.0));
    std::vector<float> signal(static_cast<size_t>(frames));
    for (float& sample : signal)
        sample = static_cast<float>(uniform(generator));
    return signal;
}

std::vector<float> concat(std::initializer_list<std::vector<float>> parts)
{
    std::vector<float> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

double amplitudeAt(const std::vector<float>& signal, double frequency, int sampleRate)
{
    const size_t n = signal.size();
    double re = 0.0, im = 0.0, windowSum = 0.0;
    for (size_t i = 0; i < n; ++i) {
        // Dividing by n - 1 makes the window symmetric. Both end samples get 0.35875 - 0.48829 +
        // 0.14128 - 0.01168, which is about 0.00006.
        const double t = 2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n - 1);
        const double window = 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
        const double angle = 2.0 * std::numbers::pi * frequency * static_cast<double>(i) / sampleRate;
        re += window * signal[i] * std::cos(angle);
        im -= window * signal[i] * std::sin(angle);
        windowSum += window;
    }
    // A sine of amplitude A correlates to about A/2 times the window's sum, so 2·|X|/windowSum
    // gives A. For example, A = 0.5 leaves |X| ≈ 0.25·windowSum and returns 0.5.
    return 2.0 * std::hypot(re, im) / windowSum;
}

// The floor of 1e-30 turns silence into -600 dB instead of -infinity. An amplitude of 0.5 gives
// about -6.02 dB.
double decibels(double amplitude) { return 20.0 * std::log10(std::max(amplitude, 1e-30)); }

} // namespace TestSignals
