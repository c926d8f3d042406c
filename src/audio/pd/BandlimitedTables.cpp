#include "audio/pd/BandlimitedTables.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <m_pd.h>
#include <numbers>

namespace {

BandlimitedTables* sharedTables = nullptr;
int instanceCount = 0;

constexpr double pi = std::numbers::pi;

// The three running sums from which every family's partial sum is made.
struct HarmonicSums {
    double every = 0.0; // Σ sin(2πhφ) / h over every harmonic
    double odd = 0.0; // Σ sin(2πhφ) / h over odd harmonics
    double signedOddSquared = 0.0; // Σ s_h sin(2πhφ) / h² over odd harmonics, s_h = ±1 by h mod 4

    void add(int h, double sine)
    {
        every += sine / h;
        if (h % 2 == 1) {
            odd += sine / h;
            signedOddSquared += (h % 4 == 1 ? sine : -sine) / (static_cast<double>(h) * h);
        }
    }

    double value(BandlimitedTables::Family family) const
    {
        using Family = BandlimitedTables::Family;
        switch (family) {
        case Family::saw:
            return 2.0 / pi * every;
        case Family::square:
            return 4.0 / pi * odd;
        case Family::triangle:
            return 8.0 / (pi * pi) * signedOddSquared;
        case Family::sawTriangle:
            return 2.0 / pi * (4.0 / pi * signedOddSquared - every);
        }
        return 0.0;
    }
};

} // namespace

const BandlimitedTables& BandlimitedTables::acquire()
{
    if (instanceCount++ == 0) {
        post("bandlimited~: creating look up tables");
        sharedTables = new BandlimitedTables;
    }
    return *sharedTables;
}

void BandlimitedTables::release()
{
    if (instanceCount > 0 && --instanceCount == 0) {
        post("bandlimited~: deleting look up tables");
        delete sharedTables;
        sharedTables = nullptr;
    }
}

BandlimitedTables::BandlimitedTables()
    : sine_(points)
{
    // Angles and phases step in single precision, as the interpolation expects.
    float angle = static_cast<float>(-2.0 * pi / period);
    const float angleStep = static_cast<float>(2.0 * pi / period);
    for (int j = 0; j < points; ++j) {
        sine_[static_cast<size_t>(j)] = static_cast<float>(std::sin(static_cast<double>(angle)));
        angle += angleStep;
    }

    std::vector<double> phases(points);
    float phase = -1.0f / period;
    for (int j = 0; j < points; ++j) {
        phases[static_cast<size_t>(j)] = phase;
        phase += 1.0f / period;
    }

    // Each group of eight harmonics is summed once per point for all four families: the
    // eight sines are the expensive part.
    constexpr int group = harmonicsPerTable;
    for (int f = 0; f < 4; ++f)
        families_[f].resize(static_cast<size_t>(tableCount) * points);
    for (int k = 0; k < tableCount; ++k) {
        const int first = group * k + 1;
        for (int j = 0; j < points; ++j) {
            const double phi = phases[static_cast<size_t>(j)];
            double sines[group];
            for (int g = 0; g < group; ++g)
                sines[g] = std::sin(2.0 * pi * (first + g) * phi);
            HarmonicSums sums;
            for (int g = 0; g < group; ++g)
                sums.add(first + g, sines[g]);
            for (int f = 0; f < 4; ++f) {
                float* current = &families_[f][static_cast<size_t>(k) * points];
                const double previous = k == 0 ? 0.0 : current[j - points];
                current[j] = static_cast<float>(previous + sums.value(static_cast<Family>(f)));
            }
        }
    }
}

const float* BandlimitedTables::table(Family family, int k) const
{
    return &families_[static_cast<int>(family)][static_cast<size_t>(k) * points];
}

double BandlimitedTables::partialSum(Family family, int first, int last, double phase) const
{
    HarmonicSums sums;
    // Square and triangle use only odd harmonics: skip the sines of the even ones.
    const bool oddOnly = family == Family::square || family == Family::triangle;
    for (int h = std::max(first, 1); h <= last; ++h)
        if (!oddOnly || h % 2 == 1)
            sums.add(h, sine(h * phase));
    return sums.value(family);
}

namespace {

// Splits phase × 2048 into a point index in 0 … 2047 and the fraction after it;
// false for values that are not finite.
bool locate(double phase, int& index, float& fraction)
{
    const double x = phase * BandlimitedTables::period;
    if (!std::isfinite(x))
        return false;
    const double whole = std::floor(x);
    double wrapped = whole - BandlimitedTables::period * std::floor(whole / BandlimitedTables::period);
    index = static_cast<int>(wrapped);
    if (index >= BandlimitedTables::period || index < 0)
        index = 0;
    fraction = static_cast<float>(x - whole);
    return true;
}

} // namespace

float BandlimitedTables::read(const float* table, double phase)
{
    int i = 0;
    float f = 0.0f;
    if (!locate(phase, i, f))
        return 0.0f;
    const float a = table[i], b = table[i + 1], c = table[i + 2], d = table[i + 3];
    const float cminusb = c - b;
    return b + f * (cminusb - 0.1666667f * (1.0f - f) * ((d - a - 3.0f * cminusb) * f + (d + 2.0f * a - 3.0f * b)));
}

float BandlimitedTables::readLinear(const float* table, double phase)
{
    int i = 0;
    float f = 0.0f;
    if (!locate(phase, i, f))
        return 0.0f;
    return table[i + 1] + f * (table[i + 2] - table[i + 1]);
}
