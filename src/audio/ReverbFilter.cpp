/*
 * Implements a mono reverb whose constructor sizes eight comb and four all-pass delay lines from
 * fixed lengths scaled to the sample rate. Setters store clamped values in atomics, and process()
 * reads them once per block. Each input sample feeds all combs in parallel; their outputs are
 * summed, passed through the all-passes in series, then mixed with the dry sample.
 */
#include "audio/ReverbFilter.h"

#include <algorithm>
#include <cmath>

namespace {
// Freeverb's tunings at 44.1 kHz, chosen to be mutually prime so the echoes do not line up.
constexpr std::array<int, 8> combLengths { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 };
constexpr std::array<int, 4> allpassLengths { 556, 441, 341, 225 };
constexpr float allpassFeedback = 0.5f;
constexpr double minimumDecay = 0.01;
constexpr double maximumDecay = 60.0;
}

ReverbFilter::ReverbFilter(double sampleRate)
    : sampleRate_(sampleRate > 0 ? sampleRate : 44100.0)
{
    // At 48 kHz the scale is about 1.088, so the 1116-sample comb becomes round(1214.7) = 1215
    // samples. The max with 1 keeps every buffer non-empty so position can wrap.
    const double scale = sampleRate_ / 44100.0;
    for (size_t i = 0; i < combs_.size(); ++i)
        combs_[i].buffer.assign(static_cast<size_t>(std::max(1.0, std::round(combLengths[i] * scale))), 0.0f);
    for (size_t i = 0; i < allpasses_.size(); ++i)
        allpasses_[i].buffer.assign(static_cast<size_t>(std::max(1.0, std::round(allpassLengths[i] * scale))), 0.0f);
    // Gains must exist before the first block; this also makes appliedDecay_ equal decay_, so
    // process() skips the recompute.
    updateFeedback(decay_.load());
}

void ReverbFilter::setDryWetMix(double percent)
{
    // NaN or infinity is ignored and the previous mix is kept.
    if (std::isfinite(percent))
        mix_.store(std::clamp(percent, 0.0, 100.0));
}

void ReverbFilter::setDecayTimeAtNyquist(double seconds)
{
    // The lower bound keeps decaySeconds positive for the division in updateFeedback.
    if (std::isfinite(seconds))
        decay_.store(std::clamp(seconds, minimumDecay, maximumDecay));
}

void ReverbFilter::setBypassed(bool bypass) { bypass_.store(bypass); }

void ReverbFilter::updateFeedback(double decaySeconds) noexcept
{
    const double combCount = static_cast<double>(combs_.size());
    for (size_t i = 0; i < combs_.size(); ++i) {
        const double delaySeconds = combs_[i].buffer.size() / sampleRate_;
        // After decaySeconds an echo has looped decaySeconds/delaySeconds times, giving 0.001 (−60
        // dB). For example, 1116 samples at 44.1 kHz is 0.0253 s, so a 1 s decay gives g ≈ 0.84.
        const double g = std::pow(0.001, delaySeconds / decaySeconds);
        combFeedback_[i] = static_cast<float>(g);
        // A comb raises the power of noise by 1 / (1 - g²); the combs add up uncorrelated.
        combInputGain_[i] = static_cast<float>(std::sqrt((1.0 - g * g) / combCount));
    }
    appliedDecay_ = decaySeconds;
}

void ReverbFilter::clear() noexcept
{
    for (auto& delay : combs_) {
        std::fill(delay.buffer.begin(), delay.buffer.end(), 0.0f);
        delay.position = 0;
    }
    for (auto& delay : allpasses_) {
        std::fill(delay.buffer.begin(), delay.buffer.end(), 0.0f);
        delay.position = 0;
    }
}

void ReverbFilter::process(float* samples, int frames) noexcept
{
    // Samples pass through untouched; the flag makes the next active block start from silence.
    if (bypass_.load(std::memory_order_relaxed)) {
        wasBypassed_ = true;
        return;
    }
    if (wasBypassed_) {
        // An old tail must not come back when the filter is switched on again.
        clear();
        wasBypassed_ = false;
    }
    const double decay = decay_.load(std::memory_order_relaxed);
    if (decay != appliedDecay_)
        updateFeedback(decay);
    const float wet = static_cast<float>(mix_.load(std::memory_order_relaxed) / 100.0);
    const float dry = 1.0f - wet;

    for (int n = 0; n < frames; ++n) {
        const float input = samples[n];
        float sum = 0.0f;
        for (size_t i = 0; i < combs_.size(); ++i) {
            Delay& comb = combs_[i];
            float& slot = comb.buffer[static_cast<size_t>(comb.position)];
            const float echo = slot;
            sum += echo;
            const float next = input * combInputGain_[i] + echo * combFeedback_[i];
            // A fading tail would otherwise end in denormals, which are slow to compute.
            slot = std::fabs(next) < 1e-25f ? 0.0f : next;
            if (++comb.position == static_cast<int>(comb.buffer.size()))
                comb.position = 0;
        }
        for (Delay& allpass : allpasses_) {
            float& slot = allpass.buffer[static_cast<size_t>(allpass.position)];
            const float delayed = slot;
            // Standard all-pass form: the output is the delayed value minus the input, and the
            // stored value is the input plus half the delayed value.
            const float output = delayed - sum;
            slot = sum + delayed * allpassFeedback;
            sum = output;
            if (++allpass.position == static_cast<int>(allpass.buffer.size()))
                allpass.position = 0;
        }
        samples[n] = dry * input + wet * sum;
    }
}
