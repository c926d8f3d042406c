/*
 * Generates band-limited oscillator waveforms from shared precomputed harmonic tables. Each
 * sample's waveform is limited to the number of harmonics that fit below the cutoff at that
 * sample's frequency. The approximate mode reads one table as it is. The exact mode corrects the
 * nearest table by adding or subtracting partial sums of harmonics. process advances a phase in
 * [0, 1) across calls and restarts it after silent input.
 */
#include "audio/pd/BandlimitedOscillator.h"

#include <algorithm>
#include <cmath>
#include <limits>

using Family = BandlimitedTables::Family;

BandlimitedOscillator::BandlimitedOscillator(const BandlimitedTables& tables)
    : tables_(tables)
{
}

// On an unknown name, type is left unchanged and false is returned.
bool BandlimitedOscillator::typeFromName(const std::string& name, Type& type)
{
    static const struct {
        const char* name;
        Type type;
    } names[] = { { "saw", Type::saw }, { "rsaw", Type::rsaw }, { "square", Type::square },
        { "triangle", Type::triangle }, { "sawtriangle", Type::sawTriangle }, { "pulse", Type::pulse } };
    for (const auto& entry : names) {
        if (name == entry.name) {
            type = entry.type;
            return true;
        }
    }
    return false;
}

float BandlimitedOscillator::approximated(Family family, double phase, int harmonics) const
{
    // The table just below: 8k harmonics (8 when there are fewer than 16).
    const int k = std::min(harmonics / BandlimitedTables::harmonicsPerTable, BandlimitedTables::tableCount);
    return BandlimitedTables::read(tables_.table(family, std::max(k - 1, 0)), phase);
}

float BandlimitedOscillator::exact(Family family, double phase, int harmonics) const
{
    // The nearest table (ties to even), then the few harmonics between it and the count asked for.
    int k = static_cast<int>(std::nearbyint(harmonics / static_cast<double>(BandlimitedTables::harmonicsPerTable)));
    k = std::clamp(k, 1, BandlimitedTables::tableCount);
    const int tableHarmonics = BandlimitedTables::harmonicsPerTable * k;
    double v = BandlimitedTables::read(tables_.table(family, k - 1), phase);
    // For a table of 16 with 19 asked, harmonics 17 through 19 are added; with 14 asked, harmonics
    // 15 and 16 are subtracted.
    if (tableHarmonics < harmonics)
        v += tables_.partialSum(family, tableHarmonics + 1, harmonics, phase);
    else if (tableHarmonics > harmonics)
        v -= tables_.partialSum(family, harmonics + 1, tableHarmonics, phase);
    return static_cast<float>(v);
}

float BandlimitedOscillator::family(Family family, double phase, int harmonics) const
{
    return approximate_ ? approximated(family, phase, harmonics) : exact(family, phase, harmonics);
}

float BandlimitedOscillator::saw(double phase, int harmonics) const
{
    return -family(Family::saw, phase, harmonics); // the saw family falls; "saw" rises
}

float BandlimitedOscillator::value(double phase, int harmonics, float pulseWidth) const
{
    switch (type_) {
    case Type::saw:
        return saw(phase, harmonics);
    case Type::rsaw:
        return family(Family::saw, phase, harmonics);
    case Type::square:
        return family(Family::square, phase, harmonics);
    case Type::triangle:
        return family(Family::triangle, phase, harmonics);
    case Type::sawTriangle:
        return family(Family::sawTriangle, phase, harmonics);
    case Type::pulse:
        // Two saws offset by the pulse width, minus the term 2·(0.5 − width) that offsets the
        // difference; a width of 0.5 subtracts nothing and 0.25 subtracts 0.5.
        return saw(phase, harmonics) - saw(phase + pulseWidth, harmonics) - 2.0f * (0.5f - pulseWidth);
    }
    // Only reached for a value outside the listed types.
    return 0.0f;
}

void BandlimitedOscillator::process(
    const float* frequency, const float* pulseWidth, float* output, int n, float sampleRate)
{
    // Set from this block's rate before effectiveCutoff runs; at 48000 Hz it is 23999.
    nyquistLimit_ = sampleRate * 0.5f - 1.0f;
    const double cutoff = effectiveCutoff();
    // current is the phase this sample is read at, one step behind the running accumulated phase.
    double accumulated = phase_;
    double current = phase_;
    bool lastWasSilent = false;
    for (int i = 0; i < n; ++i) {
        const float f = frequency[i];
        const float w = pulseWidth[i];
        if (f > 0.0f) {
            // Harmonics that fit under the cutoff, never negative (a negative cutoff gives none).
            const double fit = std::clamp(cutoff / f, 0.0, static_cast<double>(maxHarmonics_));
            output[i] = value(current, static_cast<int>(fit), w);
            accumulated += f / sampleRate;
            // Wraps the phase back into [0, 1).
            accumulated -= std::floor(accumulated);
            current = accumulated;
            lastWasSilent = false;
        } else {
            output[i] = 0.0f;
            // The next sounding sample is read at phase 0, though accumulated keeps its old value.
            current = 0.0;
            lastWasSilent = true;
        }
    }
    // A block ending on a silent sample starts the next block at phase 0.
    phase_ = lastWasSilent ? 0.0 : accumulated;
}
