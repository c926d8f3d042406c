// Export speed as a multiple of real time: AudioExporter against the ffmpeg
// command-line program converting the same 10-minute WAV to the same AAC .m4a in
// the same run. The figure is the ratio printed at the end (ours ÷ ffmpeg's).
#include "audio/AudioExporter.h"

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace {

// The speed is sourceSeconds divided by the wall time; a 20 s export gives 30x real time.
constexpr double sourceSeconds = 600;

QTemporaryDir& folder()
{
    // A function-local static, made on first use and kept until exit, so the source file and both
    // outputs share one folder.
    static QTemporaryDir dir;
    return dir;
}

const QString& sourceWav()
{
    // The lambda runs only on the first call; main calls sourceWav() before the benchmarks so that
    // making the file is never timed.
    static const QString path = [] {
        const QString file = folder().filePath("ten-minutes.wav");
        // Two generated inputs, a 440 Hz sine and noise at amplitude 0.1, merged into two channels
        // and written as 16-bit PCM.
        QProcess::execute("ffmpeg",
            { "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                QString("sine=frequency=440:sample_rate=44100:duration=%1").arg(sourceSeconds), "-f", "lavfi", "-i",
                QString("anoisesrc=sample_rate=44100:amplitude=0.1:duration=%1").arg(sourceSeconds), "-filter_complex",
                "amerge=inputs=2", "-c:a", "pcm_s16le", file });
        return file;
    }();
    return path;
}

// Both hold the speed of the last round of their benchmark; main reads them once the benchmarks
// have run.
double ourSpeed = 0;
double cliSpeed = 0;

void BM_AudioExporter(benchmark::State& state)
{
    const QString destination = folder().filePath("ours.m4a");
    for (auto _ : state) {
        // New for each round, so an earlier export's flags cannot end this round's wait.
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false, ok = false;
        const auto start = std::chrono::steady_clock::now();
        AudioExporter::exportAudio(
            sourceWav(), destination, {}, {},
            [&](const QString&) {
                std::lock_guard lock(mutex);
                // Only the success callback sets ok; the error callback only ends the wait.
                finished = ok = true;
                done.notify_all();
            },
            [&](const AudioExporter::Error&) {
                std::lock_guard lock(mutex);
                finished = true;
                done.notify_all();
            });
        std::unique_lock lock(mutex);
        // The wait checks finished under the lock before it blocks, so a callback that ran before
        // this line cannot be missed, and spurious wake-ups go back to waiting.
        done.wait(lock, [&] { return finished; });
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!ok) {
            state.SkipWithError("export failed");
            return;
        }
        // Manual time: the benchmark records this measured span, not the loop's own clock.
        state.SetIterationTime(seconds);
        ourSpeed = sourceSeconds / seconds;
    }
    state.counters["x_realtime"] = ourSpeed;
}

void BM_FfmpegCommandLine(benchmark::State& state)
{
    const QString destination = folder().filePath("cli.m4a");
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // execute blocks until ffmpeg exits, so the time includes starting the process; the
        // settings are AAC at 96 kbit/s, 44100 Hz, two channels.
        const int code = QProcess::execute("ffmpeg",
            { "-nostdin", "-v", "error", "-y", "-i", sourceWav(), "-vn", "-c:a", "aac", "-b:a", "96k", "-ar", "44100",
                "-ac", "2", destination });
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (code != 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        state.SetIterationTime(seconds);
        cliSpeed = sourceSeconds / seconds;
    }
    state.counters["x_realtime"] = cliSpeed;
}

// Three rounds each; with manual time both figures are wall times that include waiting.
BENCHMARK(BM_AudioExporter)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);
BENCHMARK(BM_FfmpegCommandLine)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Makes the source file after the flags are read and before any timed run.
    sourceWav();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The ratio is printed only when both benchmarks finished with a speed.
    if (ourSpeed > 0 && cliSpeed > 0)
        std::printf("export speed: %.1fx real time, ffmpeg command line %.1fx; ratio %.2f (aim >= 1)\n", ourSpeed,
            cliSpeed, ourSpeed / cliSpeed);
    return 0;
}
