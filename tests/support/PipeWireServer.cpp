/*
 * Runs a private PipeWire stack for tests. The constructor writes a config drop-in defining three
 * null sinks, starts a session dbus-daemon, waits for its socket, then calls start(). launch()
 * starts pipewire, waits for its socket, starts wireplumber and pipewire-pulse, and then uses
 * pactl to build the remapped microphone and set the defaults. Every process is given
 * environment_, so all of them reach this private bus.
 */
#include "support/PipeWireServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

namespace {

// Null nodes of PipeWire's own: the speaker, a second speaker and the microphone's feed.
QByteArray nullSink(const char* name, const char* description)
{
    // Builds one entry of context.objects in PipeWire's config syntax; object.linger keeps the
    // node after the client that made it goes, and the MONO position gives it a single channel.
    return QByteArray("  { factory = adapter\n    args = { factory.name = support.null-audio-sink node.name = \"")
        + name + "\" node.description = \"" + description
        + "\" media.class = \"Audio/Sink\" audio.position = [ MONO ] object.linger = true "
          "monitor.channel-volumes = true }\n  }\n";
}

} // namespace

bool PipeWireServer::available()
{
    // Every one of these programs must be on PATH, or the answer is false.
    for (const char* program :
        { "pipewire", "wireplumber", "pipewire-pulse", "dbus-daemon", "pacat", "parec", "pactl" }) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
            return false;
    }
    return true;
}

PipeWireServer::PipeWireServer()
    : SoundServer(QStringLiteral("veltoro-pipewire"))
{
    const QDir folder(folder_.path());
    folder.mkpath("config/pipewire/pipewire.conf.d");
    QFile dropIn(folder.filePath("config/pipewire/pipewire.conf.d/veltoro-test.conf"));
    // If the drop-in cannot be written, the constructor returns without starting the bus or the
    // daemons.
    if (!dropIn.open(QIODevice::WriteOnly))
        return;
    dropIn.write("context.objects = [\n" + nullSink("spk", "Speaker") + nullSink("spk2", "Second speaker")
        + nullSink("micsink", "Microphone feed") + "]\n");
    dropIn.close();

    const QString busSocket = folder.filePath("runtime/bus");
    // Processes started later inherit this address through environment_, so they talk to the
    // private bus rather than the user's session bus.
    environment_.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + busSocket);
    startProcess(
        bus_, { "dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=unix:path=" + busSocket }, true);
    // Waits up to 30 seconds for dbus-daemon to create its socket, stopping early if the daemon
    // has already exited.
    const QDeadlineTimer deadline(30000);
    while (!QFile::exists(busSocket) && !deadline.hasExpired() && bus_.state() != QProcess::NotRunning)
        QThread::msleep(20);
    start();
}

PipeWireServer::~PipeWireServer()
{
    // kill() covers the processes listed in daemons(); the bus is not among them, so it is killed
    // and waited on here.
    kill();
    bus_.kill();
    bus_.waitForFinished(5000);
}

bool PipeWireServer::launch()
{
    // What failed goes into the daemons' log, which a failed test prints.
    auto failed = [this](const QString& what) {
        // Appending to daemon.log keeps the reason next to the daemons' own output.
        QFile log(QDir(folder_.path()).filePath("daemon.log"));
        if (log.open(QIODevice::Append))
            log.write(QStringLiteral("(the test's PipeWire did not start: %1)\n").arg(what).toLocal8Bit());
        return false;
    };
    // A killed server leaves its sockets behind.
    const QDir runtime(QDir(folder_.path()).filePath("runtime"));
    // Removing these lets a relaunch after kill() start cleanly, and keeps the wait below from
    // seeing an old pipewire-0 socket.
    for (const char* stale : { "pipewire-0", "pipewire-0.lock", "pulse/native", "pulse/pid" })
        QFile::remove(runtime.filePath(QString::fromLatin1(stale)));
    startProcess(pipewire_, { "pipewire" }, true);
    if (!pipewire_.waitForStarted(30000))
        return failed(QStringLiteral("pipewire did not start"));
    // A single 30-second deadline covers both this socket wait and the later wait for the sinks.
    const QDeadlineTimer deadline(30000);
    while (!QFile::exists(runtime.filePath("pipewire-0")) && !deadline.hasExpired())
        QThread::msleep(20);
    // The session manager and the Pulse front end start only after pipewire's socket appears, or
    // the deadline ends.
    startProcess(sessionManager_, { "wireplumber" }, true);
    startProcess(pulse_, { "pipewire-pulse" }, true);
    if (!sessionManager_.waitForStarted(30000) || !pulse_.waitForStarted(30000))
        return failed(QStringLiteral("wireplumber or pipewire-pulse did not start"));
    if (!waitUntilAnswering(pulse_))
        return failed(QStringLiteral("pipewire-pulse did not answer (%1; pipewire %2, wireplumber %3)")
                          .arg(pulse_.state() == QProcess::Running ? "running" : "ended")
                          .arg(pipewire_.state() == QProcess::Running ? "running" : "ended")
                          .arg(sessionManager_.state() == QProcess::Running ? "running" : "ended"));
    // The nodes appear once the session manager has seen them; then the microphone and the
    // defaults (the session manager would restore an earlier run's choice).
    while (!deadline.hasExpired()) {
        QByteArray sinks;
        // Stops once spk2 and micsink are listed; if the deadline runs out first, the load-module
        // below still runs and reports its own failure.
        if (pactl({ "list", "short", "sinks" }, &sinks) && sinks.contains("spk2") && sinks.contains("micsink"))
            break;
        QThread::msleep(50);
    }
    // The remapped source turns whatever is played into micsink into a capture device named mic.
    if (!pactl({ "load-module", "module-remap-source", "source_name=mic", "master=micsink.monitor",
            "source_properties=device.description=Microphone" }))
        return failed(QStringLiteral("the microphone could not be made"));
    // Both defaults are set explicitly, so a choice the session manager restores from an earlier
    // run does not carry over.
    if (!pactl({ "set-default-sink", "spk" }) || !pactl({ "set-default-source", "mic" }))
        return failed(QStringLiteral("the defaults could not be set"));
    return true;
}

bool PipeWireServer::forceQuantum(int frames)
{
    QProcess command;
    command.setProcessEnvironment(environment_);
    // Writes clock.force-quantum on subject 0 of the "settings" metadata, with the frame count as
    // a decimal number such as 256.
    command.start("pw-metadata", { "-n", "settings", "0", "clock.force-quantum", QString::number(frames) });
    // Waits up to ten seconds; a timeout, a crash or a non-zero exit all report false.
    return command.waitForFinished(10000) && command.exitStatus() == QProcess::NormalExit && command.exitCode() == 0;
}
