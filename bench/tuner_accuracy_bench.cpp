// Accuracy of the tuner chain, measured through veltoro-analyze (the real MAIN_TUNER.pd):
// sine, sawtooth and square tones at 30 pitches from 41.2 Hz (E1) to about 2 kHz, each
// detuned by a known number of cents, written to WAV files and analysed. Prints a table
// of the error of each tone's last reading, wrong-note readings, and the time from a
// tone's onset to its first reading within 5 cents of its last one. Then the instrument models
// (InstrumentModels.h), each in silence and in noise at -40 dBFS: the error of the held part,
// octave and wrong-note readings, the time to within 5 cents, how long each note is read and
// how far it has fallen by its last reading, the longest gap in a note's readings and the
// readings between notes. The tones are also analysed with 5 % of their 256-frame blocks dropped
// at random (what an input overrun does): readings an octave or more off their tone there.
//
// Aims: median error under 0.1 cent, no octave errors, the first good reading within two
// periods plus 50 ms; see the end of the printout for the models'.

#include "InstrumentModels.h"

#include <QDir>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <numbers>
#include <random>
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

QStringList toolOptions; // passed on to veltoro-analyze before the file

std::vector<Reading> analyse(const std::string& file, double& secondsTaken)
{
    QProcess tool;
    const auto started = std::chrono::steady_clock::now();
    tool.start(VELTORO_ANALYZE_PROGRAM, toolOptions + QStringList { QString::fromStdString(file) });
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
    int cutOctaveErrors = 0; // readings an octave or more off with blocks dropped
    double widestSpread = 0; // cents between the highest and lowest reading of a held tone's second half
    double realTimeFactor = 0;
    std::vector<std::string> details; // one line per tone, for --tones
};

template <typename... Args> std::string detail(const char* format, Args... args)
{
    char line[256];
    std::snprintf(line, sizeof line, format, args...);
    return line;
}

// The signal as a busy machine's sound card delivers it: a share of its blocks dropped (seeded), with
// each tone's onset and end moved to where they now lie.
constexpr int droppedBlock = 256;
constexpr double droppedShare = 0.05;

std::vector<float> dropBlocks(const std::vector<float>& signal, unsigned seed, std::vector<Tone>& list)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> draw(0.0, 1.0);
    std::vector<size_t> keptBefore(signal.size() / droppedBlock + 2, 0); // kept samples before each block
    std::vector<float> kept;
    for (size_t start = 0; start < signal.size(); start += droppedBlock) {
        keptBefore[start / droppedBlock] = kept.size();
        if (draw(random) < droppedShare)
            continue;
        kept.insert(kept.end(), signal.begin() + static_cast<std::ptrdiff_t>(start),
            signal.begin() + static_cast<std::ptrdiff_t>(std::min(signal.size(), start + droppedBlock)));
    }
    for (Tone& tone : list) {
        const size_t onset = static_cast<size_t>(tone.onset * sampleRate);
        tone.onset = double(keptBefore[onset / droppedBlock] + std::min<size_t>(onset % droppedBlock, droppedBlock))
            / sampleRate;
    }
    return kept;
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
        double low = 1e9, high = -1e9;
        for (const Reading& r : during) {
            if (r.seconds < tone.onset + toneSeconds / 2 || r.seconds > tone.onset + toneSeconds)
                continue;
            const double cents = 100.0 * r.note + r.cents;
            low = std::min(low, cents);
            high = std::max(high, cents);
        }
        if (high >= low)
            row.widestSpread = std::max(row.widestSpread, high - low);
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
    // The same tones with blocks dropped: each tone is a little shorter, so its readings are taken up
    // to the next tone's onset.
    std::vector<Tone> cutList = list;
    const std::vector<float> cut = dropBlocks(signal, static_cast<unsigned>(waveform) + 1, cutList);
    const std::string cutFile = folder + "/" + name + "-dropped.wav";
    if (!writeWav(cutFile, cut))
        return row;
    const std::vector<Reading> cutReadings = analyse(cutFile, seconds);
    for (size_t t = 0; t < cutList.size(); ++t) {
        const double end = t + 1 < cutList.size() ? cutList[t + 1].onset : 1e9;
        for (const Reading& r : cutReadings) {
            if (r.seconds <= cutList[t].onset || r.seconds > end || std::abs(r.note - cutList[t].note) < 12)
                continue;
            ++row.cutOctaveErrors;
            row.details.push_back(detail("  %s, blocks dropped: note %d read as %d at %.3f s (%.2f Hz)", name,
                cutList[t].note, r.note, r.seconds - cutList[t].onset, r.frequency));
        }
    }
    return row;
}

// One model's notes, each followed by silence, optionally in background noise.
struct ModelRun {
    std::vector<float> signal;
    std::vector<float> clean; // the notes alone, without the background noise
    std::vector<double> onsets;
    std::vector<InstrumentModels::Note> notes;
    double noteSeconds;
};

ModelRun renderModel(InstrumentModels::Kind kind, bool noisy)
{
    ModelRun run;
    run.notes = InstrumentModels::notesOf(kind);
    run.noteSeconds = InstrumentModels::noteSeconds(kind);
    const size_t noteFrames = static_cast<size_t>(run.noteSeconds * sampleRate);
    const size_t gapFrames = static_cast<size_t>(silenceSeconds * sampleRate);
    run.signal.assign(gapFrames + run.notes.size() * (noteFrames + gapFrames), 0.0f);
    std::mt19937 random(17);
    for (size_t n = 0; n < run.notes.size(); ++n) {
        const size_t start = gapFrames + n * (noteFrames + gapFrames);
        run.onsets.push_back(double(start) / sampleRate);
        InstrumentModels::addNote(kind, run.signal, start, noteFrames, run.notes[n], sampleRate, random);
    }
    run.clean = run.signal;
    if (noisy)
        InstrumentModels::addBackgroundNoise(run.signal, random);
    return run;
}

// RMS level in dBFS of the given stretch of a signal.
double levelAt(const std::vector<float>& signal, double from, double to)
{
    const size_t first = static_cast<size_t>(std::max(0.0, from) * sampleRate);
    const size_t last = std::min(signal.size(), static_cast<size_t>(to * sampleRate));
    double sum = 0.0;
    for (size_t i = first; i < last; ++i)
        sum += double(signal[i]) * signal[i];
    return last > first ? 10.0 * std::log10(std::max(1e-20, sum / double(last - first))) : -200.0;
}

struct ModelRow {
    std::vector<double> heldErrors; // cents off the settled pitch, every reading of the held part
    std::vector<double> onsetMs; // onset to the first reading within 5 cents of the settled pitch
    int octaveErrors = 0;
    int semitoneErrors = 0;
    int neverSettled = 0; // notes without a reading within 5 cents
    int readings = 0;
    std::vector<double> readUntil; // seconds from each note's onset to its last reading
    std::vector<double> fallen; // dB each note had fallen from its start at its last reading
    double longestGap = 0; // seconds without a reading between a note's first and last one
    int between = 0; // readings in the silence (or noise) between notes
    std::vector<std::string> details;
};

// The held part starts 0.4 s after the onset, when any attack is long over.
constexpr double heldFrom = 0.4;

ModelRow measureModel(InstrumentModels::Kind kind, bool noisy, const std::string& folder, const std::string& name)
{
    ModelRow row;
    const ModelRun run = renderModel(kind, noisy);
    const std::string file = folder + "/" + name + ".wav";
    if (!writeWav(file, run.signal))
        return row;
    double seconds = 0;
    const std::vector<Reading> readings = analyse(file, seconds);
    // Between notes: from a tenth of a second after a note ends (the tracker's frame and the
    // level meter take that long to let go of a note that stops at once) to the next onset.
    for (const Reading& r : readings) {
        bool inNote = false;
        for (const double onset : run.onsets)
            inNote = inNote || (r.seconds > onset && r.seconds <= onset + run.noteSeconds + 0.1);
        row.between += inNote ? 0 : 1;
    }
    for (size_t n = 0; n < run.notes.size(); ++n) {
        const double onset = run.onsets[n];
        const double midi = 69.0 + 12.0 * std::log2(run.notes[n].frequency / 440.0);
        const int note = static_cast<int>(std::lround(midi));
        // The pitch the note settles on: the median reading of its last half second (a struck
        // string's stretched partials hold its pitch up while they ring).
        std::vector<double> late;
        for (const Reading& r : readings)
            if (r.seconds > onset + run.noteSeconds - 0.5 && r.seconds <= onset + run.noteSeconds + 0.01)
                late.push_back(r.note + 0.01 * r.cents);
        const double settledMidi = late.empty() ? midi : percentile(late, 0.5);
        bool settled = false;
        int wrong = 0;
        std::vector<double> held;
        double first = -1, last = -1;
        for (const Reading& r : readings) {
            if (r.seconds <= onset || r.seconds > onset + run.noteSeconds + 0.01)
                continue;
            ++row.readings;
            if (last >= 0)
                row.longestGap = std::max(row.longestGap, r.seconds - last);
            if (first < 0)
                first = r.seconds;
            last = r.seconds;
            const int off = r.note - note;
            if (off != 0 && off % 12 == 0)
                ++row.octaveErrors, ++wrong;
            else if (off != 0)
                ++row.semitoneErrors, ++wrong;
            if (off != 0 && wrong <= 3)
                row.details.push_back(detail("  %s %.1f Hz: note %d at %.3f s after the onset (%+.1f c, %.2f Hz)",
                    name.c_str(), run.notes[n].frequency, r.note, r.seconds - onset, r.cents, r.frequency));
            const double error = 100.0 * (r.note + 0.01 * r.cents - midi);
            if (!settled && std::abs(100.0 * (r.note + 0.01 * r.cents - settledMidi)) <= 5.0) {
                settled = true;
                row.onsetMs.push_back(1000.0 * (r.seconds - onset));
            }
            if (r.seconds >= onset + heldFrom)
                held.push_back(std::abs(error));
        }
        if (!settled)
            ++row.neverSettled;
        row.heldErrors.insert(row.heldErrors.end(), held.begin(), held.end());
        const double readFor = last < 0 ? 0.0 : last - onset;
        const double fallen = last < 0 ? 0.0
                                       : levelAt(run.clean, onset, onset + 0.05)
                - levelAt(run.clean, last - 0.02, std::min(last, onset + run.noteSeconds));
        row.readUntil.push_back(readFor);
        row.fallen.push_back(fallen);
        row.details.push_back(
            detail("%-15s %8.2f Hz  held median %7.3f c  to 5 c %s  wrong %d  read %.2f s (%.1f dB down)", name.c_str(),
                run.notes[n].frequency, percentile(held, 0.5),
                settled ? detail("%6.1f ms", row.onsetMs.back()).c_str() : "  never  ", wrong, readFor, fallen));
    }
    return row;
}

void printModels(const std::string& folder, std::vector<std::string>& details)
{
    using InstrumentModels::Kind;
    std::printf("\nInstrument models (each note %s), %d Hz; errors against the pitch each note settles on\n\n",
        "followed by 0.3 s of silence", sampleRate);
    std::printf("%-17s %10s %10s %7s %8s %8s %11s %11s %8s %8s %8s %7s\n", "model", "held med c", "held p90 c",
        "octave", "semitone", "unsettled", "to 5c med", "to 5c max", "read min", "down min", "gap max", "between");
    const std::pair<Kind, const char*> kinds[]
        = { { Kind::Plucked, "plucked" }, { Kind::Attack, "attack" }, { Kind::Vibrato, "vibrato" },
              { Kind::Struck, "struck" }, { Kind::SlowPlucked, "slow-pluck" }, { Kind::StruckHigh, "struck-high" } };
    for (const auto& [kind, base] : kinds) {
        for (const bool noisy : { false, true }) {
            const std::string name = std::string(base) + (noisy ? "+noise" : "");
            const ModelRow row = measureModel(kind, noisy, folder, name);
            std::printf("%-17s %10.3f %10.3f %7d %8d %8d %9.1fms %9.1fms %7.2fs %6.1fdB %6.0fms %7d\n", name.c_str(),
                percentile(row.heldErrors, 0.5), percentile(row.heldErrors, 0.9), row.octaveErrors, row.semitoneErrors,
                row.neverSettled, percentile(row.onsetMs, 0.5), percentile(row.onsetMs, 1.0),
                percentile(row.readUntil, 0.0), percentile(row.fallen, 0.0), 1000.0 * row.longestGap, row.between);
            details.insert(details.end(), row.details.begin(), row.details.end());
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    bool listTones = false;
    std::string keepIn;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--tones")
            listTones = true;
        else if ((option == "--sensitivity" || option == "--dampening") && i + 1 < argc)
            toolOptions << QString::fromStdString(option) << argv[++i];
        else if (option == "--write" && i + 1 < argc)
            keepIn = argv[++i];
        else {
            std::fprintf(stderr, "usage: %s [--tones] [--sensitivity S] [--dampening D] [--write DIR]\n", argv[0]);
            return 2;
        }
    }
    QTemporaryDir temporary;
    if (!keepIn.empty())
        QDir().mkpath(QString::fromStdString(keepIn));
    const std::string folder = keepIn.empty() ? temporary.path().toStdString() : keepIn;
    const std::vector<Tone> list = tones();
    std::printf("Tuner accuracy: %d tones per waveform, %.1f Hz to %.0f Hz, up to 50 cents off their notes, %d Hz\n\n",
        toneCount, list.front().frequency, list.back().frequency, sampleRate);
    std::printf("%-9s %9s %9s %9s %7s %8s %7s %11s %11s %6s %8s %8s %8s\n", "waveform", "median c", "p90 c", "max c",
        "octave", "semitone", "silent", "onset med", "onset max", "late", "spread c", "x real", "cut oct");
    const std::pair<Waveform, const char*> waveforms[]
        = { { Waveform::Sine, "sine" }, { Waveform::Sawtooth, "sawtooth" }, { Waveform::Square, "square" } };
    Row all;
    std::vector<std::string> details;
    for (const auto& [waveform, name] : waveforms) {
        const Row row = measure(waveform, list, folder, name);
        std::printf("%-9s %9.4f %9.4f %9.4f %7d %8d %7d %9.1fms %9.1fms %6d %8.3f %8.0f %8d\n", name,
            percentile(row.errors, 0.5), percentile(row.errors, 0.9), percentile(row.errors, 1.0), row.octaveErrors,
            row.semitoneErrors, row.silentTones, percentile(row.onsetMs, 0.5), percentile(row.onsetMs, 1.0),
            row.lateTones, row.widestSpread, row.realTimeFactor, row.cutOctaveErrors);
        all.errors.insert(all.errors.end(), row.errors.begin(), row.errors.end());
        all.onsetMs.insert(all.onsetMs.end(), row.onsetMs.begin(), row.onsetMs.end());
        all.octaveErrors += row.octaveErrors;
        all.semitoneErrors += row.semitoneErrors;
        all.silentTones += row.silentTones;
        all.lateTones += row.lateTones;
        all.cutOctaveErrors += row.cutOctaveErrors;
        details.insert(details.end(), row.details.begin(), row.details.end());
    }
    std::printf("%-9s %9.4f %9.4f %9.4f %7d %8d %7d %9.1fms %9.1fms %6d %8s %8s %8d\n", "all",
        percentile(all.errors, 0.5), percentile(all.errors, 0.9), percentile(all.errors, 1.0), all.octaveErrors,
        all.semitoneErrors, all.silentTones, percentile(all.onsetMs, 0.5), percentile(all.onsetMs, 1.0), all.lateTones,
        "", "", all.cutOctaveErrors);
    printModels(folder, details);
    std::printf("\nAims: no octave or wrong-note readings, and none an octave or more off with %.0f %% of the "
                "%d-frame blocks dropped (cut oct); plain tones: median under 0.1 cent, spread within "
                "±0.5 cent, no late first reading (later than two periods + 50 ms after the onset), onset median "
                "at most 40 ms; attack model: median time to within 5 cents at most 80 ms; every model: no "
                "readings between notes (in silence or in noise at -40 dBFS), a slow pluck read for its whole "
                "length, a struck high note read until it has fallen 35 dB (without noise). --tones lists every "
                "tone.\n",
        100.0 * droppedShare, droppedBlock);
    if (listTones) {
        std::printf("\n");
        for (const std::string& line : details)
            std::printf("%s\n", line.c_str());
    }
    return 0;
}
