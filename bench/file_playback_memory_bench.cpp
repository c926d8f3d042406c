// Peak memory of decoding a file for the tuner's file player: a one-hour mono WAV
// at 192 kHz, decoded to mono at 44100 Hz and stopped at the player's twenty-minute
// cap, as FilePlayer::play does. Counters: the array handed to the patch, the peak
// resident memory added while decoding (getrusage), and their ratio (aim: <= 1.2).
#include "audio/FilePlayer.h"
#include "platform/MonoAudioFileDecoder.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int fileRate = 192000;
constexpr int64_t fileSeconds = 3600;
constexpr int engineRate = 44100;

// A WAV header for one hour of 16-bit mono silence whose data is a hole in a sparse
// file: 1.4 GB long, next to nothing on disk.
QString oneHourWav(const QTemporaryDir& dir)
{
    const QString path = dir.filePath("one-hour-192k.wav");
    const uint32_t dataBytes = static_cast<uint32_t>(fileSeconds * fileRate * 2);
    std::ofstream out(path.toStdString(), std::ios::binary);
    const auto put32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    const auto put16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    put32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    put32(16);
    put16(1);
    put16(1);
    put32(fileRate);
    put32(fileRate * 2);
    put16(2);
    put16(16);
    out.write("data", 4);
    put32(dataBytes);
    out.close();
    std::filesystem::resize_file(path.toStdString(), 44 + static_cast<std::uintmax_t>(dataBytes));
    return path;
}

double residentBytes()
{
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

double peakResidentBytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) * 1024.0;
}

void BM_OneHour192kFileForThePlayer(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = oneHourWav(dir);
    const int64_t cap = static_cast<int64_t>(FilePlayer::maximumPlaybackSeconds) * engineRate;
    double arrayBytes = 0, addedPeak = 0;
    for (auto _ : state) {
        const double before = residentBytes();
        const MonoAudioFileDecoder::Result decoded = MonoAudioFileDecoder::decode(path, cap, engineRate);
        addedPeak = peakResidentBytes() - before;
        if (!decoded.ok || !decoded.truncated) {
            state.SkipWithError("the file was not decoded to the cap");
            return;
        }
        arrayBytes = static_cast<double>(decoded.samples.size() * sizeof(float));
    }
    const double mb = 1024.0 * 1024.0;
    state.counters["array_MB"] = arrayBytes / mb;
    state.counters["peak_added_MB"] = addedPeak / mb;
    state.counters["peak_per_array"] = addedPeak / arrayBytes;
    std::printf("one-hour 192 kHz file: array %.1f MB, peak added %.1f MB, ratio %.3f (aim <= 1.2)\n", arrayBytes / mb,
        addedPeak / mb, addedPeak / arrayBytes);
}

// Once: the peak of a process only grows, so a second run would measure nothing.
BENCHMARK(BM_OneHour192kFileForThePlayer)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
