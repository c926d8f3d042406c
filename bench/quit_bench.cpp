// How long the application takes to quit on SIGTERM, timed as its parent sees it: from the
// signal to the end of the process (the window, the sound stream, the database and every
// thread gone), with the sound stream running and nothing recording. Each run starts the
// real program in a child process over a private home, waits until its audio runs (or it
// says it has no device), lets it rest, then signals it. Printed per run: the whole quit,
// the orderly part (the signal to the last line the program logs) and the rest (what the
// process and the kernel tear down after it); then min and median. Aim: the whole quit
// under 1 s.
//
// Timed by the parent on purpose: a process that is not our child is reaped by whoever
// adopted it, and polling for it to be gone then adds that adopter's delay (up to 1.4 s
// measured on a build machine whose init reaps late) to the quit.
//
// Usage: quit_bench [--runs R] [--rest-ms MS] [--stored-jack]. The sound goes to the JACK
// server named by JACK_DEFAULT_SERVER when that is set, or with --stored-jack (the stored
// choice is its "system" ports); else to the sound server PULSE_SERVER names, and without one
// to ALSA's null device. A JACK that does not answer is the caller's to arrange: a server
// stopped with SIGSTOP, or a locked store (in a /dev/shm of its own: `unshare --mount`).
// The window is off screen unless DISPLAY is set and VELTORO_BENCH_ON_SCREEN=1.
//
// quit_bench --jack-start [--runs R] [--window-ms MS]: the quits that meet a JACK start, beside
// two busy loops. With "system" stored, a JACK server of the benchmark's own is live, then
// stopped (SIGSTOP), then its store is locked (as a JACK program killed in its open leaves it;
// needs a /dev/shm of the benchmark's own, so run it under tests/support/with-own-shm.sh, and
// strace and jack_lsp); each way R quits are signalled at a random moment within MS (default
// 2000) of the first "start audio" line, while the JACK device looks, opens, wires or is
// waited for. Printed per run: launch to the signal, the quit, and the last log line to the end
// of the process; then the worst quit of each way and of all. Aim: every quit under 2 s.
// For a machine as loaded as a busy CI runner, pin it to two cores, so that the busy loops
// share them with the application: `taskset -c 0,1 tests/support/with-own-shm.sh
// build/bench/quit_bench --jack-start`.
#include "support/BusyProcessors.h"
#include "support/JackStore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <vector>

namespace {

struct Quit {
    double wholeMs = 0;
    double orderlyMs = 0;
};

// Milliseconds since midnight of a "hh:mm:ss.zzz" stamp at the start of a log line.
double stampMs(const QString& line)
{
    static const QRegularExpression stamp(QStringLiteral("^(\\d\\d):(\\d\\d):(\\d\\d)\\.(\\d\\d\\d) "));
    const QRegularExpressionMatch match = stamp.match(line);
    if (!match.hasMatch())
        return -1;
    return ((match.captured(1).toInt() * 60 + match.captured(2).toInt()) * 60 + match.captured(3).toInt()) * 1000.0
        + match.captured(4).toInt();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(path.section('/', 0, -2));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A private home with onboarding done (and "system" stored for JACK), and the environment
// that keeps the application to it.
std::optional<QProcessEnvironment> prepareHome(const QTemporaryDir& home, bool storedJack)
{
    const bool onJack = storedJack || !qEnvironmentVariableIsEmpty("JACK_DEFAULT_SERVER");
    QByteArray settings = R"({"bHasBeenOnboarded":{"bool":true})";
    if (onJack)
        settings += R"(,"audioInputDevice":{"string":"system"},"audioOutputDevice":{"string":"system"})";
    settings += "}";
    if (!writeFile(home.filePath(".config/Veltoro/Veltoro/defaults.json"), settings)
        || !writeFile(home.filePath("asound.conf"), "pcm.!default { type null }\nctl.!default { type hw card 0 }\n"))
        return std::nullopt;
    QDir().mkpath(home.filePath("runtime"));
    QFile::setPermissions(home.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    environment.insert("XDG_CONFIG_HOME", home.filePath(".config"));
    environment.insert("XDG_DATA_HOME", home.filePath(".local/share"));
    environment.insert("XDG_CACHE_HOME", home.filePath(".cache"));
    environment.insert("XDG_RUNTIME_DIR", home.filePath("runtime"));
    environment.insert("ALSA_CONFIG_PATH", "/usr/share/alsa/alsa.conf:" + home.filePath("asound.conf"));
    environment.insert("JACK_NO_AUDIO_RESERVATION", "1");
    if (qEnvironmentVariable("VELTORO_BENCH_ON_SCREEN") != QLatin1String("1") || qEnvironmentVariableIsEmpty("DISPLAY"))
        environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("QT_LOGGING_RULES", "veltoro.*=true");
    environment.insert("QT_MESSAGE_PATTERN", "%{time hh:mm:ss.zzz} %{category}: %{message}");
    return environment;
}

double msSinceMidnight(const QDateTime& at) { return at.time().msecsSinceStartOfDay(); }

std::optional<Quit> quitOnce(int restMs, bool storedJack)
{
    QTemporaryDir home;
    const std::optional<QProcessEnvironment> environment = prepareHome(home, storedJack);
    if (!environment)
        return std::nullopt;

    QProcess application;
    application.setProcessEnvironment(*environment);
    application.setWorkingDirectory(home.path());
    application.setProcessChannelMode(QProcess::MergedChannels);
    application.start(QStringLiteral(VELTORO_EXECUTABLE), {});
    if (!application.waitForStarted(10000))
        return std::nullopt;
    QString log;
    QElapsedTimer waited;
    waited.start();
    while (!log.contains("audio runs at") && !log.contains("no audio output device") && waited.elapsed() < 60000) {
        application.waitForReadyRead(100);
        log += QString::fromLocal8Bit(application.readAll());
    }
    if (waited.hasExpired(60000)) {
        std::fprintf(stderr, "the application's audio did not start:\n%s\n", qPrintable(log));
        application.kill();
        application.waitForFinished();
        return std::nullopt;
    }
    QThread::msleep(static_cast<unsigned long>(restMs));
    log += QString::fromLocal8Bit(application.readAll());
    const qsizetype before = log.size();

    // An application that already ended has id 0, and kill(0) would signal our whole group.
    const qint64 id = application.processId();
    if (application.state() != QProcess::Running || id <= 0) {
        std::fprintf(stderr, "the application ended before the quit:\n%s\n", qPrintable(log));
        return std::nullopt;
    }
    QElapsedTimer quitting;
    ::kill(static_cast<pid_t>(id), SIGTERM);
    quitting.start();
    application.waitForFinished(30000);
    const double wholeMs = double(quitting.nsecsElapsed()) / 1e6;
    log += QString::fromLocal8Bit(application.readAll());

    const QStringList lines = log.mid(before).split('\n', Qt::SkipEmptyParts);
    double signalled = -1;
    double last = -1;
    for (const QString& line : lines) {
        const double at = stampMs(line);
        if (at < 0)
            continue;
        if (signalled < 0 && line.contains("received: quitting"))
            signalled = at;
        last = at;
    }
    if (application.exitStatus() != QProcess::NormalExit || application.exitCode() != 0) {
        std::fprintf(stderr, "the application did not quit cleanly:\n%s\n", qPrintable(log.mid(before)));
        return std::nullopt;
    }
    return Quit { wholeMs, signalled >= 0 ? last - signalled : -1 };
}

// A JACK server of the benchmark's own (the dummy driver, at the real pace), under a name of its
// own so that no other program's server is touched.
class OwnJackServer {
public:
    explicit OwnJackServer(const QString& name)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("JACK_NO_AUDIO_RESERVATION", "1");
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start("jackd", { "-n", name, "-d", "dummy", "-r", "44100", "-p", "256" });
        if (!process_.waitForStarted(30000))
            return;
        QProcess wait;
        wait.setProcessEnvironment(environment);
        wait.start("jack_wait", { "-s", name, "-w", "-t", "60" });
        up_ = wait.waitForFinished(65000) && wait.exitCode() == 0 && process_.state() == QProcess::Running;
    }
    ~OwnJackServer()
    {
        resume();
        process_.terminate();
        // A server left with clients killed in their open may not end on SIGTERM.
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    bool isUp() const { return up_; }
    void suspend() { signal(SIGSTOP); }
    void resume() { signal(SIGCONT); }

private:
    void signal(int number)
    {
        const qint64 id = process_.processId();
        if (process_.state() == QProcess::Running && id > 0)
            ::kill(static_cast<pid_t>(id), number);
    }

    QProcess process_;
    bool up_ = false;
};

struct StartQuit {
    double launchedMs = 0; // the launch to the signal
    double quitMs = 0; // the signal to the end of the process
    double tailMs = 0; // the last log line to the end of the process
    QString lastLine;
};

// One start of the application with "system" stored and JACK_DEFAULT_SERVER naming `server`,
// quit with SIGTERM `delayMs` after its first "start audio" line.
std::optional<StartQuit> quitDuringStart(const QString& server, int delayMs)
{
    QTemporaryDir home;
    std::optional<QProcessEnvironment> environment = prepareHome(home, true);
    if (!environment)
        return std::nullopt;
    environment->insert("JACK_DEFAULT_SERVER", server);
    QProcess application;
    application.setProcessEnvironment(*environment);
    application.setWorkingDirectory(home.path());
    application.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer launched;
    launched.start();
    application.start(QStringLiteral(VELTORO_EXECUTABLE), {});
    if (!application.waitForStarted(10000))
        return std::nullopt;
    QString log;
    while (!log.contains("veltoro.audio: start audio") && !launched.hasExpired(60000)
        && application.state() == QProcess::Running) {
        application.waitForReadyRead(20);
        log += QString::fromLocal8Bit(application.readAll());
    }
    // Read on meanwhile, so that the application never waits on a full pipe.
    QElapsedTimer sinceStart;
    sinceStart.start();
    while (!sinceStart.hasExpired(delayMs) && application.state() == QProcess::Running) {
        application.waitForReadyRead(std::max<int>(1, delayMs - int(sinceStart.elapsed())));
        log += QString::fromLocal8Bit(application.readAll());
    }
    const qint64 id = application.processId();
    if (!log.contains("veltoro.audio: start audio") || application.state() != QProcess::Running || id <= 0) {
        std::fprintf(
            stderr, "the application did not start its audio, or ended before the quit:\n%s\n", qPrintable(log));
        return std::nullopt;
    }
    StartQuit quit;
    quit.launchedMs = double(launched.nsecsElapsed()) / 1e6;
    QElapsedTimer quitting;
    ::kill(static_cast<pid_t>(id), SIGTERM);
    quitting.start();
    application.waitForFinished(30000);
    quit.quitMs = double(quitting.nsecsElapsed()) / 1e6;
    const double endedAt = msSinceMidnight(QDateTime::currentDateTime());
    log += QString::fromLocal8Bit(application.readAll());
    if (application.state() != QProcess::NotRunning) {
        std::fprintf(stderr, "the application did not end within 30 s of the signal:\n%s\n", qPrintable(log));
        application.kill();
        application.waitForFinished(5000);
        return std::nullopt;
    }
    for (const QString& line : log.split('\n', Qt::SkipEmptyParts)) {
        if (const double at = stampMs(line); at >= 0) {
            quit.tailMs = endedAt - at;
            quit.lastLine = line;
        }
    }
    if (application.exitStatus() != QProcess::NormalExit || application.exitCode() != 0) {
        std::fprintf(stderr, "the application did not quit cleanly:\n%s\n", qPrintable(log));
        return std::nullopt;
    }
    return quit;
}

// The quits that meet a JACK start: a live server, a stopped one, a locked store, beside two
// busy loops. The worst quit of all, or nothing when a run could not be made.
int benchJackStarts(int runs, int windowMs)
{
    const QString name = QStringLiteral("veltoro-quit-bench-%1").arg(QCoreApplication::applicationPid());
    OwnJackServer server(name);
    if (!server.isUp()) {
        std::fprintf(stderr, "no JACK server could be started (Debian's jackd2)\n");
        return 1;
    }
    const BusyProcessors load;
    std::mt19937 random(std::random_device {}());
    std::uniform_int_distribution<int> delays(0, std::max(0, windowMs));
    enum class Way { live, stopped, locked };
    double worstOfAll = 0;
    for (const Way way : { Way::live, Way::stopped, Way::locked }) {
        const char* title = way == Way::live ? "a live server"
            : way == Way::stopped            ? "a stopped server"
                                             : "a locked store";
        if (way == Way::stopped)
            server.suspend();
        if (way == Way::locked) {
            server.resume();
            QString why;
            if (!JackStore::jam(&why)) {
                std::printf("%s: skipped, the store cannot be locked here: %s\n", title, qPrintable(why));
                continue;
            }
        }
        double worst = 0;
        for (int run = 0; run < runs; ++run) {
            const int delayMs = delays(random);
            const std::optional<StartQuit> quit = quitDuringStart(name, delayMs);
            if (!quit)
                return 1;
            worst = std::max(worst, quit->quitMs);
            std::printf("%s, run %d: signal %d ms after the start (%.0f ms after the launch), quit %.0f ms, last log "
                        "line to the end %.0f ms (%s)\n",
                title, run + 1, delayMs, quit->launchedMs, quit->quitMs, quit->tailMs,
                qPrintable(quit->lastLine.section(' ', 1).left(80)));
            std::fflush(stdout);
        }
        std::printf("%s: worst quit %.0f ms\n", title, worst);
        worstOfAll = std::max(worstOfAll, worst);
        if (way == Way::stopped)
            server.resume();
    }
    if (JackStore::isTheTestsOwn())
        JackStore::remove();
    std::printf("quit meeting a JACK start: worst %.0f ms (aim: under 2000 ms)\n", worstOfAll);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int runs = 5;
    int restMs = 3000;
    bool storedJack = false;
    bool jackStart = false;
    int windowMs = 2000;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--stored-jack") == 0)
            storedJack = true;
        else if (std::strcmp(argv[i], "--jack-start") == 0)
            jackStart = true;
        else if (i + 1 < argc && std::strcmp(argv[i], "--window-ms") == 0)
            windowMs = std::max(0, std::atoi(argv[++i]));
        else if (i + 1 < argc && std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (i + 1 < argc && std::strcmp(argv[i], "--rest-ms") == 0)
            restMs = std::max(0, std::atoi(argv[++i]));
    }
    if (jackStart)
        return benchJackStarts(runs, windowMs);
    std::vector<double> wholes;
    for (int run = 0; run < runs; ++run) {
        const std::optional<Quit> quit = quitOnce(restMs, storedJack);
        if (!quit)
            return 1;
        wholes.push_back(quit->wholeMs);
        std::printf("run %d: quit %.0f ms (orderly %.0f ms, then %.0f ms to the end of the process)\n", run + 1,
            quit->wholeMs, quit->orderlyMs, quit->wholeMs - quit->orderlyMs);
        std::fflush(stdout);
    }
    std::sort(wholes.begin(), wholes.end());
    std::printf("quit: min %.0f ms, median %.0f ms, max %.0f ms (aim: under 1000 ms)\n", wholes.front(),
        wholes[wholes.size() / 2], wholes.back());
    return 0;
}
