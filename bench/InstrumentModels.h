#pragma once

// Signal models of real instruments for the tuner benchmarks, made by the code itself: a
// plucked string whose fundamental dies away faster than its second harmonic, a bowed or
// blown tone whose attack starts noisy and off pitch and glides onto it, a held tone with
// vibrato and a struck tone with stretched (inharmonic) partials.

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace InstrumentModels {

enum class Kind { Plucked, Attack, Vibrato, Struck };

struct Note {
    double frequency; // the pitch the note settles on (for the struck model: its first partial)
    double startCents; // attack model: how far off the pitch the attack starts
};

inline double twoPi() { return 2.0 * std::numbers::pi; }

// Decaying partials, 1/k at the pluck; the fundamental decays at 2.5 per second, the second
// harmonic at 1.0 per second and higher ones faster, so after about 1.5 s the second
// harmonic is ten times the fundamental. A 4 ms noise burst marks the pluck.
inline void addPlucked(std::vector<float>& out, size_t start, size_t frames, double f, int rate, std::mt19937& random)
{
    std::normal_distribution<double> noise(0.0, 1.0);
    for (size_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        double value = 0.0;
        for (int k = 1; k <= 12 && k * f < rate / 2.0 - 500.0; ++k) {
            const double decay = k == 1 ? 2.5 : k == 2 ? 1.0 : 1.0 + 0.7 * (k - 2);
            value += std::exp(-decay * t) / k * std::sin(twoPi() * k * f * t);
        }
        const double attack = std::min(1.0, t / 0.002);
        const double burst = t < 0.004 ? 0.15 * noise(random) * (1.0 - t / 0.004) : 0.0;
        out[start + i] += static_cast<float>(0.35 * attack * value + burst);
    }
}

// A harmonic tone (partials 1/k^1.5) whose pitch starts startCents off and glides onto the
// note (time constant 20 ms) while the level rises over 30 ms; breath or bow noise starts at
// the level of the tone and dies away over 40 ms, leaving a little.
inline void addAttack(
    std::vector<float>& out, size_t start, size_t frames, double f, double startCents, int rate, std::mt19937& random)
{
    std::normal_distribution<double> noise(0.0, 1.0);
    double phase = 0.0;
    for (size_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        const double cents = startCents * std::exp(-t / 0.020);
        phase = std::fmod(phase + f * std::pow(2.0, cents / 1200.0) / rate, 1.0);
        double value = 0.0;
        for (int k = 1; k <= 16 && k * f < rate / 2.0 - 500.0; ++k)
            value += std::sin(twoPi() * k * phase) / std::pow(k, 1.5);
        const double level = std::min(1.0, t / 0.030);
        const double breath = 0.02 + 0.25 * std::exp(-t / 0.040);
        out[start + i] += static_cast<float>(0.3 * level * value + 0.3 * breath * noise(random));
    }
}

// A held harmonic tone with 5.5 Hz vibrato of ±20 cents.
inline void addVibrato(std::vector<float>& out, size_t start, size_t frames, double f, int rate)
{
    double phase = 0.0;
    for (size_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        const double cents = 20.0 * std::sin(twoPi() * 5.5 * t);
        phase = std::fmod(phase + f * std::pow(2.0, cents / 1200.0) / rate, 1.0);
        double value = 0.0;
        for (int k = 1; k <= 8 && k * f < rate / 2.0 - 500.0; ++k)
            value += std::sin(twoPi() * k * phase) / (k * k);
        out[start + i] += static_cast<float>(0.3 * std::min(1.0, t / 0.01) * value);
    }
}

// A struck string: partial k at k f0 sqrt(1 + B k^2) (B = 0.0004), each decaying faster the
// higher it is; f is the first partial's frequency.
inline void addStruck(std::vector<float>& out, size_t start, size_t frames, double f, int rate)
{
    constexpr double b = 0.0004;
    const double f0 = f / std::sqrt(1.0 + b);
    for (size_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        double value = 0.0;
        for (int k = 1; k <= 16; ++k) {
            const double fk = k * f0 * std::sqrt(1.0 + b * k * k);
            if (fk > rate / 2.0 - 500.0)
                break;
            value += std::exp(-(0.8 + 0.4 * k) * t) / k * std::sin(twoPi() * fk * t);
        }
        out[start + i] += static_cast<float>(0.35 * std::min(1.0, t / 0.001) * value);
    }
}

// The notes each model plays, low to high.
inline std::vector<Note> notesOf(Kind kind)
{
    switch (kind) {
    case Kind::Plucked: // guitar strings E2 A2 D3 G3 B3 E4, a bass E1 and A1
        return { { 41.2034, 0 }, { 55.0, 0 }, { 82.4069, 0 }, { 110.0, 0 }, { 146.832, 0 }, { 195.998, 0 },
            { 246.942, 0 }, { 329.628, 0 } };
    case Kind::Attack: // cello C2 to oboe and trumpet up to C6
        return { { 65.4064, 35 }, { 98.0, -25 }, { 146.832, 20 }, { 233.082, -40 }, { 349.228, 30 }, { 440.0, -20 },
            { 622.254, 40 }, { 880.0, -30 }, { 1046.5, 25 } };
    case Kind::Vibrato: // voice, violin, flute and piccolo
        return { { 130.813, 0 }, { 196.0, 0 }, { 293.665, 0 }, { 440.0, 0 }, { 659.255, 0 }, { 987.767, 0 },
            { 1567.98, 0 }, { 2349.32, 0 } };
    case Kind::Struck:
        return { { 55.0, 0 }, { 130.813, 0 }, { 261.626, 0 }, { 440.0, 0 }, { 1046.5, 0 }, { 2093.0, 0 } };
    }
    return {};
}

// Seconds each note of the model lasts (plucked and struck notes ring out).
inline double noteSeconds(Kind kind) { return kind == Kind::Plucked || kind == Kind::Struck ? 3.0 : 1.5; }

inline void addNote(
    Kind kind, std::vector<float>& out, size_t start, size_t frames, const Note& note, int rate, std::mt19937& random)
{
    switch (kind) {
    case Kind::Plucked:
        addPlucked(out, start, frames, note.frequency, rate, random);
        break;
    case Kind::Attack:
        addAttack(out, start, frames, note.frequency, note.startCents, rate, random);
        break;
    case Kind::Vibrato:
        addVibrato(out, start, frames, note.frequency, rate);
        break;
    case Kind::Struck:
        addStruck(out, start, frames, note.frequency, rate);
        break;
    }
}

// White noise at -40 dBFS RMS over the whole signal.
inline void addBackgroundNoise(std::vector<float>& out, std::mt19937& random)
{
    std::normal_distribution<double> noise(0.0, 0.01);
    for (float& sample : out)
        sample += static_cast<float>(noise(random));
}

} // namespace InstrumentModels
