// Accuracy of the tuner chain, measured through veltoro-analyze (the real MAIN_TUNER.pd):
// sine, sawtooth and square tones at 30 pitches from 41.2 Hz (E1) to about 2 kHz, each
// detuned by a known number of cents, written to WAV files and analysed. Prints a table
// of the error of each tone's last reading, wrong-note readings, and the time from a
// tone's onset to its first reading within 5 cents of its last one.
//
// Aims: median error under 0.1 cent, no octave errors, the first good reading within two
// periods plus 50 ms.

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int sampleRate = 48000;
constexpr double silenceSeconds = 0.3;
constexpr double toneSeconds = 1.0;
constexpr int toneCount = 30;

enum class Waveform { Sine, Sawtooth, Square };

struct Tone {
    int note; // the nearest equal-tempered MIDI note (A4 = 440 Hz)
    double cents; // the detuning from it
    double frequency;
    double onset; // seconds into the file
};

std::vector<Tone> tones()
{
    std::vector<Tone> list;
    for (int i = 0; i < toneCount; ++i) {
        // Evenly spaced in pitch from E1 (41.2 Hz) to 2 kHz; each lies some known number of
        // cents off its nearest equal-tempered note.
        const double frequency = 41.2034 * std::pow(2000.0 / 41.2034, double(i) / (toneCount - 1));
        const double midi = 69.0 + 12.0 * std::log2(frequency / 440.0);
        const int note = static_cast<int>(std::lround(midi));
        list.push_back({ note, 100.0 * (midi - note), frequency, silenceSeconds + i * (silenceSeconds + toneSeconds) });
    }
    return list;
}

// Band-limited waveforms by their harmonics, so nothing folds back below the Nyquist frequency.
double sample(Waveform waveform, double frequency, double t)
{
    const double phase = 2.0 * std::numbers::pi * frequency * t;
    if (waveform == Waveform::Sine)
        return std::sin(phase);
    double value = 0.0;
    for (int h = 1; h * frequency < sampleRate / 2.0 - 500.0; ++h) {
        if (waveform == Waveform::Square && h % 2 == 0)
            continue;
        value += std::sin(h * phase) / h;
    }
    return waveform == Waveform::Square ? value * 4.0 / std::numbers::pi : value * 2.0 / std::numbers::pi;
}

std::vector<float> render(Waveform waveform, const std::vector<Tone>& list)
{
    const size_t toneFrames = static_cast<size_t>(toneSeconds * sampleRate);
    std::vector<float> signal(
        static_cast<size_t>((silenceSeconds + toneCount * (silenceSeconds + toneSeconds)) * sampleRate));
    for (const Tone& tone : list) {
        const size_t start = static_cast<size_t>(tone.onset * sampleRate);
        for (size_t i = 0; i < toneFrames; ++i)
            signal[start + i] = static_cast<float>(0.4 * sample(waveform, tone.frequency, double(i) / sampleRate));
    }
    return signal;
}

void put(std::ofstream& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.put(static_cast<char>((value >> (8 * i)) & 0xff));
}

// 32-bit float mono WAV.
bool writeWav(const std::string& path, const std::vector<float>& signal)
{
    std::ofstream out(path, std::ios::binary);
    const uint32_t dataBytes = static_cast<uint32_t>(signal.size() * 4);
    out.write("RIFF", 4);
    put(out, 36 + dataBytes, 4);
    out.write("WAVEfmt ", 8);
    put(out, 16, 4);
    put(out, 3, 2); // IEEE float
    put(out, 1, 2);
    put(out, sampleRate, 4);
    put(out, sampleRate * 4, 4);
    put(out, 4, 2);
    put(out, 32, 2);
    out.write("data", 4);
    put(out, dataBytes, 4);
    out.write(reinterpret_cast<const char*>(signal.data()), static_cast<std::streamsize>(dataBytes));
    return static_cast<bool>(out);
}

struct Reading {
    double seconds;
    double frequency;
    double cents;
    int note;
    double level;
};

std::vector<Reading> analyse(const std::string& file, double& secondsTaken)
{
    QProcess tool;
    const auto started = std::chrono::steady_clock::now();
    tool.start(VELTORO_ANALYZE_PROGRAM, { QString::fromStdString(file) });
    tool.waitForFinished(-1);
    secondsTaken = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        std::fprintf(
            stderr, "veltoro-analyze failed on %s:\n%s\n", file.c_str(), tool.readAllStandardError().constData());
        return {};
    }
    std::vector<Reading> readings;
    std::istringstream lines(tool.readAllStandardOutput().toStdString());
    for (std::string line; std::getline(lines, line);) {
        Reading r {};
        if (std::sscanf(line.c_str(), "%lf %lf %lf %d %lf", &r.seconds, &r.frequency, &r.cents, &r.note, &r.level) == 5)
            readings.push_back(r);
    }
    return readings;
}

double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    const double position = fraction * static_cast<double>(values.size() - 1);
    const size_t below = static_cast<size_t>(std::floor(position));
    const size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (values[above] - values[below]) * (position - static_cast<double>(below));
}

struct Row {
    std::vector<double> errors; // cents, of each tone's last reading
    std::vector<double> onsetMs; // onset to the first reading within 5 cents of the last
    int octaveErrors = 0; // readings an octave (or more) off
    int semitoneErrors = 0; // readings on another wrong note
    int silentTones = 0; // tones without a reading
    int lateTones = 0; // first good reading later than two periods + 50 ms
    int readings = 0;
    double realTimeFactor = 0;
    std::vector<std::string> details; // one line per tone, for --tones
};

template <typename... Args> std::string detail(const char* format, Args... args)
{
    char line[256];
    std::snprintf(line, sizeof line, format, args...);
    return line;
}

Row measure(Waveform waveform, const std::vector<Tone>& list, const std::string& folder, const char* name)
{
    Row row;
    const std::string file = folder + "/" + name + ".wav";
    const std::vector<float> signal = render(waveform, list);
    if (!writeWav(file, signal))
        return row;
    double seconds = 0;
    const std::vector<Reading> readings = analyse(file, seconds);
    row.realTimeFactor = static_cast<double>(signal.size()) / sampleRate / seconds;
    for (const Tone& tone : list) {
        // Readings from the onset to a little after the tone ends (the patch answers one block late).
        std::vector<Reading> during;
        for (const Reading& r : readings)
            if (r.seconds > tone.onset && r.seconds <= tone.onset + toneSeconds + 0.01)
                during.push_back(r);
        if (during.empty()) {
            ++row.silentTones;
            continue;
        }
        row.readings += static_cast<int>(during.size());
        for (const Reading& r : during) {
            const int off = r.note - tone.note;
            if (off != 0 && off % 12 == 0)
                ++row.octaveErrors;
            else if (off != 0) {
                ++row.semitoneErrors;
                row.details.push_back(detail("  wrong note at %.3f s: %d %+.2f c (%.3f Hz)", r.seconds - tone.onset,
                    r.note, r.cents, r.frequency));
            }
        }
        const Reading& last = during.back();
        row.details.push_back(
            detail("%-9s %8.2f Hz  note %3d %+6.1f c  last %3d %+8.3f c  error %+7.3f c  %zu readings", name,
                tone.frequency, tone.note, tone.cents, last.note, last.cents, last.cents - tone.cents, during.size()));
        row.errors.push_back(
            last.note == tone.note ? std::abs(last.cents - tone.cents) : 100.0 * std::abs(last.note - tone.note));
        for (const Reading& r : during) {
            if (r.note == last.note && std::abs(r.cents - last.cents) <= 5.0) {
                const double ms = 1000.0 * (r.seconds - tone.onset);
                row.onsetMs.push_back(ms);
                if (ms > 2000.0 / tone.frequency + 50.0)
                    ++row.lateTones;
                break;
            }
        }
    }
    return row;
}

} // namespace

int main(int argc, char** argv)
{
    const bool listTones = argc > 1 && std::string(argv[1]) == "--tones";
    QTemporaryDir folder;
    const std::vector<Tone> list = tones();
    std::printf("Tuner accuracy: %d tones per waveform, %.1f Hz to %.0f Hz, up to 50 cents off their notes, %d Hz\n\n",
        toneCount, list.front().frequency, list.back().frequency, sampleRate);
    std::printf("%-9s %9s %9s %9s %7s %8s %7s %11s %11s %6s %8s\n", "waveform", "median c", "p90 c", "max c", "octave",
        "semitone", "silent", "onset med", "onset max", "late", "x real");
    const std::pair<Waveform, const char*> waveforms[]
        = { { Waveform::Sine, "sine" }, { Waveform::Sawtooth, "sawtooth" }, { Waveform::Square, "square" } };
    Row all;
    std::vector<std::string> details;
    for (const auto& [waveform, name] : waveforms) {
        const Row row = measure(waveform, list, folder.path().toStdString(), name);
        std::printf("%-9s %9.4f %9.4f %9.4f %7d %8d %7d %9.1fms %9.1fms %6d %8.0f\n", name, percentile(row.errors, 0.5),
            percentile(row.errors, 0.9), percentile(row.errors, 1.0), row.octaveErrors, row.semitoneErrors,
            row.silentTones, percentile(row.onsetMs, 0.5), percentile(row.onsetMs, 1.0), row.lateTones,
            row.realTimeFactor);
        all.errors.insert(all.errors.end(), row.errors.begin(), row.errors.end());
        all.onsetMs.insert(all.onsetMs.end(), row.onsetMs.begin(), row.onsetMs.end());
        all.octaveErrors += row.octaveErrors;
        all.semitoneErrors += row.semitoneErrors;
        all.silentTones += row.silentTones;
        all.lateTones += row.lateTones;
        details.insert(details.end(), row.details.begin(), row.details.end());
    }
    std::printf("%-9s %9.4f %9.4f %9.4f %7d %8d %7d %9.1fms %9.1fms %6d\n", "all", percentile(all.errors, 0.5),
        percentile(all.errors, 0.9), percentile(all.errors, 1.0), all.octaveErrors, all.semitoneErrors, all.silentTones,
        percentile(all.onsetMs, 0.5), percentile(all.onsetMs, 1.0), all.lateTones);
    std::printf("\nAims: median under 0.1 cent, no octave errors, no late first reading "
                "(later than two periods + 50 ms after the onset). --tones lists every tone.\n");
    if (listTones) {
        std::printf("\n");
        for (const std::string& line : details)
            std::printf("%s\n", line.c_str());
    }
    return 0;
}
