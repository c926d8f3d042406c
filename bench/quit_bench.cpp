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
#include <QCoreApplication>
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

std::optional<Quit> quitOnce(int restMs, bool storedJack)
{
    QTemporaryDir home;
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

    QProcess application;
    application.setProcessEnvironment(environment);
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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int runs = 5;
    int restMs = 3000;
    bool storedJack = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--stored-jack") == 0)
            storedJack = true;
        else if (i + 1 < argc && std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (i + 1 < argc && std::strcmp(argv[i], "--rest-ms") == 0)
            restMs = std::max(0, std::atoi(argv[++i]));
    }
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
