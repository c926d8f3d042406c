/*
 * Starts one pulseaudio daemon in the foreground with a script written into the test's folder. The
 * script opens the native socket for anonymous clients, makes three null sinks and the remapped
 * mic, and sets the defaults.
 */
#include "support/PulseServer.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {

const char* const serverScript
    = "load-module module-native-protocol-unix auth-anonymous=1\n"
      "load-module module-null-sink sink_name=spk sink_properties=device.description=Speaker\n"
      "load-module module-null-sink sink_name=spk2 sink_properties='device.description=\"Second speaker\"'\n"
      "load-module module-null-sink sink_name=micsink sink_properties='device.description=\"Microphone feed\"'\n"
      "load-module module-remap-source source_name=mic master=micsink.monitor "
      "source_properties=device.description=Microphone\n"
      "set-default-sink spk\n"
      "set-default-source mic\n";

} // namespace

bool PulseServer::available()
{
    for (const char* program : { "pulseaudio", "pacat", "parec", "pactl" }) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
            return false;
    }
    return true;
}

// Both pcm and ctl route ALSA's default device through the pulse plugin; the ! replaces any
// earlier definition of default.
const char* PulseServer::alsaConfiguration() { return "pcm.!default { type pulse }\nctl.!default { type pulse }\n"; }

PulseServer::PulseServer()
    : SoundServer(QStringLiteral("veltoro-pulse"))
{
    QFile script(QDir(folder_.path()).filePath("server.pa"));
    // If the script cannot be written, start() is never called.
    if (!script.open(QIODevice::WriteOnly))
        return;
    script.write(serverScript);
    script.close();
    start();
}

PulseServer::~PulseServer() { kill(); }

bool PulseServer::launch()
{
    // A daemon that is still running or starting makes launch fail instead of starting a second
    // one.
    if (daemon_.state() != QProcess::NotRunning)
        return false;
    // -n skips the system default script so that only server.pa loads; --exit-idle-time=-1 and
    // --disallow-exit keep the daemon alive with no clients.
    startProcess(daemon_,
        { "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "--log-target=stderr", "-F",
            QDir(folder_.path()).filePath("server.pa") },
        true);
    // Succeeds only when the process has started and it answers clients.
    return daemon_.waitForStarted(30000) && waitUntilAnswering(daemon_);
}
