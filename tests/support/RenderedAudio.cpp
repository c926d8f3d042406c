#include "support/RenderedAudio.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace RenderedAudio {

double rms(const std::vector<float>& signal, size_t from, size_t to)
{
    to = std::min(to, signal.size());
    if (from >= to)
        return 0;
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += double(signal[i]) * signal[i];
    return std::sqrt(sum / double(to - from));
}

double amplitudeAt(const std::vector<float>& signal, double frequency, int sampleRate)
{
    // Hann-windowed, so that neighbouring tones do not leak into the measured one.
    std::complex<double> sum = 0;
    const double step = 2 * std::numbers::pi * frequency / sampleRate;
    const double n = double(signal.size());
    for (size_t i = 0; i < signal.size(); ++i) {
        const double window = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / n);
        sum += window * double(signal[i]) * std::polar(1.0, -step * double(i));
    }
    return 4 * std::abs(sum) / n;
}

double steadiness(const std::vector<float>& signal, size_t window)
{
    double quietest = 0, loudest = 0;
    for (size_t from = 0; window > 0 && from + window <= signal.size(); from += window) {
        const double level = rms(signal, from, from + window);
        quietest = from == 0 ? level : std::min(quietest, level);
        loudest = std::max(loudest, level);
    }
    return loudest > 0 ? quietest / loudest : 0;
}

double fundamentalFrequency(const std::vector<float>& signal, int sampleRate)
{
    // Upward zero crossings, placed between samples by linear interpolation.
    double first = -1, last = -1;
    int periods = -1;
    for (size_t i = 1; i < signal.size(); ++i) {
        if (signal[i - 1] < 0 && signal[i] >= 0) {
            const double at = double(i - 1) + signal[i - 1] / (signal[i - 1] - signal[i]);
            if (first < 0)
                first = at;
            last = at;
            ++periods;
        }
    }
    return periods > 0 ? periods * sampleRate / (last - first) : 0;
}

double largestStep(const std::vector<float>& signal, size_t from, size_t to)
{
    to = std::min(to, signal.size());
    double largest = 0;
    for (size_t i = std::max<size_t>(from, 1); i < to; ++i)
        largest = std::max(largest, double(std::abs(signal[i] - signal[i - 1])));
    return largest;
}

std::vector<long long> onsets(const std::vector<float>& signal, long long gap, float threshold)
{
    std::vector<long long> found;
    long long quiet = gap; // sound at the very start counts as an onset
    for (size_t i = 0; i < signal.size(); ++i) {
        if (std::abs(signal[i]) > threshold) {
            if (quiet >= gap)
                found.push_back(static_cast<long long>(i));
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return found;
}

} // namespace RenderedAudio
