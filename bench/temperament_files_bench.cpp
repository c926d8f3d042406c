// Listing the custom temperaments, as the tuner settings and the selector do on each
// opening: readCustomTemperaments over folders of 100 and 1,000 files. The counter
// "us_per_file" is the time per file listed, in microseconds (each one read and checked in full).

#include "model/Paths.h"
#include "settings/TemperamentFiles.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>

namespace {

void listFolder(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    QTemporaryDir root;
    Paths::setRootsForTesting(root.filePath("Documents"), root.filePath("Library"));
    const QList<double> offsets { 0, -9.775, 3.91, -5.865, 7.82, -1.955, 11.73, 1.955, -7.82, 5.865, -3.91, 9.775 };
    for (int i = 0; i < count; ++i)
        writeTemperamentFile(QStringLiteral("Temperament %1").arg(i), offsets);

    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const QList<Temperament> listed = readCustomTemperaments();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (listed.size() != count)
            state.SkipWithError("not every file was listed");
        benchmark::DoNotOptimize(listed);
    }
    state.counters["us_per_file"]
        = benchmark::Counter(seconds * 1e6 / double(count), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
    Paths::setRootsForTesting({}, {});
}

} // namespace

BENCHMARK(listFolder)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
