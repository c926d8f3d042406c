/*
 * Runs the parts every test sound server shares: the constructor builds a private temporary folder
 * and an environment pointing each child at it, startProcess launches daemons and clients with
 * that environment, and pactl, pacat and parec reach the server through it. start() and kill()
 * switch up_ around the subclass's launch() and daemons(). The microphone feed restarts on each
 * successful start() once a feed file is set, and feedMicrophone starts it at once only while the
 * server is up. Recorded bytes accumulate across calls to recorded() until the next
 * startRecording.
 */
#include "support/SoundServer.h"

#include "support/RunningProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <cmath>
#include <csignal>
#include <cstring>
#include <numbers>
#include <sys/prctl.h>

namespace {

// Shared by the feed and the recorder: headerless little-endian 32-bit float, mono, at the same
// rate as sampleRate, the layout writeTones produces.
const QStringList rawFloatMono { "--format=float32le", "--rate=44100", "--channels=1", "--raw" };

} // namespace

SoundServer::SoundServer(const QString& folderPrefix)
    // A unix socket's path must be short: the folder is made under /tmp, not the build folder.
    : folder_(QDir::tempPath() + QStringLiteral("/%1-XXXXXX").arg(folderPrefix))
{
    const QDir folder(folder_.path());
    for (const char* sub : { "home", "runtime", "config" })
        folder.mkpath(QString::fromLatin1(sub));
    // Owner-only access, as the XDG base directory rules require of a runtime folder.
    QFile::setPermissions(folder.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile client(folder.filePath("client.conf"));
    // With autospawn off, a client that finds no server fails instead of starting one of its own.
    if (client.open(QIODevice::WriteOnly))
        client.write("autospawn = no\n");

    environment_ = QProcessEnvironment::systemEnvironment();
    environment_.insert("HOME", folder.filePath("home"));
    environment_.insert("XDG_RUNTIME_DIR", folder.filePath("runtime"));
    environment_.insert("XDG_CONFIG_HOME", folder.filePath("config"));
    environment_.insert("XDG_STATE_HOME", folder.filePath("home/state"));
    environment_.insert("PULSE_CLIENTCONFIG", folder.filePath("client.conf"));
    // The same path socketPath() gives, under the runtime folder set above.
    environment_.insert("PULSE_SERVER", "unix:" + socketPath());
    // Nothing of the machine's session: no bus, no display to start one from.
    environment_.remove("DBUS_SESSION_BUS_ADDRESS");
    environment_.remove("DISPLAY");
    environment_.remove("PULSE_RUNTIME_PATH");
}

SoundServer::~SoundServer()
{
    // The subclass has stopped its daemons; the clients go here.
    for (QProcess* process : { &recorder_, &feed_ }) {
        // Only clients still running are killed, and each is waited for up to 5 s before its
        // QProcess goes away.
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
}

QString SoundServer::socketPath() const { return QDir(folder_.path()).filePath("runtime/pulse/native"); }

QString SoundServer::output()
{
    QFile log(QDir(folder_.path()).filePath("daemon.log"));
    // Empty when no daemon has written the log yet or it cannot be opened.
    return log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()) : QString();
}

void SoundServer::useInThisProcess() const
{
    // Only these two variables are copied; this process's HOME and XDG folders stay as they were.
    for (const char* name : { "PULSE_SERVER", "PULSE_CLIENTCONFIG" })
        qputenv(name, environment_.value(QString::fromLatin1(name)).toLocal8Bit());
}

void SoundServer::startProcess(QProcess& process, const QStringList& arguments, bool daemon)
{
    process.setProcessEnvironment(environment_);
    // What it says is kept out of pipes that nobody may read while it runs.
    process.setStandardErrorFile(
        daemon ? QDir(folder_.path()).filePath("daemon.log") : QProcess::nullDevice(), QIODevice::Append);
    // Daemons append both streams to one log, so a restarted daemon adds to what the last one
    // wrote. A client's stdout stays on its pipe, which is where recorded() reads parec's samples.
    if (daemon)
        process.setStandardOutputFile(QDir(folder_.path()).filePath("daemon.log"), QIODevice::Append);
    // It ends with the test process, also when a test crashes it.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // The first argument is the program, so `arguments` must not be empty.
    process.start(arguments.first(), arguments.mid(1));
}

bool SoundServer::waitUntilAnswering(const QProcess& process)
{
    const QDeadlineTimer deadline(30000);
    // Ends early once the daemon has exited, so a daemon that died at start fails at once rather
    // than after 30 s; polls every 50 ms.
    while (!deadline.hasExpired() && process.state() == QProcess::Running) {
        if (pactl({ "info" }))
            return true;
        QThread::msleep(50);
    }
    return false;
}

bool SoundServer::pactl(const QStringList& arguments, QByteArray* output)
{
    QProcess command;
    command.setProcessEnvironment(environment_);
    command.start("pactl", arguments);
    // Success needs all three: finished within 10 s, no crash, exit code 0.
    const bool done
        = command.waitForFinished(10000) && command.exitStatus() == QProcess::NormalExit && command.exitCode() == 0;
    // Filled even on failure, with whatever pactl printed.
    if (output)
        *output = command.readAllStandardOutput();
    return done;
}

bool SoundServer::start()
{
    // Already up: nothing is relaunched and the feed is not restarted.
    if (up_)
        return true;
    // A daemon that ends at its start now and then on a loaded machine (PipeWire's front end
    // before its core is ready) is given one more go, from nothing.
    if (!launch()) {
        // Clears up_ and ends whatever the failed launch left running, so the second attempt
        // starts from nothing.
        kill();
        if (!launch())
            return false;
    }
    up_ = true;
    // up_ stays true even when the feed fails; the result then reports only the feed.
    return feedFile_.isEmpty() || startFeed();
}

bool SoundServer::kill()
{
    up_ = false;
    // Daemons left stopped by suspend() are continued before they are killed.
    resume();
    bool ended = true;
    for (QProcess* daemon : daemons()) {
        daemon->kill();
        // Each daemon is waited for even after an earlier one timed out, since the wait comes
        // before `&& ended`; the result is true only if all finished within 10 s.
        ended = daemon->waitForFinished(10000) && ended;
    }
    for (QProcess* client : { &feed_, &recorder_ }) {
        if (client->state() != QProcess::NotRunning) {
            client->kill();
            client->waitForFinished(5000);
        }
    }
    return ended;
}

void SoundServer::suspend()
{
    // signalIfRunning skips ended daemons, so suspend and resume are harmless in any state.
    for (QProcess* daemon : daemons())
        signalIfRunning(*daemon, SIGSTOP);
}

void SoundServer::resume()
{
    for (QProcess* daemon : daemons())
        signalIfRunning(*daemon, SIGCONT);
}

bool SoundServer::suspendSpeaker(bool suspended) { return pactl({ "suspend-sink", "spk", suspended ? "1" : "0" }); }

bool SoundServer::setDefaultSpeaker(const QString& sink) { return pactl({ "set-default-sink", sink }); }

bool SoundServer::feedMicrophone(const QString& rawFile)
{
    // Kept so start() replays the file after a restart; while the server is down nothing starts
    // now and the call returns true.
    feedFile_ = rawFile;
    return !up_ || startFeed();
}

bool SoundServer::startFeed()
{
    // The earlier pacat is ended first, so only one feed plays into micsink.
    if (feed_.state() != QProcess::NotRunning) {
        feed_.kill();
        feed_.waitForFinished(5000);
    }
    // A short buffer: a new feed reaches the microphone at once.
    startProcess(feed_,
        QStringList { "pacat", "--playback", "--device=micsink", "--latency-msec=20" } + rawFloatMono
            + QStringList { feedFile_ },
        false);
    return feed_.waitForStarted(30000);
}

bool SoundServer::waitUntilTheFeedPlays(int timeoutMs)
{
    const qint64 pid = feed_.processId();
    // A process that is not running reports 0, so there is no stream to look for.
    if (pid <= 0)
        return false;
    auto plays = [&] {
        QByteArray streamsJson;
        if (!pactl({ "-f", "json", "list", "sink-inputs" }, &streamsJson))
            return false;
        for (const QJsonValue& value : QJsonDocument::fromJson(streamsJson).array()) {
            const QJsonObject stream = value.toObject();
            // The feed's stream is the one whose process-id property, a string, equals pacat's
            // pid, and it must not be corked (paused).
            if (stream.value("properties").toObject().value("application.process.id").toString() == QString::number(pid)
                && !stream.value("corked").toBool())
                return true;
        }
        return false;
    };
    const QDeadlineTimer deadline(timeoutMs);
    // Polls every 10 ms and gives up early if pacat has exited.
    while (!plays()) {
        if (deadline.hasExpired() || feed_.state() == QProcess::NotRunning)
            return false;
        QThread::msleep(10);
    }
    return true;
}

bool SoundServer::startRecording(const QString& sink)
{
    if (recorder_.state() != QProcess::NotRunning) {
        recorder_.kill();
        recorder_.waitForFinished(5000);
    }
    // Bytes from an earlier recording are dropped.
    recordedBytes_.clear();
    startProcess(
        recorder_, QStringList { "parec", "--device=" + sink + ".monitor", "--latency-msec=20" } + rawFloatMono, false);
    return recorder_.waitForStarted(30000);
}

std::vector<float> SoundServer::recorded()
{
    // Appends what parec wrote since the last call and returns the whole recording so far. Only
    // whole floats are copied: with 10 bytes held, 2 samples come back and the last 2 bytes wait
    // for the next call.
    recordedBytes_ += recorder_.readAllStandardOutput();
    std::vector<float> samples(static_cast<size_t>(recordedBytes_.size()) / sizeof(float));
    // An empty recording has no data to copy (and memcpy must not see its null pointer).
    if (!samples.empty())
        std::memcpy(samples.data(), recordedBytes_.constData(), samples.size() * sizeof(float));
    return samples;
}

QStringList SoundServer::streamDevicesOf(const QString& application, bool playback)
{
    QByteArray devicesJson;
    QByteArray streamsJson;
    if (!pactl({ "-f", "json", "list", playback ? "sinks" : "sources" }, &devicesJson)
        || !pactl({ "-f", "json", "list", playback ? "sink-inputs" : "source-outputs" }, &streamsJson))
        return {};
    // Maps each device's index to its name, for the streams to look up.
    QMap<qint64, QString> names;
    for (const QJsonValue& device : QJsonDocument::fromJson(devicesJson).array())
        names.insert(device.toObject().value("index").toInteger(), device.toObject().value("name").toString());
    QStringList devices;
    for (const QJsonValue& value : QJsonDocument::fromJson(streamsJson).array()) {
        const QJsonObject stream = value.toObject();
        if (stream.value("properties").toObject().value("application.name").toString() != application)
            continue;
        // One entry per matching stream, duplicates kept; an index missing from the map gives an
        // empty name.
        devices << names.value(stream.value(playback ? "sink" : "source").toInteger());
    }
    return devices;
}

bool SoundServer::writeTone(const QString& path, double frequency, double seconds)
{
    // secondsEach equals seconds, so the single frequency plays for the whole file.
    return writeTones(path, { frequency }, seconds, seconds);
}

bool SoundServer::writeTones(
    const QString& path, const std::vector<double>& frequencies, double secondsEach, double seconds)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || frequencies.empty() || secondsEach <= 0)
        return false;
    // Example: writeTones(path, {440, 880}, 0.5, 2) makes 88200 samples with each = 22050, so 440
    // Hz plays for samples 0–22049, 880 Hz for 22050–44099, and then 440 Hz comes back.
    std::vector<float> samples(static_cast<size_t>(seconds * sampleRate));
    const auto each = static_cast<size_t>(secondsEach * sampleRate);
    for (size_t i = 0; i < samples.size(); ++i) {
        const double frequency = frequencies[(i / each) % frequencies.size()];
        // The phase comes from the sample's index in the whole file, not from the start of its
        // tone's turn.
        samples[i] = 0.3f * static_cast<float>(std::sin(2 * std::numbers::pi * frequency * double(i) / sampleRate));
    }
    const auto bytes = static_cast<qint64>(samples.size() * sizeof(float));
    // True only when every byte was written.
    return file.write(reinterpret_cast<const char*>(samples.data()), bytes) == bytes;
}
