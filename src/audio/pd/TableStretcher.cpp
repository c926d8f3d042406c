#include "audio/pd/TableStretcher.h"

#include "audio/pd/EngineFft.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// The hop is the largest power of two within this many seconds, and at least one block.
constexpr double longestHopSeconds = 0.05;
constexpr int shortestHop = 64;
// Among grains that line up about as well (a periodic sound lines up every period), the
// one nearest the position given wins: the normalised correlation loses this much at the
// edge of the search. Weaker, a sliding pitch draws each grain of a held note towards the
// matching pitch of the grain before, by up to half a hop (20 ms later at 800 Hz).
constexpr double nearnessPreference = 0.25;
// The speed a grain's place assumes is measured over the last hop and kept within this (a
// jump of the play-head would measure as far more).
constexpr double fastestSpeed = 4.0;
// Below this energy per sample the previous grain has nothing to line up with.
constexpr double silentEnergyPerSample = 1e-12;

int hopFor(float sampleRate)
{
    int hop = shortestHop;
    while (double(hop) * 2 <= double(sampleRate) * longestHopSeconds)
        hop *= 2;
    return hop;
}

} // namespace

TableStretcher::TableStretcher()
{
    // Hold a reference on the engine's FFT tables so that freeing other FFT users never
    // releases them under us (which would make the next search allocate).
    mayer_init();
}

TableStretcher::~TableStretcher() { mayer_term(); }

void TableStretcher::setSampleRate(float sampleRate)
{
    if (sampleRate == sampleRate_ && hop_ > 0)
        return;
    sampleRate_ = sampleRate;
    hop_ = hopFor(sampleRate);
    search_ = hop_ / 2;
    fftSize_ = hop_ + 2 * search_;
    window_.resize(size_t(2 * hop_));
    for (int i = 0; i < hop_; ++i) {
        const float rising = float(0.5 - 0.5 * std::cos(std::numbers::pi * i / hop_));
        window_[size_t(i)] = rising;
        window_[size_t(i + hop_)] = 1.0f - rising;
    }
    continuation_.assign(size_t(fftSize_), 0.0f);
    candidates_.assign(size_t(fftSize_), 0.0f);
    correlation_.assign(size_t(fftSize_), 0.0f);
    energies_.assign(size_t(2 * search_ + 1), 0.0);
    // One transform of this size here grows the engine's shared FFT tables if they are too
    // small, so the render thread never does.
    mayer_realfft(fftSize_, correlation_.data());
    std::fill(correlation_.begin(), correlation_.end(), 0.0f);
    // A grain of the old size cannot go on with the new window: begin again where the
    // position is.
    starting_ = running_;
}

void TableStretcher::setRate(double rate)
{
    if (std::isfinite(rate) && rate > 0.0)
        rate_ = rate;
}

void TableStretcher::setTable(const t_word* table, int size)
{
    table_ = size > 0 ? table : nullptr;
    size_ = table_ ? size : 0;
}

void TableStretcher::start()
{
    running_ = true;
    starting_ = true;
}

void TableStretcher::stop()
{
    running_ = false;
    starting_ = false;
}

float TableStretcher::read(double position) const
{
    const double whole = std::floor(position);
    const long long index = static_cast<long long>(whole);
    const auto at = [this](long long i) { return i >= 0 && i < size_ ? table_[i].w_float : 0.0f; };
    if (rate_ == 1.0)
        return at(index); // grains start on whole samples then
    if (index < -2 || index > size_)
        return 0.0f;
    // Four-point interpolation, as tabread4~ reads.
    const float frac = float(position - whole);
    const float a = at(index - 1);
    const float b = at(index);
    const float c = at(index + 1);
    const float d = at(index + 2);
    const float cminusb = c - b;
    return b
        + frac * (cminusb - 0.1666667f * (1.0f - frac) * ((d - a - 3.0f * cminusb) * frac + (d + 2.0f * a - 3.0f * b)));
}

void TableStretcher::begin(double position)
{
    lastPosition_ = position;
    current_ = rate_ == 1.0 ? std::round(position) : position;
    // As if a grain had begun a hop earlier, exactly continued by this one: the first hop
    // is a plain read of the table from the position.
    previous_ = current_ - hop_ * rate_;
    phase_ = 0;
    lastShift_ = 0;
}

void TableStretcher::chooseGrain(double position)
{
    // What plays over the next hop comes from the middle of the grains, while the position
    // moves by speed × hop: the grain starts so that the two share their middle. Held, the
    // grain is the two hops around the position; at speed 1 it starts at the position.
    const double speed = std::clamp((position - lastPosition_) / (hop_ * rate_), 0.0, fastestSpeed);
    lastPosition_ = position;
    const double centre = position - (1.0 - speed) * hop_ * rate_;
    previous_ = current_;
    double first = rate_ == 1.0 ? std::round(centre) - search_ : centre - search_ * rate_;
    // For a position within the table the grain (wherever the search moves it) lies within
    // it too: held near either end it would otherwise loop the silence beyond with the note,
    // in bursts every hop at a fraction of its level. Moving on, it may run past the end, as
    // the file does.
    if (position >= 0.0 && position <= size_) {
        const double reach = 3.0 * hop_ * rate_; // from the first candidate to the last grain's end
        if (speed == 0.0)
            first = std::min(first, std::floor(size_ - reach));
        first = std::max(first, 0.0);
    }

    // What the grain now in its second half would play next, and the table around the
    // position: the new grain starts where the two match best.
    double continuationEnergy = 0.0;
    for (int i = 0; i < hop_; ++i) {
        const float value = read(previous_ + (hop_ + i) * rate_);
        continuation_[size_t(i)] = value;
        continuationEnergy += double(value) * value;
    }
    std::fill(continuation_.begin() + hop_, continuation_.end(), 0.0f);
    for (int j = 0; j < fftSize_; ++j)
        candidates_[size_t(j)] = read(first + j * rate_);

    lastShift_ = 0;
    current_ = first + search_ * rate_;
    if (continuationEnergy < silentEnergyPerSample * hop_)
        return;

    // The energy of each candidate stretch, sliding.
    double energy = 0.0;
    for (int i = 0; i < hop_; ++i)
        energy += double(candidates_[size_t(i)]) * candidates_[size_t(i)];
    for (int shift = 0; shift <= 2 * search_; ++shift) {
        energies_[size_t(shift)] = std::max(energy, 0.0);
        if (shift < 2 * search_) {
            const double leaving = candidates_[size_t(shift)];
            const double entering = candidates_[size_t(shift + hop_)];
            energy += entering * entering - leaving * leaving;
        }
    }

    // Cross-correlation through the engine's real FFT: real parts at 0 … n/2, imaginary
    // parts of bins 1 … n/2 − 1 at n − 1 down to n/2 + 1. In that packing the conjugate of
    // the continuation's spectrum times the candidates' gives, back in time, the sum of
    // continuation[i] × candidates[i + shift] for each shift (times n).
    mayer_realfft(fftSize_, continuation_.data());
    mayer_realfft(fftSize_, candidates_.data());
    const int half = fftSize_ / 2;
    correlation_[0] = continuation_[0] * candidates_[0];
    correlation_[size_t(half)] = continuation_[size_t(half)] * candidates_[size_t(half)];
    for (int k = 1; k < half; ++k) {
        const float ar = continuation_[size_t(k)], ai = continuation_[size_t(fftSize_ - k)];
        const float br = candidates_[size_t(k)], bi = candidates_[size_t(fftSize_ - k)];
        correlation_[size_t(k)] = ar * br + ai * bi;
        correlation_[size_t(fftSize_ - k)] = ar * bi - ai * br;
    }
    mayer_realifft(fftSize_, correlation_.data());

    double best = -2.0;
    int bestShift = search_;
    for (int shift = 0; shift <= 2 * search_; ++shift) {
        const double denominator = std::sqrt(continuationEnergy * energies_[size_t(shift)]);
        const double match = denominator > 1e-9 ? correlation_[size_t(shift)] / fftSize_ / denominator : 0.0;
        const double score = match - nearnessPreference * std::abs(shift - search_) / search_;
        if (score > best) {
            best = score;
            bestShift = shift;
        }
    }
    lastShift_ = bestShift - search_;
    current_ = first + bestShift * rate_;
}

void TableStretcher::process(const t_sample* index, double onset, t_sample* out, int n)
{
    if (!running_ || hop_ == 0) {
        std::fill(out, out + n, 0.0f);
        return;
    }
    for (int i = 0; i < n; ++i) {
        if (starting_) {
            begin(onset + index[i]);
            starting_ = false;
        } else if (phase_ == 0) {
            chooseGrain(onset + index[i]);
        }
        const float ending = window_[size_t(phase_ + hop_)] * read(previous_ + (phase_ + hop_) * rate_);
        const float beginning = window_[size_t(phase_)] * read(current_ + phase_ * rate_);
        out[i] = ending + beginning;
        if (++phase_ == hop_)
            phase_ = 0;
    }
}
