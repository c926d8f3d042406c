// Cost of our Pd objects' signal routines per 64-sample block. "Time" is microseconds
// per block; "budget_percent" is the share of a block's real-time budget at 44.1 kHz
// (64 / 44100 s = 1451 µs) that it takes, in percent.

#include "audio/PdBase.h"
#include "audio/pd/BandlimitedOscillator.h"
#include "audio/pd/BandlimitedTables.h"
#include "audio/pd/HelmholtzTracker.h"
#include "audio/pd/TableStretcher.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr int blockSize = 64;
constexpr double sampleRate = 44100.0;
constexpr double blockBudgetSeconds = blockSize / sampleRate;

using Clock = std::chrono::steady_clock;

void reportBudget(benchmark::State& state, Clock::time_point start)
{
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double perBlock = seconds / static_cast<double>(state.iterations());
    state.counters["us_per_block"] = perBlock * 1e6;
    state.counters["budget_percent"] = 100.0 * perBlock / blockBudgetSeconds;
}

std::vector<float> testTone(int frames)
{
    std::vector<float> tone(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        tone[static_cast<size_t>(i)]
            = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 220.5 * i / sampleRate));
    return tone;
}

// The tracker's part of helmholtz~'s signal routine: the block copy plus, every hop,
// one frame analysis; averaged over many blocks.
void BM_HelmholtzBlock(benchmark::State& state)
{
    PdBase::shared().initialize();
    HelmholtzTracker tracker(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 0.2f);
    const std::vector<float> tone = testTone(1 << 16);
    std::vector<float> out(blockSize);
    size_t offset = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        tracker.process(tone.data() + offset, out.data(), blockSize);
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(tracker.periodLength());
        offset = (offset + blockSize) % tone.size();
    }
    reportBudget(state, start);
}
BENCHMARK(BM_HelmholtzBlock)
    ->ArgNames({ "frame", "overlap" })
    ->ArgsProduct({ { 1024, 2048 }, { 1, 2, 4 } })
    ->Unit(benchmark::kMicrosecond);

// One bandlimited~ voice at 440 Hz under the default cutoff (50 harmonics): the exact
// variant reads the 48-harmonic table and adds two; the approximate one only reads.
void BM_BandlimitedVoiceBlock(benchmark::State& state)
{
    PdBase::shared().initialize();
    const BandlimitedTables& tables = BandlimitedTables::acquire();
    BandlimitedOscillator voice(tables);
    BandlimitedOscillator::Type type = BandlimitedOscillator::Type::saw;
    BandlimitedOscillator::typeFromName(state.range(0) ? "pulse" : "saw", type);
    voice.setType(type);
    voice.setApproximate(state.range(1) != 0);
    const std::vector<float> frequency(blockSize, 440.0f);
    const std::vector<float> width(blockSize, 0.3f);
    std::vector<float> out(blockSize);
    const auto start = Clock::now();
    for (auto _ : state) {
        voice.process(frequency.data(), width.data(), out.data(), blockSize, static_cast<float>(sampleRate));
        benchmark::DoNotOptimize(out.data());
    }
    reportBudget(state, start);
    BandlimitedTables::release();
}
BENCHMARK(BM_BandlimitedVoiceBlock)
    ->ArgNames({ "pulse", "approximate" })
    ->ArgsProduct({ { 0, 1 }, { 0, 1 } })
    ->Unit(benchmark::kMicrosecond);

// tabstretch~'s signal routine over a minute of a 220.5 Hz tone at a speed in percent (0
// holds the position): the average block, and the block of each hop that searches for the
// next grain (us_per_search_block, search_budget_percent).
void BM_TableStretcherBlock(benchmark::State& state)
{
    PdBase::shared().initialize();
    const std::vector<float> tone = testTone(60 * int(sampleRate));
    std::vector<t_word> table(tone.size());
    for (size_t i = 0; i < tone.size(); ++i)
        table[i].w_float = tone[i];
    TableStretcher stretcher;
    stretcher.setSampleRate(float(sampleRate));
    stretcher.setTable(table.data(), int(table.size()));
    stretcher.start();
    const double speed = double(state.range(0)) / 100;
    std::vector<t_sample> index(blockSize), out(blockSize);
    const int blocksPerHop = stretcher.hop() / blockSize;
    double position = sampleRate, searching = 0;
    long blocks = 0, searches = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        for (int i = 0; i < blockSize; ++i)
            index[size_t(i)] = float(speed * i);
        const auto before = Clock::now();
        stretcher.process(index.data(), position, out.data(), blockSize);
        if (blocks++ % blocksPerHop == 0) {
            searching += std::chrono::duration<double>(Clock::now() - before).count();
            ++searches;
        }
        benchmark::DoNotOptimize(out.data());
        position += speed * blockSize;
        if (position > double(table.size()) - 2 * sampleRate)
            position = sampleRate;
    }
    reportBudget(state, start);
    state.counters["us_per_search_block"] = searching / double(std::max(searches, 1L)) * 1e6;
    state.counters["search_budget_percent"] = 100.0 * searching / double(std::max(searches, 1L)) / blockBudgetSeconds;
}
BENCHMARK(BM_TableStretcherBlock)->ArgNames({ "speed" })->Arg(0)->Arg(50)->Arg(300)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
