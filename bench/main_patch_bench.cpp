// The shipped patch (resources/MAIN_TUNER.pd) rendered offline through libpd at 48 kHz:
//  - BM_PatchBlock: the cost of one 64-frame block with the tuner analysing a tone, six
//    tone-generator voices sounding and the metronome running, as a fraction of the time the
//    block lasts (budget_fraction; 1.0 would use the whole real-time budget);
//  - BM_ClickOnsets: ten minutes of metronome at 97 bpm in threes (a tick every 9896.9 samples,
//    never a whole number), the largest distance in samples between a rendered click's first
//    sample and its exact position (max_onset_error_samples);
//  - BM_PatchBlockPlayingATake/speed: BM_PatchBlock with a take also playing through the tuner
//    at that speed in percent (budget_fraction);
//  - BM_TakeAtEverySpeed: a take of known notes, recorded as the recorder stores it (48 kHz mono
//    AAC) and decoded as the popup player decodes it, played through the tuner at 25 ... 300 %
//    and held at 0 % at 60 % of each note. Each note's reading (the mean of its readings over
//    the middle of the note: a vibrato's centre) against its reading at 100 %: the difference
//    in cents and the notes read as another note; a held note's reading against its reading at
//    100 % moved by where its vibrato stands at that moment (a held note holds that moment), and
//    its level against the take's there. Aims: within 3 cents and no wrong note; held notes
//    within 3 cents and 3 dB.
#include "InstrumentModels.h"
#include "audio/M4aWriter.h"
#include "audio/PatchMessages.h"
#include "audio/PdBase.h"
#include "audio/PdDispatcher.h"
#include "audio/pd/VeltoroPdObjects.h"
#include "audio/pd/abl_link_tilde.h"
#include "platform/MonoAudioFileDecoder.h"

#include <QCoreApplication>
#include <QString>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <numeric>
#include <random>
#include <vector>

namespace {

constexpr int sampleRate = 48000;

class Patch {
public:
    Patch()
    {
        PdBase& pd = PdBase::shared();
        pd.initialize();
        veltoro_pd_objects_setup();
        abl_link_tilde_setup();
        handle_ = pd.openPatch("MAIN_TUNER.pd", VELTORO_SOURCE_RESOURCES);
        pd.openAudio(1, 2, sampleRate);
        pd.computeAudio(true);
    }
    ~Patch()
    {
        PdBase::shared().sendFloat(0, patch::metronome::start);
        PdBase::shared().sendBang(patch::tones::clearAllNotes);
        PdBase::shared().computeAudio(false);
        PdBase::shared().closePatch(handle_);
        PdDispatcher::shared().poll();
    }
    bool isOpen() const { return handle_ != nullptr; }

private:
    void* handle_ = nullptr;
};

// The load of BM_PatchBlock: the metronome in fours, six saw voices, a tone for the tuner.
void startTheBusyLoad()
{
    PdBase& pd = PdBase::shared();
    pd.sendFloat(120, patch::metronome::tempo);
    pd.sendFloat(4, patch::metronome::subdivision);
    pd.sendFloat(1, patch::metronome::start);
    pd.sendSymbol("saw", patch::tones::waveformType);
    for (float note : { 48.0f, 55.0f, 60.0f, 64.0f, 67.0f, 72.0f })
        pd.sendList({ note, 1 }, patch::tones::playList);
}

// Runs blocks with a 220 Hz tone at the microphone for as long as the benchmark wants and
// reports their cost as a fraction of the time they last.
void measureBlocks(benchmark::State& state)
{
    PdBase& pd = PdBase::shared();
    const int block = PdBase::blockSize();
    // A second of a 220 Hz tone for the tuner, played round and round.
    std::vector<float> tone(sampleRate);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.4f * float(std::sin(2 * std::numbers::pi * 220.0 * double(i) / sampleRate));
    std::vector<float> output(static_cast<size_t>(2 * block));
    size_t at = 0;
    long blocks = 0;
    double busy = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        pd.processFloat(1, tone.data() + at, output.data());
        busy += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        at = (at + size_t(block)) % tone.size();
        if (++blocks % 750 == 0)
            PdDispatcher::shared().poll();
        benchmark::DoNotOptimize(output.data());
    }
    state.counters["budget_fraction"] = busy / (double(block) / sampleRate * double(state.iterations()));
}

void BM_PatchBlock(benchmark::State& state)
{
    Patch patch;
    if (!patch.isOpen()) {
        state.SkipWithError("MAIN_TUNER.pd did not open");
        return;
    }
    startTheBusyLoad();
    measureBlocks(state);
}
BENCHMARK(BM_PatchBlock);

void BM_ClickOnsets(benchmark::State& state)
{
    for (auto _ : state) {
        Patch patch;
        if (!patch.isOpen()) {
            state.SkipWithError("MAIN_TUNER.pd did not open");
            return;
        }
        PdBase& pd = PdBase::shared();
        const double tempo = 97, subdivision = 3;
        pd.sendFloat(float(tempo), patch::metronome::tempo);
        pd.sendFloat(float(subdivision), patch::metronome::subdivision);
        pd.sendFloat(1, patch::metronome::start);

        const int block = PdBase::blockSize();
        const double period = 60.0 * sampleRate / (tempo * subdivision);
        const long long total = 10LL * 60 * sampleRate;
        std::vector<float> input(static_cast<size_t>(block), 0.0f);
        std::vector<float> output(static_cast<size_t>(2 * block));
        long long quiet = 1 << 30, clicks = 0;
        double worst = 0;
        for (long long frame = 0; frame < total; frame += block) {
            pd.processFloat(1, input.data(), output.data());
            for (int i = 0; i < block; ++i) {
                if (std::abs(output[size_t(2 * i)]) > 1e-3f) {
                    if (quiet > 200) {
                        worst = std::max(worst, std::abs(double(frame + i) - double(clicks) * period));
                        ++clicks;
                    }
                    quiet = 0;
                } else {
                    ++quiet;
                }
            }
            if ((frame / block) % 750 == 0)
                PdDispatcher::shared().poll();
        }
        state.counters["max_onset_error_samples"] = worst;
        state.counters["clicks"] = double(clicks);
    }
}
BENCHMARK(BM_ClickOnsets)->Iterations(1)->Unit(benchmark::kSecond);

// A take of known notes as an instrumentalist plays them: bowed or blown attacks, held notes
// with vibrato, plucked and struck strings, each followed by a short rest, over a little
// background noise.
struct TakeNote {
    InstrumentModels::Kind kind;
    double frequency;
    double startCents; // how far off the pitch a bowed or blown attack starts
    double start = 0; // seconds into the take
    double seconds = 0;
};

std::vector<TakeNote> takeNotes()
{
    using InstrumentModels::Kind;
    std::vector<TakeNote> notes
        = { { Kind::Attack, 98.0, -25 }, { Kind::Vibrato, 196.0, 0 }, { Kind::Plucked, 82.4069, 0 },
              { Kind::Attack, 233.082, -40 }, { Kind::Struck, 261.626, 0 }, { Kind::Vibrato, 329.628, 0 },
              { Kind::Attack, 440.0, 30 }, { Kind::Plucked, 329.628, 0 }, { Kind::Attack, 880.0, -30 } };
    double at = 0.3;
    for (TakeNote& note : notes) {
        note.start = at;
        note.seconds = note.kind == Kind::Plucked || note.kind == Kind::Struck ? 2.0 : 1.5;
        at += note.seconds + 0.3;
    }
    return notes;
}

// Where a held note's pitch lies from the note's centre: 0, but for a note with vibrato the
// mean pitch of its vibrato (5.5 Hz, 20 cents; InstrumentModels::addVibrato) over the 43 ms
// around that moment (the tuner's own frame at 48 kHz).
double vibratoCentsAround(const TakeNote& note, double secondsIntoNote)
{
    if (note.kind != InstrumentModels::Kind::Vibrato)
        return 0.0;
    double sum = 0;
    for (int i = -1024; i < 1024; ++i)
        sum += 20.0 * std::sin(2 * std::numbers::pi * 5.5 * (secondsIntoNote + double(i) / sampleRate));
    return sum / 2048;
}

std::vector<float> synthesiseTake()
{
    const std::vector<TakeNote> notes = takeNotes();
    std::vector<float> take(size_t((notes.back().start + notes.back().seconds + 0.5) * sampleRate), 0.0f);
    std::mt19937 random(7);
    for (const TakeNote& note : notes) {
        const size_t frames = size_t(note.seconds * sampleRate);
        InstrumentModels::addNote(note.kind, take, size_t(note.start * sampleRate), frames,
            { note.frequency, note.startCents }, sampleRate, random);
        // The player lets go at the end of the note: 20 ms out.
        const size_t end = size_t(note.start * sampleRate) + frames;
        for (size_t k = 0; k < size_t(0.02 * sampleRate); ++k)
            take[end - 1 - k] *= float(k) / float(0.02 * sampleRate);
    }
    InstrumentModels::addBackgroundNoise(take, random);
    return take;
}

// The take through the recorder's encoder and back through the player's decoder.
std::vector<float> recordedTake(const QTemporaryDir& dir)
{
    const std::vector<float> take = synthesiseTake();
    const std::string path = dir.filePath("take.m4a").toStdString();
    M4aWriter writer;
    M4aWriter::Format format;
    format.sampleRate = sampleRate;
    format.channels = 1;
    format.bitRate = 96000;
    if (!writer.open(path, format))
        return {};
    for (size_t at = 0; at < take.size(); at += 4096) {
        const float* plane = take.data() + at;
        writer.write(&plane, int(std::min<size_t>(4096, take.size() - at)));
    }
    if (!writer.finish())
        return {};
    MonoAudioFileDecoder::Result decoded
        = MonoAudioFileDecoder::decode(QString::fromStdString(path), 1LL << 30, sampleRate);
    return decoded.ok ? std::move(decoded.samples) : std::vector<float> {};
}

void loadTake(const std::vector<float>& take)
{
    PdBase& pd = PdBase::shared();
    pd.sendFloat(float(take.size()), patch::playbackArray::size);
    for (size_t at = 0; at < take.size(); at += 16384)
        pd.copyArray(
            take.data() + at, int(std::min<size_t>(16384, take.size() - at)), patch::playbackArray::array, int(at));
    pd.sendFloat(sampleRate, patch::filePlayer::sampleRate);
}

// The take in "array99" of the open patch; empty (the benchmark skipped) when either failed.
std::vector<float> loadedTake(benchmark::State& state, const Patch& patch, const QTemporaryDir& dir)
{
    std::vector<float> take = recordedTake(dir);
    if (!patch.isOpen() || take.empty()) {
        state.SkipWithError("MAIN_TUNER.pd did not open or the take was not made");
        return {};
    }
    loadTake(take);
    return take;
}

void BM_PatchBlockPlayingATake(benchmark::State& state)
{
    Patch patch;
    QTemporaryDir dir;
    if (loadedTake(state, patch, dir).empty())
        return;
    startTheBusyLoad();
    PdBase& pd = PdBase::shared();
    pd.sendFloat(float(state.range(0)), patch::filePlayer::speed);
    pd.sendFloat(1, patch::filePlayer::throughTuner);
    pd.sendBang(patch::filePlayer::play);
    pd.sendFloat(50, patch::filePlayer::playhead); // 0x holds a note there
    measureBlocks(state);
    pd.sendBang(patch::filePlayer::stop);
    pd.sendFloat(0, patch::filePlayer::throughTuner);
}
// Enough blocks for a minute of sound: the take plays on at every speed but 300 %.
BENCHMARK(BM_PatchBlockPlayingATake)->Arg(100)->Arg(50)->Arg(0)->Iterations(45000);

struct Reading {
    double seconds; // output time since the play
    float cents; // from the note shown
    float note;
    float level;
};

// The tuner's reading of one stretch of output: the mean pitch (MIDI note + cents) of the
// readings in it (the centre of a vibrato), and the note most of them named.
struct NoteReading {
    double pitch = NAN;
    int note = 0;
    size_t count = 0;
};

NoteReading readingOf(const std::vector<Reading>& readings, double from, double to)
{
    std::vector<double> pitches;
    std::map<int, int> notes;
    for (const Reading& reading : readings)
        if (reading.seconds >= from && reading.seconds < to) {
            pitches.push_back(reading.note + reading.cents / 100.0);
            ++notes[int(reading.note)];
        }
    NoteReading result;
    result.pitch
        = pitches.empty() ? NAN : std::accumulate(pitches.begin(), pitches.end(), 0.0) / double(pitches.size());
    result.count = pitches.size();
    int most = 0;
    for (const auto& [note, count] : notes)
        if (count > most) {
            most = count;
            result.note = note;
        }
    return result;
}

class TakePlayer {
public:
    TakePlayer()
    {
        listener_.onList = [this](const std::vector<float>& values, const std::string&) {
            if (values.size() == 5)
                readings.push_back({ double(frames_) / sampleRate, values[0], values[3], values[1] });
        };
        PdDispatcher::shared().addListener(&listener_, patch::tuner::tuningData);
    }
    ~TakePlayer() { PdDispatcher::shared().removeAllListeners(&listener_); }

    // Renders with a silent microphone; returns the left output.
    std::vector<float> render(double seconds)
    {
        const int block = PdBase::blockSize();
        std::vector<float> input(size_t(block), 0.0f), output(size_t(2 * block)), left;
        for (long long done = 0; done < std::llround(seconds * sampleRate); done += block) {
            const auto start = std::chrono::steady_clock::now();
            PdBase::shared().processFloat(1, input.data(), output.data());
            busy += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            for (int i = 0; i < block; ++i)
                left.push_back(output[size_t(2 * i)]);
            frames_ += block;
            PdDispatcher::shared().poll();
        }
        return left;
    }
    void restart()
    {
        PdBase& pd = PdBase::shared();
        pd.sendBang(patch::filePlayer::stop);
        pd.sendFloat(0, patch::filePlayer::playhead);
        render(0.5);
        pd.sendBang(patch::tuner::resetHistory);
        readings.clear();
        frames_ = 0;
        busy = 0;
    }

    std::vector<Reading> readings;
    double busy = 0; // seconds spent rendering since the restart
    double seconds() const { return double(frames_) / sampleRate; }

private:
    PdFunctionListener listener_;
    long long frames_ = 0;
};

double rmsOf(const std::vector<float>& signal, size_t from, size_t to)
{
    double sum = 0;
    to = std::min(to, signal.size());
    for (size_t i = from; i < to; ++i)
        sum += double(signal[i]) * signal[i];
    return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
}

void BM_TakeAtEverySpeed(benchmark::State& state)
{
    Patch patch;
    QTemporaryDir dir;
    const std::vector<float> take = loadedTake(state, patch, dir);
    if (take.empty())
        return;
    PdBase& pd = PdBase::shared();
    pd.sendFloat(1, patch::filePlayer::throughTuner);
    const std::vector<TakeNote> notes = takeNotes();
    const double takeSeconds = double(take.size()) / sampleRate;
    for (auto _ : state) {
        TakePlayer player;
        // The readings of the middle of each note at one speed.
        const auto play = [&](int speed) {
            player.restart();
            pd.sendFloat(float(speed), patch::filePlayer::speed);
            pd.sendBang(patch::filePlayer::play);
            player.render(takeSeconds * 100 / speed + 0.3);
            std::vector<NoteReading> heard;
            for (const TakeNote& note : notes)
                heard.push_back(readingOf(player.readings, (note.start + 0.35 * note.seconds) * 100 / speed,
                    (note.start + 0.9 * note.seconds) * 100 / speed));
            return heard;
        };
        const std::vector<NoteReading> reference = play(100);
        std::printf("\nreadings at 100 %% (MIDI note + cents):");
        for (const NoteReading& reading : reference)
            std::printf(" %6.2f", reading.pitch);
        std::printf("\ncents from them at each speed, then the worst, the notes read as another, the cost:\n");
        double worstAll = 0;
        int wrongAll = 0;
        for (int speed : { 25, 50, 75, 125, 150, 200, 300 }) {
            const std::vector<NoteReading> heard = play(speed);
            double worst = 0;
            int wrong = 0;
            std::printf("%4d %%", speed);
            for (size_t i = 0; i < notes.size(); ++i) {
                if (heard[i].count == 0 || heard[i].note != reference[i].note) {
                    ++wrong;
                    std::printf("  wrong");
                    continue;
                }
                const double off = (heard[i].pitch - reference[i].pitch) * 100;
                std::printf(" %6.2f", off);
                worst = std::max(worst, std::abs(off));
            }
            std::printf("   worst %.2f, wrong %d, budget %.4f\n", worst, wrong, player.busy / player.seconds());
            worstAll = std::max(worstAll, worst);
            wrongAll += wrong;
        }

        // 0 %: each note held at 60 % of its length.
        double worstHeld = 0, worstLevel = 0;
        int wrongHeld = 0;
        std::printf("held at 0 %%: note, cents from 100 %%, the vibrato's pitch there, cents from the take there, "
                    "level from the take's there (dB):\n");
        for (size_t i = 0; i < notes.size(); ++i) {
            player.restart();
            pd.sendFloat(0, patch::filePlayer::speed);
            pd.sendBang(patch::filePlayer::play);
            const double middle = notes[i].start + 0.6 * notes[i].seconds;
            pd.sendFloat(float(100 * middle / takeSeconds), patch::filePlayer::playhead);
            player.render(0.8);
            const std::vector<float> out = player.render(1.0);
            const NoteReading held = readingOf(player.readings, 0.8, 1.8);
            const size_t at = size_t(middle * sampleRate);
            const double level = 20 * std::log10(rmsOf(out, 0, out.size()) / rmsOf(take, at - 2400, at + 2400));
            const bool right = held.count > 0 && held.note == reference[i].note;
            const double vibrato = vibratoCentsAround(notes[i], 0.6 * notes[i].seconds);
            const double off = right ? (held.pitch - reference[i].pitch) * 100 : NAN;
            std::printf("  %2d %8.2f %8.2f %8.2f %8.2f%s\n", held.note, off, vibrato, off - vibrato, level,
                right ? "" : "  wrong note");
            wrongHeld += !right;
            if (right)
                worstHeld = std::max(worstHeld, std::abs(off - vibrato));
            worstLevel = std::max(worstLevel, std::abs(level));
        }
        state.counters["worst_cents"] = worstAll;
        state.counters["wrong_notes"] = wrongAll;
        state.counters["held_worst_cents"] = worstHeld;
        state.counters["held_wrong_notes"] = wrongHeld;
        state.counters["held_worst_level_dB"] = worstLevel;
        std::printf("aims: within 3 cents (worst %.2f), no wrong note (%d); held within 3 cents of the take there "
                    "(worst %.2f) and 3 dB (worst %.2f), no wrong note (%d)\n",
            worstAll, wrongAll, worstHeld, worstLevel, wrongHeld);
    }
    pd.sendBang(patch::filePlayer::stop);
    pd.sendFloat(0, patch::filePlayer::throughTuner);
}
BENCHMARK(BM_TakeAtEverySpeed)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    setlocale(LC_NUMERIC, "C");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
