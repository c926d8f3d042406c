// The main thread's processor time while each screen is left alone: the application
// started as the real program starts (sound device closed) over a small library with an
// empty folder, a recording without a score and one with a score, then each screen shown
// in turn, 3 s to settle (the about card comes in on Settings over 2.25 s) and 4 s
// measured. Printed in per cent of one core, with the times a second the main thread
// woke (its voluntary context switches), which a busy machine does not change.
// Aim: at most 1 % for every screen; at rest the main thread wakes for the practice
// tick (once a second) and for what the screen shows changing, nothing else.
#include "ApplicationStart.h"
#include "WavBytes.h"
#include "model/Database.h"
#include "model/DatabaseService.h"
#include "model/Paths.h"
#include "model/SessionStore.h"
#include "platform/gui/NavigationController.h"
#include "practice/PracticeTrackerViewController.h"
#include "sessions/SessionsViewController.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <clocale>
#include <cstdio>
#include <ctime>
#include <functional>
#include <sys/resource.h>

namespace {

double threadSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

long threadWakeUps()
{
    rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

void rest(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

struct AtRest {
    double percent = 0;
    double wakeUpsPerSecond = 0;
};

AtRest busyAtRest()
{
    rest(3000);
    const double before = threadSeconds();
    const long wakeUpsBefore = threadWakeUps();
    QElapsedTimer wall;
    wall.start();
    rest(4000);
    const double seconds = wall.nsecsElapsed() / 1e9;
    return { (threadSeconds() - before) / seconds * 100, double(threadWakeUps() - wakeUpsBefore) / seconds };
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A second of silence as a 16-bit mono WAV.
QByteArray silence() { return bench::wavBytes(std::vector<qint16>(44100, 0), 44100); }

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home.path() + "/.cache").toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", (home.path() + "/runtime").toLocal8Bit());
    QDir().mkpath(home.path() + "/runtime");
    QFile::setPermissions(home.path() + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir().mkpath(home.path() + "/.config/Veltoro/Veltoro");
    writeFile(home.path() + "/.config/Veltoro/Veltoro/defaults.json", R"({"bHasBeenOnboarded": {"bool": true}})");

    QApplication app(argc, argv);
    QApplication::setApplicationName("Veltoro");
    QApplication::setOrganizationName("Veltoro");
    setlocale(LC_NUMERIC, "C");

    const QString sessions = Paths::sessions();
    QDir().mkpath(sessions + "/Empty folder");
    writeFile(sessions + "/No score.wav", silence());
    writeFile(sessions + "/Scored.wav", silence());
    DatabaseService::shared().setOlderDatabaseKeyProvider([] { return QString(); });
    {
        Session scored;
        scored.id = QStringLiteral("scored");
        scored.name = QStringLiteral("Session");
        scored.setFilename(QStringLiteral("Scored.wav"));
        scored.duration = 1;
        SessionData data;
        data.id = QStringLiteral("scored-data");
        data.percentInTune = 72;
        data.hasAnimated = true;
        for (int note = 60; note < 64; ++note)
            data.noteHistory.push_back(NoteHistory { note, 3.5f, 0.4, 70, 1, 2, 3, 4 });
        scored.data = data;
        DatabaseService::shared().create(scored);
    }

    const bench::StartedApplication started = bench::startApplication();
    MainWindow* window = started.window;
    if (!window)
        return 1;
    window->resize(420, 860);

    auto report = [](const char* screen, const AtRest& atRest) {
        std::printf(
            "%-28s %5.2f %% of a core, %5.1f wake-ups a second\n", screen, atRest.percent, atRest.wakeUpsPerSecond);
        std::fflush(stdout);
    };
    window->tabs()->setCurrentIndex(0);
    report("tuner", busyAtRest());
    window->tabs()->setCurrentIndex(1);
    report("metronome", busyAtRest());
    window->tabs()->setCurrentIndex(2);
    report("recorder list", busyAtRest());

    auto* list = window->screen(2)->findChild<SessionsViewController*>();
    SessionStore& store = SessionStore::shared();
    auto one = [&](const QString& name) {
        const std::vector<SessionRef> found = store.sessions(DatabaseQuery().where("filename", name));
        return found.empty() ? nullptr : found.front();
    };
    if (!list || !one("Empty folder") || !one("No score.wav") || !one("Scored.wav")) {
        std::fprintf(stderr, "the library is not as expected\n");
        return 1;
    }
    // As a click on its row does.
    const auto folderRow = list->contents().indexPath(one("Empty folder").get());
    if (!folderRow)
        return 1;
    list->didSelectRow(list->tableView(), TableIndexPath { folderRow->section, folderRow->row });
    report("empty folder", busyAtRest());
    NavigationController::of(list)->popViewController(false);
    rest(500);

    auto sessionScreen = [&](const char* title, const QString& name) {
        list->openSession(one(name));
        report(title, busyAtRest());
        for (ViewController* top = list; top;) {
            ViewController* shown = top->presentedViewController();
            if (!shown)
                break;
            if (!shown->presentedViewController()) {
                top->dismiss(false);
                break;
            }
            top = shown;
        }
        rest(500);
    };
    sessionScreen("session without a score", "No score.wav");
    sessionScreen("session with a score", "Scored.wav");

    window->tabs()->setCurrentIndex(3);
    report("settings", busyAtRest());
    auto* navigation = window->screen(3)->findChild<NavigationController*>();
    if (!navigation && !(navigation = qobject_cast<NavigationController*>(window->screen(3))))
        return 1;
    PracticeTrackerViewController::push(navigation, false);
    report("practice", busyAtRest());
    return 0;
}
