#pragma once

#include "model/RecorderReverb.h"

#include <array>
#include <atomic>
#include <vector>

// A mono reverb of the Schroeder/Freeverb kind: eight parallel feedback combs into
// four series all-passes. Each comb's feedback is set so that its echoes fall by
// 60 dB over the decay time, and its input is scaled so that the wet signal keeps
// roughly the level of the dry one whatever the decay.
//
// Parameters are set from any thread and take effect at the next block; process()
// runs on the render thread and never allocates, locks or logs.
class ReverbFilter : public RecorderReverb {
public:
    explicit ReverbFilter(double sampleRate);

    // Share of the wet signal in the output, 0 (dry) to 100 (wet only).
    void setDryWetMix(double percent) override;
    double dryWetMix() const { return mix_.load(); }
    // Seconds for the reverb's tail to fall by 60 dB; the unit has no damping, so the
    // time holds up to the Nyquist frequency.
    void setDecayTimeAtNyquist(double seconds) override;
    double decayTimeAtNyquist() const { return decay_.load(); }
    // A bypassed filter leaves the samples as they are.
    void setBypassed(bool bypass) override;
    bool isBypassed() const { return bypass_.load(); }

    // Filters the samples in place. Render thread.
    void process(float* samples, int frames) noexcept;

private:
    struct Delay {
        std::vector<float> buffer;
        int position = 0;
    };
    void updateFeedback(double decaySeconds) noexcept;
    void clear() noexcept;

    double sampleRate_;
    std::atomic<double> mix_ { 50.0 };
    std::atomic<double> decay_ { 1.0 };
    std::atomic<bool> bypass_ { false };

    // Render-thread state.
    std::array<Delay, 8> combs_;
    std::array<float, 8> combFeedback_ {};
    std::array<float, 8> combInputGain_ {};
    std::array<Delay, 4> allpasses_;
    double appliedDecay_ = -1;
    bool wasBypassed_ = false;
};
