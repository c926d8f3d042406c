#pragma once

#include <vector>

#ifndef BANDLIMITED_MAXHARMONICS
#define BANDLIMITED_MAXHARMONICS 1104
#endif

// Wavetables shared by every bandlimited~: a sine table and, for each waveform family,
// tables holding the family's sum over the first 8, 16, … harmonics. Built when the
// first oscillator is created and freed with the last one (on the thread that creates
// and frees objects); read-only on the render thread in between.
//
// Every table has 2051 points: entry j is the value at phase (j − 1) / 2048, one guard
// point before the period and two after it, for the four-point interpolation.
class BandlimitedTables {
public:
    enum class Family { saw, square, triangle, sawTriangle };

    static constexpr int maxHarmonics = BANDLIMITED_MAXHARMONICS;
    static constexpr int harmonicsPerTable = 8;
    static constexpr int tableCount = maxHarmonics / harmonicsPerTable;
    static constexpr int period = 2048;
    static constexpr int points = period + 3;

    // The shared tables, built on the first call; each acquire() needs one release().
    static const BandlimitedTables& acquire();
    static void release();

    // Four-point interpolated read of a table at a phase (any real number; one period is 1).
    static float read(const float* table, double phase);
    static float readLinear(const float* table, double phase);

    // sin(2πx) read from the sine table.
    float sine(double x) const { return read(sine_.data(), x); }
    float linearSine(double x) const { return readLinear(sine_.data(), x); }

    // Table k (0 … tableCount − 1) holds harmonics 1 … 8(k + 1).
    const float* table(Family family, int k) const;
    // The family's sum over harmonics first … last at a phase, with the interpolated sine.
    double partialSum(Family family, int first, int last, double phase) const;

private:
    BandlimitedTables();

    std::vector<float> sine_;
    std::vector<float> families_[4];
};
