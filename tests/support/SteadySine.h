#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

// A device's renderer and receiver as a test holds them, and what the sine they carry shows of
// gaps: for the audio device tests that play a tone and listen to a microphone.

// A steady sine from the render thread: no allocation, no lock.
struct SineRenderer {
    double step = 0.0; // turns per frame
    double phase = 0.0;
    float amplitude = 0.5f;

    void operator()(int frames, float* samples, int channels)
    {
        for (int i = 0; i < frames; ++i) {
            const float value = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * phase));
            for (int c = 0; c < channels; ++c)
                samples[i * channels + c] = value;
            phase += step;
            phase -= std::floor(phase);
        }
    }
};

// What the input receiver heard, kept without allocation up to a fixed capacity.
struct HeardInput {
    explicit HeardInput(std::size_t capacity)
        : frames(capacity, 0.0f)
    {
    }
    void receive(int count, const float* samples, int channels)
    {
        const std::size_t at = written.load();
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), frames.size() - at);
        for (std::size_t i = 0; i < n; ++i)
            frames[at + i] = samples[i * static_cast<std::size_t>(channels)];
        written.store(at + n);
    }
    std::vector<float> heard() const
    {
        return { frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(written.load()) };
    }
    std::vector<float> frames;
    std::atomic<std::size_t> written { 0 };
};

// Where neighbouring samples step further than a sine of that level and pitch does: a frame
// dropped or played twice. Steps within 64 frames of one count once.
inline std::vector<std::size_t> discontinuities(
    const std::vector<float>& heard, double amplitude, double frequency, double rate)
{
    const double slope = amplitude * 2.0 * std::numbers::pi * frequency / rate;
    std::vector<std::size_t> found;
    for (std::size_t at = 1; at < heard.size(); ++at) {
        if (std::abs(heard[at] - heard[at - 1]) > 1.5 * slope && (found.empty() || at > found.back() + 64))
            found.push_back(at);
    }
    return found;
}

// The longest stretch without a discontinuity: a gap the machine made (a busy processor)
// moves the zero crossings a pitch is measured by.
inline std::vector<float> longestSteadyStretch(
    const std::vector<float>& heard, double amplitude, double frequency, double rate)
{
    std::vector<std::size_t> bounds = discontinuities(heard, amplitude, frequency, rate);
    bounds.insert(bounds.begin(), 0);
    bounds.push_back(heard.size());
    std::size_t from = 0, to = 0;
    for (std::size_t i = 1; i < bounds.size(); ++i) {
        if (bounds[i] - bounds[i - 1] > to - from) {
            from = bounds[i - 1];
            to = bounds[i];
        }
    }
    return { heard.begin() + static_cast<std::ptrdiff_t>(from), heard.begin() + static_cast<std::ptrdiff_t>(to) };
}
