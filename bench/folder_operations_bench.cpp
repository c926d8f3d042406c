// Renaming, moving and deleting a folder with 1,000 descendants two levels deep
// (10 sub-folders of 99 recordings each), on disk and in the database. Times are
// printed in milliseconds (aims: 300 ms for the rename and the move, 1 s for the delete).
#include "model/DatabaseService.h"
#include "model/Paths.h"
#include "sessions/SessionOperations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Ten sub-folders of 99 takes make 990 recordings plus 10 folders, the 1,000 descendants.
constexpr int subfolderCount = 10;
constexpr int recordingsPerSubfolder = 99;

struct Library {
    QTemporaryDir root;
    // Built on the database opened below, after the locations are set.
    std::unique_ptr<SessionStore> store;

    Library()
    {
        const QString documents = root.filePath("documents");
        const QString support = root.filePath("support");
        QDir().mkpath(documents);
        QDir().mkpath(support);
        // Paths and the database both point into the temporary folder, so the user's library is
        // never touched.
        Paths::setRootsForTesting(documents, support);
        DatabaseService::shared().setLocations({ { support, documents } });
        DatabaseService::shared().setOlderDatabaseKeyProvider([] { return QString(); });
        store = std::make_unique<SessionStore>(DatabaseService::shared().realm());
        // The move benchmark's destination, on disk here and as a top-level row below.
        QDir().mkpath(Paths::sessions() + "/Target");
        Session target = folder("target", "Target", {});
        store->add(target);
    }

    // A directory row; path is the parent's path relative to the sessions folder, empty at the top
    // level.
    static Session folder(const QString& id, const QString& name, const QString& path)
    {
        Session row;
        row.id = id;
        row.name = QStringLiteral("Folder");
        row.setFilename(name);
        row.isDirectory = true;
        row.path = path;
        return row;
    }

    // "Etudes" with its tree, on disk and stored; returns its live row.
    SessionRef makeTree()
    {
        // All 1,001 rows are added in a single write.
        store->write([](DatabaseWrite& write) {
            write.add(folder(QStringLiteral("etudes"), QStringLiteral("Etudes"), {}));
            for (int f = 0; f < subfolderCount; ++f) {
                const QString name = QStringLiteral("Week %1").arg(f);
                // mkpath also makes "Etudes" itself the first time round.
                QDir().mkpath(Paths::sessions() + "/Etudes/" + name);
                write.add(folder(QStringLiteral("week-%1").arg(f), name, QStringLiteral("Etudes")));
                for (int r = 0; r < recordingsPerSubfolder; ++r) {
                    Session take;
                    take.id = QStringLiteral("take-%1-%2").arg(f).arg(r);
                    take.name = QStringLiteral("Session");
                    take.setFilename(QStringLiteral("Take %1.m4a").arg(r));
                    // For example "Etudes/Week 3"; filePath() below uses it to place the five-byte
                    // file inside that week's folder.
                    take.path = QStringLiteral("Etudes/") + name;
                    QFile file(take.filePath());
                    if (file.open(QIODevice::WriteOnly))
                        file.write("audio");
                    write.add(take);
                }
            }
        });
        // Looked up by id after the write, so the benchmark holds the stored row.
        return store->session(QStringLiteral("etudes"));
    }
};

Library& library()
{
    // Made on first use and never destroyed, so all three benchmarks share one temporary tree and
    // one database.
    static Library* shared = new Library;
    return *shared;
}

void BM_RenameFolder(benchmark::State& state)
{
    Library& lib = library();
    const SessionRef etudes = lib.makeTree();
    SessionOperations operations(*lib.store);
    // Alternates the name: round one renames to "Studies", round two back to "Etudes", so no round
    // renames to the name the folder already has.
    bool there = false;
    for (auto _ : state) {
        if (!operations.rename(etudes, there ? QStringLiteral("Etudes") : QStringLiteral("Studies")).ok())
            state.SkipWithError("rename failed");
        there = !there;
    }
    // Removes the tree so the next benchmark's makeTree can add the same ids and folders again.
    operations.deleteSession(etudes);
}
BENCHMARK(BM_RenameFolder)->Unit(benchmark::kMillisecond);

void BM_MoveFolder(benchmark::State& state)
{
    Library& lib = library();
    const SessionRef etudes = lib.makeTree();
    const SessionRef target = lib.store->session(QStringLiteral("target"));
    // A default Session, the other destination; the move alternates between it and Target.
    Session top;
    SessionOperations operations(*lib.store);
    // Alternates the destination as the rename does its name, so each round moves the folder.
    bool inside = false;
    for (auto _ : state) {
        if (!operations.move(etudes, inside ? top : *target).ok())
            state.SkipWithError("move failed");
        inside = !inside;
    }
    operations.deleteSession(etudes);
}
BENCHMARK(BM_MoveFolder)->Unit(benchmark::kMillisecond);

void BM_DeleteFolder(benchmark::State& state)
{
    Library& lib = library();
    SessionOperations operations(*lib.store);
    for (auto _ : state) {
        // Each delete consumes the tree, so a new one is built untimed every round.
        state.PauseTiming();
        const SessionRef etudes = lib.makeTree();
        state.ResumeTiming();
        if (!operations.deleteSession(etudes).ok())
            state.SkipWithError("delete failed");
    }
}
// Five rounds, each building and deleting 1,001 rows and their files.
BENCHMARK(BM_DeleteFolder)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    // Made before the benchmarks run, as the Qt classes they use need an application object.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
