#pragma once

#include <vector>

// Test signals, made by the tests themselves.
namespace TestSignals {

std::vector<float> sine(double frequency, double amplitude, int frames, int sampleRate, double phase = 0.0);
// Sum of every harmonic below the Nyquist frequency with amplitude 1/h: a band-limited falling ramp.
std::vector<float> bandLimitedSaw(double frequency, double amplitude, int frames, int sampleRate);
// A waveform that repeats exactly every `period` samples (three harmonics).
std::vector<float> periodic(int period, double amplitude, int frames);
// Uniform white noise with the given RMS level, from a fixed seed.
std::vector<float> whiteNoise(double rms, int frames, unsigned seed = 1);

std::vector<float> concat(std::initializer_list<std::vector<float>> parts);

// Magnitude of the DFT of `signal` at `frequency`, normalised so a sine of amplitude A gives A.
// A Blackman-Harris window keeps leakage from strong neighbours far below -60 dB.
double amplitudeAt(const std::vector<float>& signal, double frequency, int sampleRate);
double decibels(double amplitude);

} // namespace TestSignals
