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

// Frames [from, to) of a recording.
struct Stretch {
    size_t from = 0;
    size_t to = 0;
    size_t length() const { return to - from; }
};
// Where a fault in a recording of `length` frames is the app's: the stretches of at least
// `shortest` frames clear of every frame in `xruns` (where an audio system reported an
// underrun or overrun) by `before` frames before it and `after` frames after it. A reported
// xrun comes after the gap it made (the silence lasts as long as the render thread was kept
// from running) and a restart of the stream may follow it.
std::vector<Stretch> clearOfXruns(
    size_t length, const std::vector<size_t>& xruns, size_t before, size_t after, size_t shortest);
size_t totalLength(const std::vector<Stretch>& stretches);
// rms, fundamentalFrequency and the count of silent windows (aligned at each stretch's
// start, quieter than `threshold` RMS) over the stretches alone.
double rms(const std::vector<float>& signal, const std::vector<Stretch>& stretches);
double fundamentalFrequency(const std::vector<float>& signal, int sampleRate, const std::vector<Stretch>& stretches);
int silentWindows(
    const std::vector<float>& signal, size_t window, double threshold, const std::vector<Stretch>& stretches);
// Steps between neighbouring samples larger than `largest` (a click: a frame dropped or
// played twice in a tone), those within `apart` frames of the last counted as one.
int clicks(const std::vector<float>& signal, double largest, size_t apart, const std::vector<Stretch>& stretches);
} // namespace RenderedAudio
