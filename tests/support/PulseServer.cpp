#include "support/PulseServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>
#include <csignal>
#include <cstring>
#include <sys/prctl.h>

namespace {

// A unix socket's path must be short: the folder is made under /tmp, not the build folder.
QString pulseFolderTemplate() { return QDir::tempPath() + QStringLiteral("/veltoro-pulse-XXXXXX"); }

const char* const serverScript = "load-module module-native-protocol-unix auth-anonymous=1\n"
                                 "load-module module-null-sink sink_name=spk\n"
                                 "load-module module-null-sink sink_name=micsink\n"
                                 "load-module module-remap-source source_name=mic master=micsink.monitor\n"
                                 "set-default-sink spk\n"
                                 "set-default-source mic\n";

const QStringList rawFloatMono { "--format=float32le", "--rate=44100", "--channels=1", "--raw" };

} // namespace

bool PulseServer::available()
{
    for (const char* program : { "pulseaudio", "pacat", "parec", "pactl" }) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
            return false;
    }
    return true;
}

const char* PulseServer::alsaConfiguration() { return "pcm.!default { type pulse }\nctl.!default { type pulse }\n"; }

PulseServer::PulseServer()
    : folder_(pulseFolderTemplate())
{
    const QDir folder(folder_.path());
    for (const char* sub : { "home", "runtime", "config" })
        folder.mkpath(QString::fromLatin1(sub));
    QFile::setPermissions(folder.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile script(folder.filePath("server.pa"));
    QFile client(folder.filePath("client.conf"));
    if (!script.open(QIODevice::WriteOnly) || !client.open(QIODevice::WriteOnly))
        return;
    script.write(serverScript);
    client.write("autospawn = no\n");
    script.close();
    client.close();

    environment_ = QProcessEnvironment::systemEnvironment();
    environment_.insert("HOME", folder.filePath("home"));
    environment_.insert("XDG_RUNTIME_DIR", folder.filePath("runtime"));
    environment_.insert("XDG_CONFIG_HOME", folder.filePath("config"));
    environment_.insert("PULSE_CLIENTCONFIG", folder.filePath("client.conf"));
    environment_.insert("PULSE_SERVER", "unix:" + folder.filePath("runtime/pulse/native"));
    // Nothing of the machine's session: no bus, no display to start one from.
    environment_.remove("DBUS_SESSION_BUS_ADDRESS");
    environment_.remove("DISPLAY");
    environment_.remove("PULSE_RUNTIME_PATH");
    up_ = start();
}

PulseServer::~PulseServer()
{
    resume();
    for (QProcess* process : { &recorder_, &feed_, &daemon_ }) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
}

QString PulseServer::output()
{
    QFile log(QDir(folder_.path()).filePath("daemon.log"));
    return log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()) : QString();
}

void PulseServer::useInThisProcess() const
{
    for (const char* name : { "PULSE_SERVER", "PULSE_CLIENTCONFIG" })
        qputenv(name, environment_.value(QString::fromLatin1(name)).toLocal8Bit());
}

void PulseServer::startClient(QProcess& process, const QStringList& arguments)
{
    process.setProcessEnvironment(environment_);
    // What it says is kept out of pipes that nobody may read while it runs.
    process.setStandardErrorFile(
        &process == &daemon_ ? QDir(folder_.path()).filePath("daemon.log") : QProcess::nullDevice(), QIODevice::Append);
    // It ends with the test process, also when a test crashes it.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    const QString program = arguments.first();
    process.start(program, arguments.mid(1));
}

bool PulseServer::start()
{
    if (daemon_.state() != QProcess::NotRunning)
        return up_;
    startClient(daemon_,
        { "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "--log-target=stderr", "-F",
            QDir(folder_.path()).filePath("server.pa") });
    if (!daemon_.waitForStarted(30000) || !waitUntilUp())
        return false;
    up_ = true;
    return feedFile_.isEmpty() || startFeed();
}

bool PulseServer::waitUntilUp()
{
    const QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired() && daemon_.state() == QProcess::Running) {
        QProcess info;
        info.setProcessEnvironment(environment_);
        info.start("pactl", { "info" });
        if (info.waitForFinished(10000) && info.exitStatus() == QProcess::NormalExit && info.exitCode() == 0)
            return true;
        QThread::msleep(50);
    }
    return false;
}

bool PulseServer::kill()
{
    up_ = false;
    resume();
    daemon_.kill();
    const bool ended = daemon_.waitForFinished(10000);
    for (QProcess* client : { &feed_, &recorder_ }) {
        if (client->state() != QProcess::NotRunning) {
            client->kill();
            client->waitForFinished(5000);
        }
    }
    return ended;
}

void PulseServer::suspend()
{
    if (daemon_.state() == QProcess::Running)
        ::kill(static_cast<pid_t>(daemon_.processId()), SIGSTOP);
}

void PulseServer::resume()
{
    if (daemon_.state() == QProcess::Running)
        ::kill(static_cast<pid_t>(daemon_.processId()), SIGCONT);
}

bool PulseServer::suspendSpeaker(bool suspended)
{
    QProcess command;
    command.setProcessEnvironment(environment_);
    command.start("pactl", { "suspend-sink", "spk", suspended ? "1" : "0" });
    return command.waitForFinished(10000) && command.exitStatus() == QProcess::NormalExit && command.exitCode() == 0;
}

bool PulseServer::feedMicrophone(const QString& rawFile)
{
    feedFile_ = rawFile;
    return startFeed();
}

bool PulseServer::startFeed()
{
    if (feed_.state() != QProcess::NotRunning) {
        feed_.kill();
        feed_.waitForFinished(5000);
    }
    startClient(
        feed_, QStringList { "pacat", "--playback", "--device=micsink" } + rawFloatMono + QStringList { feedFile_ });
    return feed_.waitForStarted(30000);
}

bool PulseServer::startRecording()
{
    if (recorder_.state() != QProcess::NotRunning) {
        recorder_.kill();
        recorder_.waitForFinished(5000);
    }
    recordedBytes_.clear();
    startClient(recorder_, QStringList { "parec", "--device=spk.monitor", "--latency-msec=20" } + rawFloatMono);
    return recorder_.waitForStarted(30000);
}

std::vector<float> PulseServer::recorded()
{
    recordedBytes_ += recorder_.readAllStandardOutput();
    std::vector<float> samples(static_cast<size_t>(recordedBytes_.size()) / sizeof(float));
    std::memcpy(samples.data(), recordedBytes_.constData(), samples.size() * sizeof(float));
    return samples;
}
