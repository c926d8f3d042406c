// The first paint of the Recorder tab with 10,000 sessions in the library (100 at the top,
// the rest in 100 folders there): from selecting the tab to its first full paint, with the
// list's reload in between. Times are printed in milliseconds (aim: 200 ms).
#include "app/MainWindow.h"
#include "model/DatabaseService.h"
#include "model/Paths.h"
#include "platform/gui/ThemeManager.h"

#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int folderCount = 100;
constexpr int sessionCount = 10000;

// Owns the temporary directory for as long as it lives. The constructor points the paths and the
// database service at that directory, then writes all folders and sessions in one write.
struct Library {
    QTemporaryDir root;

    Library()
    {
        const QString documents = root.filePath("documents");
        const QString support = root.filePath("support");
        QDir().mkpath(documents);
        QDir().mkpath(support);
        Paths::setRootsForTesting(documents, support);
        DatabaseService::shared().setLocations(DatabaseService::Locations { support, documents });
        DatabaseService::shared().setOlderDatabaseKeyProvider([] { return QString(); });
        DatabaseService::shared().setFileMover({});
        QDir().mkpath(Paths::sessions());
        const QDateTime start(QDate(2023, 1, 1), QTime(9, 0));
        DatabaseService::shared().realm().write([&](DatabaseWrite& write) {
            for (int f = 0; f < folderCount; ++f) {
                Session folder;
                folder.id = QStringLiteral("folder-%1").arg(f);
                folder.name = QStringLiteral("Folder");
                // The folder's filename "Week f" is the same string that sessions use as their
                // path below.
                folder.setFilename(QStringLiteral("Week %1").arg(f));
                folder.isDirectory = true;
                folder.date = start.addDays(f);
                write.add(folder);
            }
            // Session i stays at the top when i is a multiple of 100, which gives 100 sessions.
            // Otherwise it goes into "Week i % 100", so Week 1 to Week 99 get 100 sessions each
            // and Week 0 gets none.
            for (int i = 0; i < sessionCount; ++i) {
                Session session;
                session.id = QStringLiteral("session-%1").arg(i);
                session.name = QStringLiteral("Session");
                // i % 3 nonzero gives m4a, so sessions 0, 3, 6 and so on are wav: about a third of
                // them.
                session.setFilename(QStringLiteral("Session (%1).%2").arg(i).arg(i % 3 ? "m4a" : "wav"));
                // One in a hundred at the top, the rest spread over the folders.
                session.path = i % 100 == 0 ? QString() : QStringLiteral("Week %1").arg(i % folderCount);
                session.date = start.addSecs(qint64(i) * 3000);
                session.duration = 60 + i % 300;
                session.fileSize = 480000 + i;
                // Three sessions in four carry data; those with i % 4 == 0 have none.
                if (i % 4 != 0) {
                    SessionData data;
                    data.id = QStringLiteral("data-%1").arg(i);
                    data.percentInTune = i % 100;
                    session.data = std::move(data);
                }
                write.add(session);
            }
        });
    }
};

void BM_RecorderTabFirstPaint(benchmark::State& state)
{
    // Built on the first call and never destroyed. The 10,000 sessions are written once, before
    // the timed loop, and stay for every iteration.
    static Library* library = new Library;
    (void)library;
    ThemeManager::shared().loadTheme("OriginalLight");
    for (auto _ : state) {
        // Making, showing and settling the window is paused, so only the tab switch and its first
        // paint are counted.
        state.PauseTiming();
        auto window = std::make_unique<MainWindow>();
        window->show();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        window->tabs()->setCurrentIndex(2);
        // grab forces the full paint; DoNotOptimize keeps the resulting pixmap from being
        // discarded.
        benchmark::DoNotOptimize(window->grab());
        // Tearing the window down, and the events that follow, are left out of the timing.
        state.PauseTiming();
        window.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
// A fixed ten iterations, reported in milliseconds.
BENCHMARK(BM_RecorderTabFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(10);

}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Runs after QApplication has seen the arguments, and takes the benchmark's own flags out of
    // argc and argv.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
