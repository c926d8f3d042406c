#pragma once

#include "audio/pd/BandlimitedTables.h"

#include <string>

// One band-limited oscillator voice: reads the shared wavetable nearest to the
// harmonic count the frequency allows under the cutoff and, in the exact variant,
// adds or removes the few missing harmonics by direct summation.
//
// Setters run on the thread that sends messages (under the engine's lock);
// process() runs on the render thread and allocates nothing.
class BandlimitedOscillator {
public:
    enum class Type { saw, rsaw, square, triangle, sawTriangle, pulse };

    explicit BandlimitedOscillator(const BandlimitedTables& tables);

    // "saw", "rsaw", "square", "triangle", "sawtriangle" or "pulse"; false for any other name.
    static bool typeFromName(const std::string& name, Type& type);

    void setType(Type type) { type_ = type; }
    Type type() const { return type_; }
    void setApproximate(bool approximate) { approximate_ = approximate; }
    bool approximate() const { return approximate_; }
    void setPhase(double phase) { phase_ = phase; }
    double phase() const { return phase_; }
    void setCutoff(float cutoff) { cutoff_ = cutoff; }
    float cutoff() const { return cutoff_; }
    void setMaxHarmonics(int count) { maxHarmonics_ = count; }
    int maxHarmonics() const { return maxHarmonics_; }
    // The last block's sample rate ÷ 2 − 1; 0 before the first block.
    float nyquistLimit() const { return nyquistLimit_; }
    // The cutoff in use: the cutoff, or the Nyquist limit when the cutoff is 0.
    float effectiveCutoff() const { return cutoff_ == 0.0f ? nyquistLimit_ : cutoff_; }

    // The waveform's value at a phase with the given number of harmonics.
    float value(double phase, int harmonics, float pulseWidth) const;

    // frequency, pulseWidth and output may share memory.
    void process(const float* frequency, const float* pulseWidth, float* output, int n, float sampleRate);

    const BandlimitedTables& tables() const { return tables_; }

private:
    float family(BandlimitedTables::Family family, double phase, int harmonics) const;
    float exact(BandlimitedTables::Family family, double phase, int harmonics) const;
    float approximated(BandlimitedTables::Family family, double phase, int harmonics) const;
    float saw(double phase, int harmonics) const;

    const BandlimitedTables& tables_;
    Type type_ = Type::saw;
    bool approximate_ = false;
    double phase_ = 0.0;
    float cutoff_ = 0.0f;
    int maxHarmonics_ = BandlimitedTables::maxHarmonics;
    float nyquistLimit_ = 0.0f;
};
