#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Analysis helpers for rendered audio.
namespace RenderedAudio {
double rms(const std::vector<float>& signal, size_t from = 0, size_t to = SIZE_MAX);
// How steady the level is: the quietest `window`-frame stretch over the loudest (1 for a
// steady sound, near 0 for one that comes in bursts).
double steadiness(const std::vector<float>& signal, size_t window);
// The frequency of a periodic signal that crosses zero upwards once per period.
double fundamentalFrequency(const std::vector<float>& signal, int sampleRate);
// The level of one frequency (single-bin DFT amplitude).
double amplitudeAt(const std::vector<float>& signal, double frequency, int sampleRate);
// Largest difference between neighbouring samples.
double largestStep(const std::vector<float>& signal, size_t from = 0, size_t to = SIZE_MAX);
// Frames where sound starts after at least `gap` silent frames.
std::vector<long long> onsets(const std::vector<float>& signal, long long gap, float threshold = 1e-4f);
} // namespace RenderedAudio
