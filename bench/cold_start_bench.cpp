// A start of the application with 1,000 sessions stored: the launch sequence (scan, patch,
// settings, theme, practice tracker, prompts), the scene's window and its first paint,
// printed in milliseconds (aim: under 1.5 s on two cores). A launch happens once per
// process, so the benchmark runs one iteration; the sessions are written by a child
// process first, so the timed start opens the database for the first time.
#include "app/AppLifecycleService.h"
#include "app/MainWindow.h"
#include "app/SceneDelegate.h"
#include "app/VeltoroAppDelegate.h"
#include "model/DatabaseService.h"
#include "model/Paths.h"
#include "model/Settings.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstring>

namespace {

constexpr int sessionCount = 1000;

void storeSessions()
{
    QDir().mkpath(Paths::sessions());
    const QDateTime start(QDate(2024, 1, 1), QTime(9, 0));
    DatabaseService::shared().realm().write([&](DatabaseWrite& write) {
        for (int i = 0; i < sessionCount; ++i) {
            Session session;
            session.id = QStringLiteral("session-%1").arg(i);
            session.name = QStringLiteral("Session");
            session.setFilename(QStringLiteral("Session (%1).m4a").arg(i));
            session.date = start.addSecs(qint64(i) * 3600);
            session.duration = 60 + i % 300;
            session.fileSize = 480000 + i;
            write.add(session);
        }
    });
}

void BM_ColdStartToFirstPaint(benchmark::State& state)
{
    // The microphone step would open the sound device after the first paint; not timed.
    AppLifecycleService::Services services;
    services.setupAudioController = [](bool) {};
    services.startAudio = [] {};
    AppLifecycleService::setServicesForTesting(services);
    for (auto _ : state) {
        VeltoroAppDelegate::launch();
        WindowScene scene;
        SceneDelegate delegate(Settings::shared());
        delegate.sceneWillConnect(scene);
        benchmark::DoNotOptimize(delegate.window()->grab());
        state.PauseTiming();
        delegate.window()->hide();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ColdStartToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QTemporaryDir home;
    if (argc > 1 && std::strcmp(argv[1], "--store-sessions") == 0) {
        QApplication app(argc, argv);
        QApplication::setApplicationName("Veltoro");
        QApplication::setOrganizationName("Veltoro");
        storeSessions();
        return 0;
    }
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home.path() + "/.cache").toLocal8Bit());
    QApplication app(argc, argv);
    QApplication::setApplicationName("Veltoro");
    QApplication::setOrganizationName("Veltoro");
    // The child inherits the home folder and leaves the stored sessions there.
    if (QProcess::execute(QCoreApplication::applicationFilePath(), { "--store-sessions" }) != 0)
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
