// Starts of the application over a library of a given size: N short recordings (links to
// one small m4a) in 50 folders, and Y years of daily practice records. Each start runs in a
// child process of its own over a private home, as the real program starts (launch, scene,
// window), with the sound device left closed:
//   first: no recording has a row yet, so the scan registers (and probes) every one;
//   later: the same library again, every row stored.
// Printed per start, in milliseconds from the start of the process: the window shown and
// painted; the Recorder tab's list complete (every item registered and the tab painted
// with its rows). Then, after 5 s at rest, the resident memory, the peak, and the main
// thread's processor time during 5 more seconds at rest on the Recorder tab. The summary
// gives min and median over the runs. Each run also times, in a child of its own, the
// search for recordings a crash left unfinished: opening every recording of the library
// (what every start did before the takes in progress were written down) against
// finishing only the takes written down (what a start does now).
//
// Usage: library_start_bench [--recordings N] [--years Y] [--runs R] [--root FOLDER]
// (defaults 1000, 1, 3; the library is made once per root and kept when --root is given).
// Aims at 10,000 recordings: a later start ≤ 1 s to the window and ≤ 2 s to the full list;
// a first start ≤ 1 s to the window; idle memory within 20 % of the empty library's
// (--recordings 0); the main thread at rest ≤ 1 % of a core.
#include "ApplicationStart.h"
#include "WavBytes.h"
#include "audio/AudioExporter.h"
#include "audio/FragmentedM4a.h"
#include "audio/RecordService.h"
#include "audio/TakeJournal.h"
#include "model/Database.h"
#include "model/DatabaseService.h"
#include "model/Paths.h"
#include "model/PracticeTracker.h"
#include "platform/gui/TableView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <SQLiteCpp/SQLiteCpp.h>
#include <algorithm>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <future>
#include <unistd.h>

namespace {

constexpr int folderCount = 50;
const auto processStart = std::chrono::steady_clock::now();

double sinceStart()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - processStart).count();
}

double threadSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// VmRSS or VmHWM of this process, in MB.
double memoryMegabytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(strlen(field)) + 1).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

void rest(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Options {
    int recordings = 1000;
    int years = 1;
    int runs = 3;
    QString root;
};

Options parse(const QStringList& arguments)
{
    Options options;
    for (int i = 1; i + 1 < arguments.size(); i += 2) {
        const QString& key = arguments[i];
        const QString& value = arguments[i + 1];
        if (key == "--recordings")
            options.recordings = value.toInt();
        else if (key == "--years")
            options.years = value.toInt();
        else if (key == "--runs")
            options.runs = std::max(1, value.toInt());
        else if (key == "--root")
            options.root = value;
    }
    return options;
}

// ---- The child: one start --------------------------------------------------------------

int expectedItems() { return qEnvironmentVariableIntValue("VELTORO_BENCH_ITEMS"); }
// The top of the library lists the folders; an empty library lists nothing.
int expectedRows() { return expectedItems() > 0 ? folderCount : 0; }

int listRows(MainWindow* window)
{
    QWidget* recorder = window->screen(2);
    int best = 0;
    for (TableView* table : recorder->findChildren<TableView*>()) {
        if (!table->isVisible() || !table->dataSource())
            continue;
        int rows = 0;
        for (int section = 0; section < table->dataSource()->numberOfSections(table); ++section)
            rows += table->dataSource()->numberOfRows(table, section);
        best = std::max(best, rows);
    }
    return best;
}

int measureStart(int argc, char** argv, const char* kind)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Veltoro");
    QApplication::setOrganizationName("Veltoro");
    setlocale(LC_NUMERIC, "C");

    const bench::StartedApplication started = bench::startApplication();
    MainWindow* window = started.window;
    if (!window)
        return 2;
    QCoreApplication::processEvents();
    window->grab();
    const double windowShown = sinceStart();

    window->tabs()->setCurrentIndex(2);
    const int items = expectedItems();
    Database& database = DatabaseService::shared().realm();
    QElapsedTimer limit;
    limit.start();
    double scanDone = -1;
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (scanDone < 0 && database.count<Session>() >= items)
            scanDone = sinceStart();
        if (scanDone >= 0 && listRows(window) >= expectedRows())
            break;
        if (limit.elapsed() > 600000) {
            std::fprintf(stderr, "the list never filled (%lld of %d rows)\n",
                static_cast<long long>(database.count<Session>()), items);
            return 3;
        }
        usleep(2000);
    }
    window->grab();
    const double listFull = sinceStart();

    rest(5000);
    const double idle = memoryMegabytes("VmRSS:");
    const double anonymous = memoryMegabytes("RssAnon:");
    const double peak = memoryMegabytes("VmHWM:");
    const double before = threadSeconds();
    QElapsedTimer wall;
    wall.start();
    rest(5000);
    const double busy = (threadSeconds() - before) / (wall.nsecsElapsed() / 1e9) * 100;
    std::printf("RESULT %s window %.0f list %.0f scan %.0f idle %.1f anonymous %.1f peak %.1f rest %.2f\n", kind,
        windowShown, listFull, scanDone, idle, anonymous, peak, busy);
    std::fflush(stdout);
    return 0;
}

int measureRecovery(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Veltoro");
    QApplication::setOrganizationName("Veltoro");
    setlocale(LC_NUMERIC, "C");
    QElapsedTimer clock;
    clock.start();
    FragmentedM4a::recoverIn(Paths::sessions());
    const double everyFile = double(clock.nsecsElapsed()) / 1e6;
    if (!TakeJournal::takes())
        TakeJournal::write({});
    clock.restart();
    RecordService::recoverInterruptedRecordings();
    const double written = double(clock.nsecsElapsed()) / 1e6;
    std::printf("RESULT recovery every %.2f written %.3f\n", everyFile, written);
    std::fflush(stdout);
    return 0;
}

// ---- The parent: the library and the runs ----------------------------------------------

QByteArray wavOfTone(double seconds)
{
    const int rate = 44100;
    std::vector<qint16> samples(size_t(seconds * rate));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = qint16(std::sin(2 * M_PI * 440.0 * double(i) / rate) * 8000);
    return bench::wavBytes(samples, rate);
}

bool makeRecording(const QString& m4a)
{
    const QString wav = m4a + ".wav";
    QFile file(wav);
    if (!file.open(QIODevice::WriteOnly) || file.write(wavOfTone(2.0)) < 0)
        return false;
    file.close();
    std::promise<bool> done;
    QVariantMap settings = AudioExporter::defaultOutputSettings();
    settings.insert(AudioExporter::channelCountKey, 1);
    AudioExporter::exportAudio(
        wav, m4a, settings, {}, [&](const QString&) { done.set_value(true); },
        [&](const AudioExporter::Error&) { done.set_value(false); });
    const bool ok = done.get_future().get();
    QFile::remove(wav);
    return ok;
}

void setHome(const QString& home)
{
    qputenv("HOME", home.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home + "/.config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home + "/.local/share").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home + "/.cache").toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", (home + "/runtime").toLocal8Bit());
    QDir().mkpath(home + "/runtime");
    QFile::setPermissions(home + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The recordings, the settings of an onboarded user and a database holding only the
// practice days; the database is kept aside so that each first start begins from it.
bool makeLibrary(const QString& home, const Options& options, int* items)
{
    const QString config = home + "/.config/Veltoro/Veltoro";
    QDir().mkpath(config);
    QFile defaults(config + "/defaults.json");
    if (!defaults.open(QIODevice::WriteOnly))
        return false;
    defaults.write(R"({"bHasBeenOnboarded": {"bool": true}})");
    defaults.close();

    const QString sessions = Paths::sessions();
    QDir().mkpath(sessions);
    const QString source = home + "/take.m4a";
    if (!QFile::exists(source) && !makeRecording(source))
        return false;
    *items = options.recordings > 0 ? folderCount : 0;
    for (int f = 0; f < *items; ++f)
        QDir().mkpath(sessions + QStringLiteral("/Week %1").arg(f + 1));
    for (int i = 0; i < options.recordings; ++i) {
        const QString target = sessions + QStringLiteral("/Week %1/Take %2.m4a").arg(i % folderCount + 1).arg(i + 1);
        if (!QFile::exists(target) && ::link(QFile::encodeName(source), QFile::encodeName(target)) != 0
            && !QFile::copy(source, target))
            return false;
    }
    *items += options.recordings;

    const QString snapshot = home + "/practice-days.db";
    if (QFile::exists(snapshot))
        return true;
    DatabaseService::shared().setOlderDatabaseKeyProvider([] { return QString(); });
    {
        Database& database = DatabaseService::shared().realm();
        const QDateTime now = QDateTime::currentDateTime();
        const int days = options.years * 365;
        database.write([&](DatabaseWrite& write) {
            for (int back = days - 1; back >= 0; --back)
                write.add(PracticeTracker::make(now.addDays(-back).addSecs(-3600), 300 + back * 37 % 3000, 1800));
        });
        database.connection().exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    return QFile::copy(DatabaseService::shared().databaseFile(), snapshot);
}

struct Figures {
    double window = 0, list = 0, scan = 0, idle = 0, anonymous = 0, peak = 0, rest = 0;
};

std::optional<Figures> runChild(const QString& kind, int items)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("VELTORO_BENCH_ITEMS", QString::number(items));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), { "--measure", kind });
    if (!child.waitForFinished(900000))
        return std::nullopt;
    const QString output = QString::fromLocal8Bit(child.readAllStandardOutput());
    const QRegularExpression result(
        "RESULT \\w+ window (\\S+) list (\\S+) scan (\\S+) idle (\\S+) anonymous (\\S+) peak (\\S+) rest (\\S+)");
    const QRegularExpressionMatch match = result.match(output);
    if (!match.hasMatch()) {
        std::fprintf(stderr, "%s start failed:\n%s\n", qPrintable(kind), qPrintable(output));
        return std::nullopt;
    }
    return Figures { match.captured(1).toDouble(), match.captured(2).toDouble(), match.captured(3).toDouble(),
        match.captured(4).toDouble(), match.captured(5).toDouble(), match.captured(6).toDouble(),
        match.captured(7).toDouble() };
}

// The search for interrupted recordings, by opening every recording and by the takes
// written down, in milliseconds.
std::optional<std::pair<double, double>> runRecoveryChild()
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), { "--measure", "recovery" });
    if (!child.waitForFinished(900000))
        return std::nullopt;
    const QRegularExpressionMatch match = QRegularExpression("RESULT recovery every (\\S+) written (\\S+)")
                                              .match(QString::fromLocal8Bit(child.readAllStandardOutput()));
    if (!match.hasMatch())
        return std::nullopt;
    return std::make_pair(match.captured(1).toDouble(), match.captured(2).toDouble());
}

void summarise(const char* kind, const std::vector<Figures>& runs)
{
    auto line = [&](const char* what, double Figures::*field, const char* unit) {
        std::vector<double> values;
        for (const Figures& figures : runs)
            values.push_back(figures.*field);
        std::sort(values.begin(), values.end());
        std::printf(
            "  %-6s %-22s min %8.1f  median %8.1f %s\n", kind, what, values.front(), values[values.size() / 2], unit);
    };
    line("window", &Figures::window, "ms");
    line("full list", &Figures::list, "ms");
    line("scan registered", &Figures::scan, "ms");
    line("idle memory", &Figures::idle, "MB");
    line("  of it anonymous", &Figures::anonymous, "MB");
    line("peak memory", &Figures::peak, "MB");
    line("main thread at rest", &Figures::rest, "% of a core");
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 2 && std::strcmp(argv[1], "--measure") == 0)
        return std::strcmp(argv[2], "recovery") == 0 ? measureRecovery(argc, argv) : measureStart(argc, argv, argv[2]);

    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const Options options = parse(arguments);
    QTemporaryDir temporary;
    const QString home = options.root.isEmpty() ? temporary.path() : options.root;
    QDir().mkpath(home);
    setHome(home);
    QApplication app(argc, argv);
    QApplication::setApplicationName("Veltoro");
    QApplication::setOrganizationName("Veltoro");
    int items = 0;
    if (!makeLibrary(home, options, &items)) {
        std::fprintf(stderr, "cannot make the library under %s\n", qPrintable(home));
        return 1;
    }
    const QString database = DatabaseService::shared().databaseFile();
    std::printf("library: %d recordings in %d folders, %d years of practice days (%s)\n", options.recordings,
        options.recordings > 0 ? folderCount : 0, options.years, qPrintable(home));
    std::vector<Figures> first, later;
    std::vector<double> everyFile, written;
    for (int run = 0; run < options.runs; ++run) {
        for (const char* suffix : { "", "-wal", "-shm" })
            QFile::remove(database + suffix);
        QFile::copy(home + "/practice-days.db", database);
        const auto cold = runChild("first", items);
        const auto warm = cold ? runChild("later", items) : std::nullopt;
        if (!cold || !warm)
            return 1;
        std::printf("run %d: first window %.0f list %.0f | later window %.0f list %.0f ms\n", run + 1, cold->window,
            cold->list, warm->window, warm->list);
        std::fflush(stdout);
        first.push_back(*cold);
        later.push_back(*warm);
        const auto recovery = runRecoveryChild();
        if (!recovery)
            return 1;
        std::printf("run %d: interrupted recordings sought in every file %.1f ms, in the takes written down %.3f ms\n",
            run + 1, recovery->first, recovery->second);
        everyFile.push_back(recovery->first);
        written.push_back(recovery->second);
    }
    summarise("first", first);
    summarise("later", later);
    auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    std::printf("  interrupted recordings: every file opened, median %8.1f ms; takes written down, median %8.3f ms\n",
        median(everyFile), median(written));
    return 0;
}
