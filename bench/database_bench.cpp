// The recordings scan over 1,000 files in 50 folders, and storing 1,000 sessions
// with statistics; both report the time per item ("per_item", seconds).
#include "WavBytes.h"
#include "audio/AudioFileDuration.h"
#include "model/DatabaseService.h"
#include "model/MigrationService.h"
#include "model/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Spread over the folders by i % folderCount, so each of the 50 folders gets 20 files; the scans
// count 1,000 files plus 50 folders, 1,050 items.
constexpr int folderCount = 50;
constexpr int fileCount = 1000;
constexpr int sessionCount = 1000;

// All-zero 16-bit mono samples at 8000 Hz; 800 frames make 0.1 s, a 44-byte header and 1,600 data
// bytes.
QByteArray silentWav(int frames) { return bench::wavBytes(std::vector<qint16>(size_t(frames), 0), 8000); }

// A private tree: documents with "Sessions" and an application-support folder.
struct Tree {
    QTemporaryDir root;
    // Counts the databases made, so each gets its own support folder.
    int generation = 0;

    // Every path the benchmarks use comes from these two roots under the temporary folder.
    Tree() { Paths::setRootsForTesting(root.path() + "/documents", root.path() + "/support"); }

    // A database of its own, so every round starts empty.
    void freshDatabase()
    {
        // The pre-increment gives "support1", then "support2", and so on; a folder never used
        // before means the scan finds nothing registered.
        const QString support = root.path() + "/support" + QString::number(++generation);
        DatabaseService::shared().setLocations({ { support, root.path() + "/documents" } });
    }

    void fillRecordings()
    {
        // One file's bytes, made once and written 1,000 times.
        const QByteArray wav = silentWav(800);
        for (int i = 0; i < fileCount; ++i) {
            const QString folder = Paths::sessions() + QStringLiteral("/Folder %1").arg(i % folderCount);
            // Called once per file; a folder that already exists is left as it is.
            QDir().mkpath(folder);
            QFile file(folder + QStringLiteral("/take %1.wav").arg(i));
            if (file.open(QIODevice::WriteOnly))
                file.write(wav);
        }
    }
};

// SetItemsProcessed gives a rate; "per_item" turns it into seconds per item: the
// iteration-invariant rate multiplies items by iterations and divides by the elapsed time, and the
// inversion gives its reciprocal. For example, 3 rounds of 1,050 items in 0.63 s give 5,000 per
// second, or 0.0002 s per item.
void setPerItem(benchmark::State& state, int items)
{
    state.SetItemsProcessed(state.iterations() * items);
    state.counters["per_item"] = benchmark::Counter(
        double(items), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ScanRegistersEveryItem(benchmark::State& state)
{
    Tree tree;
    tree.fillRecordings();
    for (auto _ : state) {
        state.PauseTiming();
        // Untimed, so each timed scan starts from an empty database and registers every item
        // again.
        tree.freshDatabase();
        state.ResumeTiming();
        MigrationService::migrate(audioFileDuration);
    }
    setPerItem(state, fileCount + folderCount);
}
BENCHMARK(BM_ScanRegistersEveryItem)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ScanOfARegisteredFolder(benchmark::State& state)
{
    Tree tree;
    tree.fillRecordings();
    tree.freshDatabase();
    // This first scan is not timed and registers everything; the loop then times scans of folders
    // that are already registered.
    MigrationService::migrate(audioFileDuration);
    for (auto _ : state)
        MigrationService::migrate(audioFileDuration);
    setPerItem(state, fileCount + folderCount);
}
BENCHMARK(BM_ScanOfARegisteredFolder)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CreateSessionsWithStatistics(benchmark::State& state)
{
    Tree tree;
    for (auto _ : state) {
        state.PauseTiming();
        tree.freshDatabase();
        // Called untimed, so whatever realm() does on its first call for the new location stays
        // out of the timed creates.
        DatabaseService::shared().realm();
        state.ResumeTiming();
        for (int i = 0; i < sessionCount; ++i) {
            Session session;
            session.id = newUniqueId<Session>();
            session.name = QStringLiteral("Session");
            session.setFilename(QStringLiteral("Session (%1).m4a").arg(i));
            session.duration = 60;
            session.fileSize = 480000;
            SessionData data;
            data.id = newUniqueId<SessionData>();
            data.percentInTune = i % 100;
            for (int note = 0; note < 12; ++note)
                data.noteHistory.push_back(NoteHistory { 60 + note, 1.5f, 0.3, 80, 1, 2, 3, 4 });
            session.data = std::move(data);
            DatabaseService::shared().create(session);
        }
    }
    setPerItem(state, sessionCount);
}
BENCHMARK(BM_CreateSessionsWithStatistics)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
