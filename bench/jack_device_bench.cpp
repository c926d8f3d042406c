// The processor time the audio device costs at rest on a JACK server: a silent renderer with
// the microphone on, for ~10 s, through JackAudioDevice (libjack), on a dummy server of the
// benchmark's own.
// Prints the process's user and system time per second of each (getrusage: JACK's threads in
// this process included; the server's own not). No pass or fail.
//
//   jack_device_bench [seconds]
#include "platform/JackAudioDevice.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <sys/resource.h>

namespace {

double processSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void runEventLoopFor(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs a device with a silent renderer and the microphone on; its processor time per second.
bool measure(const char* label, AudioDevice& device, int seconds)
{
    std::atomic<long long> frames { 0 };
    device.setInputReceiver([&](uint64_t, int count, const float*, int) { frames += count; });
    device.setOutputRenderer([](uint64_t, int count, float* samples, int channels) {
        std::fill(samples, samples + static_cast<std::ptrdiff_t>(count) * channels, 0.0f);
    });
    QString error;
    if (!device.start(&error)) {
        std::fprintf(stderr, "%s: did not start: %s\n", label, qPrintable(error));
        return false;
    }
    runEventLoopFor(1000); // settled
    const long long framesBefore = frames.load();
    const double before = processSeconds();
    runEventLoopFor(seconds * 1000);
    const double used = processSeconds() - before;
    const long long heard = frames.load() - framesBefore;
    device.stop();
    std::printf("%-34s %6.2f %% of a core  (%.3f s in %d s; microphone frames %lld, xruns %llu)\n", label,
        100.0 * used / seconds, used, seconds, heard, static_cast<unsigned long long>(device.xrunCount()));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // The musician's choices of device go to a home of the benchmark's own.
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit());
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;

    const QString name = QStringLiteral("veltoro-bench-%1").arg(QCoreApplication::applicationPid());
    QProcess server;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("JACK_NO_AUDIO_RESERVATION", "1");
    server.setProcessEnvironment(environment);
    server.setStandardOutputFile(QProcess::nullDevice());
    server.setStandardErrorFile(QProcess::nullDevice());
    server.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    server.start("jackd", { "-n", name, "-d", "dummy", "-r", "44100", "-p", "256" });
    QProcess wait;
    wait.start("jack_wait", { "-s", name, "-w", "-t", "10" });
    if (!server.waitForStarted(5000) || !wait.waitForFinished(15000) || wait.exitCode() != 0) {
        std::fprintf(stderr, "jack_device_bench: jackd (Debian's jackd2) did not start\n");
        return 2;
    }
    std::printf("CPU at rest, silent renderer, microphone on, dummy JACK server (256 frames at 44.1 kHz):\n");

    AudioDevice::setPreferredOutputDevice("system");
    AudioDevice::setPreferredInputDevice("system");
    JackAudioDevice::setServerName(name);
    {
        JackAudioDevice device(AudioStreamDescription {}, AudioDeviceOptions {});
        measure("JackAudioDevice (libjack)", device, seconds);
    }
    // The client's close ends while its server still runs.
    JackAudioDevice::endLibjackCalls(10000);
    server.terminate();
    server.waitForFinished(10000);
    return 0;
}
