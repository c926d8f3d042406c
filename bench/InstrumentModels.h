#pragma once

// Signal models of real instruments for the tuner benchmarks and the patch tests, made by the
// code itself: a plucked string whose fundamental dies away faster than its second harmonic, a
// bowed or blown tone whose attack starts noisy and off pitch and glides onto it, a held tone
// with vibrato, a struck tone with stretched (inharmonic) partials, a low string that rings
// down slowly with its second harmonic above its fundamental, and a struck high note that dies
// away at 20 dB per second.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace InstrumentModels {

enum class Kind { Plucked, Attack, Vibrato, Struck, SlowPlucked, StruckHigh };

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

// The partials of a stiff (struck) string at time t: partial k at k f0 sqrt(1 + B k^2), with f0
// such that the first lies at f, each weighted by envelope(k, t); up to 16, below the Nyquist
// frequency.
template <typename Envelope> double stretchedPartials(double f, double b, double t, int rate, Envelope envelope)
{
    const double f0 = f / std::sqrt(1.0 + b);
    double value = 0.0;
    for (int k = 1; k <= 16; ++k) {
        const double fk = k * f0 * std::sqrt(1.0 + b * k * k);
        if (fk > rate / 2.0 - 500.0)
            break;
        value += envelope(k, t) * std::sin(twoPi() * fk * t);
    }
    return value;
}

// A struck string: partial k at k f0 sqrt(1 + B k^2) (B = 0.0004), each decaying faster the
// higher it is; f is the first partial's frequency.
inline void addStruck(std::vector<float>& out, size_t start, size_t frames, double f, int rate)
{
    for (size_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        const double value
            = stretchedPartials(f, 0.0004, t, rate, [](int k, double s) { return std::exp(-(0.8 + 0.4 * k) * s) / k; });
        out[start + i] += static_cast<float>(0.35 * std::min(1.0, t / 0.001) * value);
    }
}

// A low string (a nylon-string guitar's, a bass's) plucked and left to ring, as a small
// microphone (a phone's, a laptop's, a clip-on) hears it. The level falls by only 2 dB per
// second. Within the first 300 ms the second harmonic becomes the strongest partial and stays
// so: the string itself gives it 3 to 6 dB over the fundamental, and the microphone, whose
// response falls away below about 200 Hz, takes some 12 dB more off the fundamental, so that
// reaches the tuner 18 dB under the second harmonic; it is still there, just weaker. The third
// harmonic is weak (a pluck near a third of the string). The partials are slightly stretched
// (B = 0.00005), and the pitch starts 3.5 cents sharp and settles onto f as the string rings
// down (about 3 cents flatter after 2 s). A 4 ms noise burst marks the pluck. About -20 dBFS.
inline void addSlowPlucked(
    std::vector<float>& out, size_t start, size_t frames, double f, int rate, std::mt19937& random)
{
    constexpr double b = 0.00005;
    constexpr double fundamentalUnder = 18.0; // dB under the second harmonic after the pluck
    // Partials 1 … 8 relative to the second harmonic once the pluck is over (the fundamental's
    // share is fundamentalUnder); the second rings down at 2 dB/s, each higher one 1 dB/s faster.
    constexpr double partials[] = { 0.0, 1.0, 0.1, 0.4, 0.08, 0.15, 0.03, 0.05 };
    const double under = std::pow(10.0, -fundamentalUnder / 20.0);
    std::normal_distribution<double> noise(0.0, 1.0);
    double phase = 0.0;
    for (size_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        phase += f * std::pow(2.0, 3.5 * std::exp(-t / 0.8) / 1200.0) / rate;
        double value = 0.0;
        for (int k = 1; k <= 8 && k * f < rate / 2.0 - 500.0; ++k) {
            const double decibelsPerSecond = 2.0 + std::max(0, k - 2);
            double amplitude = std::exp(-decibelsPerSecond / 20.0 * std::numbers::ln10 * t);
            // The fundamental starts as strong as the second harmonic and falls to its share
            // within the first 300 ms.
            amplitude *= k == 1 ? (1.0 - under) * std::exp(-t / 0.1) + under : partials[k - 1];
            const double stretch = std::sqrt((1.0 + b * k * k) / (1.0 + b));
            value += amplitude * std::sin(twoPi() * k * stretch * phase);
        }
        const double attack = std::min(1.0, t / 0.002);
        const double burst = t < 0.004 ? 0.05 * noise(random) * (1.0 - t / 0.004) : 0.0;
        out[start + i] += static_cast<float>(0.128 * attack * value + burst);
    }
}

// A struck high string (a piano's A5 to C7): partials k f0 sqrt(1 + B k^2) stretched as short
// stiff strings are (B = 0.002), 1/k^1.5 at the strike; the fundamental dies away at 20 dB per
// second and each partial above it 10 dB per second faster than the one below; a 3 ms thump
// marks the strike. The note starts at about -20 dBFS; f is the first partial's frequency.
inline void addStruckHigh(
    std::vector<float>& out, size_t start, size_t frames, double f, int rate, std::mt19937& random)
{
    std::normal_distribution<double> noise(0.0, 1.0);
    const auto envelope = [](int k, double t) {
        const double decibelsPerSecond = 20.0 + 10.0 * (k - 1);
        return std::exp(-decibelsPerSecond / 20.0 * std::numbers::ln10 * t) / std::pow(k, 1.5);
    };
    for (size_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        const double value = stretchedPartials(f, 0.002, t, rate, envelope);
        const double thump = t < 0.003 ? 0.04 * noise(random) * (1.0 - t / 0.003) : 0.0;
        out[start + i] += static_cast<float>(0.129 * std::min(1.0, t / 0.0005) * value + thump);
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
    case Kind::SlowPlucked: // a bass's E1, a guitar's E2 and A2
        return { { 41.2034, 0 }, { 82.4069, 0 }, { 110.0, 0 } };
    case Kind::StruckHigh: // a piano's A5, A6 and C7
        return { { 880.0, 0 }, { 1760.0, 0 }, { 2093.0, 0 } };
    }
    return {};
}

// Seconds each note of the model lasts (plucked and struck notes ring out).
inline double noteSeconds(Kind kind) { return kind == Kind::Attack || kind == Kind::Vibrato ? 1.5 : 3.0; }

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
    case Kind::SlowPlucked:
        addSlowPlucked(out, start, frames, note.frequency, rate, random);
        break;
    case Kind::StruckHigh:
        addStruckHigh(out, start, frames, note.frequency, rate, random);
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
