/*
 * Measures rendered audio held as float samples: levels, the amplitude of a tone, pitch from zero
 * crossings, onsets, sample-to-sample steps and silence. clearOfXruns cuts the signal into Stretch
 * ranges away from xruns, and the overloads that take stretches measure only inside them, pooling
 * their results.
 */
#include "support/RenderedAudio.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <optional>
#include <utility>

namespace RenderedAudio {

double rms(const std::vector<float>& signal, size_t from, size_t to)
{
    // The end is clamped to the signal's length, and an empty or reversed range gives 0.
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
    // The phase advance per sample: 440 Hz at 48000 gives about 0.0576 radians.
    const double step = 2 * std::numbers::pi * frequency / sampleRate;
    const double n = double(signal.size());
    for (size_t i = 0; i < signal.size(); ++i) {
        const double window = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / n);
        sum += window * double(signal[i]) * std::polar(1.0, -step * double(i));
    }
    // The Hann window averages 1/2 and a real sine splits its energy into two halves, so 4/n
    // scales the sum back to the peak: a sine of amplitude 0.5 reads about 0.5.
    return 4 * std::abs(sum) / n;
}

double steadiness(const std::vector<float>& signal, size_t window)
{
    double quietest = 0, loudest = 0;
    // Only whole windows count, so a trailing partial window is ignored; 1.0 means every window is
    // equally loud, and silence or a window of 0 gives 0.
    for (size_t from = 0; window > 0 && from + window <= signal.size(); from += window) {
        const double level = rms(signal, from, from + window);
        // The first window seeds quietest, since its initial 0 would otherwise always be the
        // minimum.
        quietest = from == 0 ? level : std::min(quietest, level);
        loudest = std::max(loudest, level);
    }
    return loudest > 0 ? quietest / loudest : 0;
}

namespace {

    // Whole periods between the first and the last upward zero crossing of [from, to), and the
    // frames they span; crossings placed between samples by linear interpolation.
    std::pair<int, double> periodsIn(const std::vector<float>& signal, size_t from, size_t to)
    {
        double first = -1, last = -1;
        int periods = -1;
        // Starting at index 1 or later keeps i - 1 inside the signal.
        for (size_t i = std::max<size_t>(from, 1); i < std::min(to, signal.size()); ++i) {
            if (signal[i - 1] < 0 && signal[i] >= 0) {
                // The crossing is placed by linear interpolation: -0.2 followed by 0.6 puts it a
                // quarter of the way, at i - 1 + 0.25.
                const double at = double(i - 1) + signal[i - 1] / (signal[i - 1] - signal[i]);
                if (first < 0)
                    first = at;
                last = at;
                // periods starts at -1, so n crossings count the n - 1 whole periods between them.
                ++periods;
            }
        }
        // Fewer than two crossings give no period and no span.
        return periods > 0 ? std::pair { periods, last - first } : std::pair { 0, 0.0 };
    }

} // namespace

double fundamentalFrequency(const std::vector<float>& signal, int sampleRate)
{
    return fundamentalFrequency(signal, sampleRate, { Stretch { 0, signal.size() } });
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
    // Because quiet starts equal to gap, the first loud sample is an onset even at index 0.
    long long quiet = gap; // sound at the very start counts as an onset
    for (size_t i = 0; i < signal.size(); ++i) {
        // A sample louder than threshold after at least gap quiet samples begins a new onset; with
        // gap 100, sound returning after only 50 quiet samples belongs to the same onset.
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

std::vector<Stretch> clearOfXruns(
    size_t length, const std::vector<size_t>& xruns, size_t before, size_t after, size_t shortest)
{
    std::vector<Stretch> clear;
    size_t from = 0;
    auto keep = [&](size_t to) {
        if (to > from && to - from >= shortest)
            clear.push_back({ from, to });
    };
    for (const size_t xrun : xruns) {
        // Each xrun removes [xrun - before, xrun + after); with length 1000, an xrun at 500,
        // before 10 and after 20, the clear stretches are [0, 490) and [520, 1000), each kept only
        // if at least shortest long.
        keep(std::min(length, xrun > before ? xrun - before : 0));
        from = std::max(from, xrun + after);
    }
    keep(length);
    return clear;
}

size_t totalLength(const std::vector<Stretch>& stretches)
{
    size_t total = 0;
    for (const Stretch& stretch : stretches)
        total += stretch.length();
    return total;
}

double rms(const std::vector<float>& signal, const std::vector<Stretch>& stretches)
{
    double sum = 0;
    size_t count = 0;
    for (const Stretch& stretch : stretches) {
        const size_t to = std::min(stretch.to, signal.size());
        for (size_t i = stretch.from; i < to; ++i)
            sum += double(signal[i]) * signal[i];
        // A stretch that starts past the signal's end contributes no samples to the count.
        count += to > stretch.from ? to - stretch.from : 0;
    }
    return count > 0 ? std::sqrt(sum / double(count)) : 0;
}

double fundamentalFrequency(const std::vector<float>& signal, int sampleRate, const std::vector<Stretch>& stretches)
{
    int periods = 0;
    double spanned = 0;
    for (const Stretch& stretch : stretches) {
        const auto [inStretch, frames] = periodsIn(signal, stretch.from, stretch.to);
        periods += inStretch;
        spanned += frames;
    }
    // Periods and spanned frames are pooled over all stretches: 10 periods over 1000 frames at
    // 48000 give 480 Hz.
    return periods > 0 ? periods * sampleRate / spanned : 0;
}

int silentWindows(
    const std::vector<float>& signal, size_t window, double threshold, const std::vector<Stretch>& stretches)
{
    int silent = 0;
    for (const Stretch& stretch : stretches) {
        // Windows never cross a stretch's end or the signal's end, and a window of 0 counts
        // nothing.
        for (size_t at = stretch.from; window > 0 && at + window <= std::min(stretch.to, signal.size()); at += window) {
            if (rms(signal, at, at + window) < threshold)
                ++silent;
        }
    }
    return silent;
}

int clicks(const std::vector<float>& signal, double largest, size_t apart, const std::vector<Stretch>& stretches)
{
    int found = 0;
    for (const Stretch& stretch : stretches) {
        std::optional<size_t> lastClick;
        for (size_t at = std::max<size_t>(stretch.from, 1); at < std::min(stretch.to, signal.size()); ++at) {
            // A jump larger than `largest` counts only if it comes more than `apart` samples after
            // the previous click in the same stretch, so one glitch spread over several samples
            // counts once.
            if (std::abs(signal[at] - signal[at - 1]) > largest && (!lastClick || at > *lastClick + apart)) {
                ++found;
                lastClick = at;
            }
        }
    }
    return found;
}

} // namespace RenderedAudio
