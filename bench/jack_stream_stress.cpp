// veltoro-jack-stress: runs the application's engine (MAIN_TUNER.pd through the audio
// service and its PortAudio device) on a JACK server of its own and troubles the stream
// the way a busy desktop does, to find faults that only show under load:
//
//     veltoro-jack-stress --server NAME --seconds 300 --cycle-ms 700 --suspend-every-ms 3000 --suspend-ms 1500
//
// --cycle-ms       stops and starts the audio this often (a window losing and getting focus)
// --suspend-ms     stops the JACK server with SIGSTOP this long ...
// --suspend-every-ms ... this often (the server starved of the CPU)
// --restart-every-ms stops the server with SIGTERM this often and starts it again
// --preview-every-ms plays a short file through the preview player (a second stream) this often
// --threads-hold-ms  two threads of their own each open a stream, hold it up to this long
//                    (a random time), close it and open the next, beside everything else
// --period         the JACK server's period in frames (256 unless given)
// --alsa-jack       plays through ALSA's jack PCM (a desktop whose sound goes through JACK)
//                    in place of PortAudio's own JACK layer
// --clients-every-ms a JACK client wires itself to the stream's ports this often, stays a
//                    while (now and then late for its cycle) and goes: the stream's capture
//                    side then falls a period behind its playback side
//
// Put load on the machine around it (busy loops on every core). It prints what the
// device did (lost, back) and a summary; a crash ends it with the signal's status.
// Settings and the JACK server are the tool's own; the server is stopped at the end.

#include "audio/AudioService.h"
#include "platform/AudioFilePlayer.h"
#include "platform/PortAudioDevice.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <jack/jack.h>
#include <memory>
#include <sys/prctl.h>
#include <thread>
#include <vector>

namespace {

// A jackd on the dummy driver, paced in real time.
class OwnJackServer {
public:
    OwnJackServer(const QString& name, int periodFrames)
        : name_(name)
        , periodFrames_(periodFrames)
    {
    }
    ~OwnJackServer() { stop(); }

    bool start()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("JACK_NO_AUDIO_RESERVATION", "1");
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.setStandardOutputFile(QProcess::nullDevice());
        // The server ends with the tool, also when the tool crashes or is killed.
        process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        process_.start("jackd", { "-n", name_, "-d", "dummy", "-r", "44100", "-p", QString::number(periodFrames_) });
        if (!process_.waitForStarted(5000))
            return false;
        pid_ = process_.processId();
        QProcess wait;
        wait.setProcessEnvironment(environment);
        wait.start("jack_wait", { "-s", name_, "-w", "-t", "10" });
        return wait.waitForFinished(15000) && wait.exitCode() == 0 && process_.state() == QProcess::Running;
    }
    void suspend() { signal(SIGSTOP); }
    void resume() { signal(SIGCONT); }
    void stop()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        resume();
        pid_ = 0;
        process_.terminate();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

private:
    void signal(int number)
    {
        if (const qint64 pid = pid_.load(); pid > 0)
            ::kill(static_cast<pid_t>(pid), number);
    }

    QString name_;
    int periodFrames_;
    QProcess process_;
    std::atomic<qint64> pid_ { 0 };
};

int intOption(const QCommandLineParser& parser, const QString& name)
{
    return parser.isSet(name) ? parser.value(name).toInt() : 0;
}

// A short tone as a WAV file, for the preview player.
bool writeTone(const QString& path)
{
    constexpr int rate = 44100;
    constexpr int frames = rate / 2;
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    QDataStream stream(&out);
    stream.setByteOrder(QDataStream::LittleEndian);
    stream.writeRawData("RIFF", 4);
    stream << quint32(36 + frames * 2);
    stream.writeRawData("WAVEfmt ", 8);
    stream << quint32(16) << quint16(1) << quint16(1) << quint32(rate) << quint32(rate * 2) << quint16(2)
           << quint16(16);
    stream.writeRawData("data", 4);
    stream << quint32(frames * 2);
    for (int i = 0; i < frames; ++i)
        stream << static_cast<qint16>(8000.0 * std::sin(2.0 * M_PI * 440.0 * i / rate));
    return stream.status() == QDataStream::Ok;
}

// Opens a stream, holds it up to holdMs, closes it, again and again until told to finish:
// a second window's player on a thread of its own.
void openAndCloseStreams(
    int holdMs, const std::atomic<bool>& finished, std::atomic<int>& opened, std::atomic<int>& refused)
{
    QRandomGenerator random(static_cast<quint32>(reinterpret_cast<quintptr>(&random)));
    while (!finished.load()) {
        PortAudioDevice device(AudioStreamDescription {}, AudioDeviceOptions { false, true, true });
        device.setOutputRenderer([](uint64_t, int frames, float* samples, int channels) {
            std::fill(samples, samples + frames * channels, 0.0f);
        });
        QString error;
        if (device.start(&error))
            ++opened;
        else
            ++refused;
        QThread::msleep(random.bounded(holdMs + 1));
        device.stop();
    }
}

// JACK clients that wire themselves to the ports of ALSA's jack PCM (its clients are
// named PROGRAM.P.PID.N for playback and PROGRAM.C.PID.N for capture), one at a time, each
// for a random while, until told to finish. Some of their cycles run late.
void wireClientsToTheStream(
    int everyMs, const std::atomic<bool>& finished, std::atomic<int>& clients, std::atomic<int>& connections)
{
    struct Client {
        jack_port_t* input = nullptr;
        jack_port_t* output = nullptr;
        std::atomic<bool> late { false };
    };
    QRandomGenerator random(static_cast<quint32>(reinterpret_cast<quintptr>(&random)));
    while (!finished.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(random.bounded(everyMs + 1)));
        const QByteArray name = QByteArray("stress-client-") + QByteArray::number(clients.load());
        jack_client_t* jackClient = jack_client_open(name.constData(), JackNoStartServer, nullptr);
        if (!jackClient)
            continue;
        ++clients;
        Client client;
        client.input = jack_port_register(jackClient, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        client.output = jack_port_register(jackClient, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(
            jackClient,
            [](jack_nframes_t frames, void* argument) {
                auto* self = static_cast<Client*>(argument);
                auto* out = static_cast<float*>(jack_port_get_buffer(self->output, frames));
                std::fill(out, out + frames, 0.01f);
                if (self->late.exchange(false))
                    std::this_thread::sleep_for(std::chrono::milliseconds(9)); // longer than a period
                return 0;
            },
            &client);
        if (client.input && client.output && jack_activate(jackClient) == 0) {
            auto wire = [&](const char* pattern, unsigned long flags, bool fromThem) {
                const char** ports = jack_get_ports(jackClient, pattern, JACK_DEFAULT_AUDIO_TYPE, flags);
                for (int i = 0; ports && ports[i]; ++i) {
                    const char* ours = jack_port_name(fromThem ? client.input : client.output);
                    if (jack_connect(jackClient, fromThem ? ports[i] : ours, fromThem ? ours : ports[i]) == 0)
                        ++connections;
                }
                jack_free(ports);
            };
            wire("\\.P\\.[0-9]+\\.[0-9]+:", JackPortIsOutput, true);
            wire("\\.C\\.[0-9]+\\.[0-9]+:", JackPortIsInput, false);
            const int holdMs = 100 + random.bounded(1400);
            for (int held = 0; held < holdMs && !finished.load(); held += 100) {
                if (random.bounded(4) == 0)
                    client.late = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            jack_deactivate(jackClient);
        }
        jack_client_close(jackClient);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    QCoreApplication app(argc, argv);
    setlocale(LC_NUMERIC, "C");

    QCommandLineParser parser;
    parser.setApplicationDescription("Runs the engine on a JACK server of its own and troubles the stream.");
    parser.addHelpOption();
    parser.addOption({ "server", "JACK server name.", "name", "velt-stress" });
    parser.addOption({ "seconds", "How long to run.", "seconds", "60" });
    parser.addOption({ "cycle-ms", "Stop and start the audio this often (0: never).", "ms" });
    parser.addOption({ "suspend-ms", "Suspend the JACK server this long.", "ms" });
    parser.addOption({ "suspend-every-ms", "... this often (0: never).", "ms" });
    parser.addOption({ "restart-every-ms", "Stop the JACK server and start it again this often (0: never).", "ms" });
    parser.addOption({ "preview-every-ms", "Play a short file through the preview player this often.", "ms" });
    parser.addOption({ "threads-hold-ms", "Two threads open and close streams, each held up to this long.", "ms" });
    parser.addOption({ "alsa-jack", "Play through ALSA's jack PCM, not PortAudio's JACK layer." });
    parser.addOption({ "period", "The JACK server's period in frames.", "frames", "256" });
    parser.addOption(
        { "clients-every-ms", "A JACK client wires itself to the stream and goes, about this often.", "ms" });
    parser.process(app);

    const QString name = parser.value("server");
    qputenv("JACK_DEFAULT_SERVER", name.toLocal8Bit());
    OwnJackServer jack(name, std::max(16, parser.value("period").toInt()));
    if (!jack.start()) {
        std::fprintf(stderr, "veltoro-jack-stress: jackd -n %s did not start\n", qPrintable(name));
        return 2;
    }
    PortAudioDevice::restartLibrary(nullptr);
    const QString device = parser.isSet("alsa-jack") ? "jack" : "system";
    AudioDevice::setPreferredInputDevice(device);
    AudioDevice::setPreferredOutputDevice(device);

    AudioService& service = AudioService::sharedInstance();
    service.setupPd();
    // Made on the service's control thread; the snapshot tells when.
    const quint64 setUp = service.setupAudio(true);
    while (service.snapshot().requestsDone < setUp)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (!service.isAudioRunning()) {
        std::fprintf(stderr, "veltoro-jack-stress: audio did not start on JACK (%s)\n", qPrintable(device));
        return 2;
    }

    int lost = 0, returned = 0, cycles = 0, restarts = 0, previews = 0;
    QElapsedTimer clock;
    clock.start();
    auto say = [&clock](const QString& text) {
        std::printf("%8.3f %s\n", clock.elapsed() / 1000.0, qPrintable(text));
        std::fflush(stdout);
    };
    QObject::connect(&service, &AudioService::deviceLost, [&](bool willRetry) {
        ++lost;
        say(QStringLiteral("device lost%1").arg(willRetry ? "; retrying" : "; cannot reconnect"));
    });
    QObject::connect(&service, &AudioService::deviceReturned, [&] {
        ++returned;
        say("device back");
    });

    QTimer cycle;
    QObject::connect(&cycle, &QTimer::timeout, [&] {
        ++cycles;
        service.stopAudio();
        service.startAudio();
    });
    if (const int ms = intOption(parser, "cycle-ms"); ms > 0)
        cycle.start(ms);

    // The server is stopped and continued from a thread of its own: the main thread may
    // itself wait on the stopped server.
    std::atomic<bool> finished { false };
    std::atomic<int> suspensions { 0 };
    std::thread suspender;
    const int suspendMs = intOption(parser, "suspend-ms");
    if (const int every = intOption(parser, "suspend-every-ms"); every > 0 && suspendMs > 0)
        suspender = std::thread([&jack, &finished, &suspensions, every, suspendMs] {
            while (!finished.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(every));
                if (finished.load())
                    break;
                ++suspensions;
                jack.suspend();
                std::this_thread::sleep_for(std::chrono::milliseconds(suspendMs));
                jack.resume();
            }
        });

    QTimer restart;
    QObject::connect(&restart, &QTimer::timeout, [&] {
        ++restarts;
        say("server stopped");
        jack.stop();
        QTimer::singleShot(500, [&] {
            if (jack.start())
                say("server started");
        });
    });
    if (const int ms = intOption(parser, "restart-every-ms"); ms > 0)
        restart.start(ms);

    const QString tone = home.filePath("tone.wav");
    std::unique_ptr<AudioFilePlayer> player;
    QTimer preview;
    QObject::connect(&preview, &QTimer::timeout, [&] {
        ++previews;
        player = std::make_unique<AudioFilePlayer>();
        QString error;
        if (!player->open(tone, &error) || !player->play(&error))
            say(QStringLiteral("preview: %1").arg(error));
    });
    if (const int ms = intOption(parser, "preview-every-ms"); ms > 0 && writeTone(tone))
        preview.start(ms);

    std::atomic<int> threadOpens { 0 }, threadRefusals { 0 };
    std::vector<std::unique_ptr<QThread>> openers;
    if (const int hold = intOption(parser, "threads-hold-ms"); hold > 0)
        for (int i = 0; i < 2; ++i) {
            openers.emplace_back(QThread::create(
                openAndCloseStreams, hold, std::cref(finished), std::ref(threadOpens), std::ref(threadRefusals)));
            openers.back()->start();
        }

    std::atomic<int> clients { 0 }, connections { 0 };
    std::thread wiring;
    if (const int every = intOption(parser, "clients-every-ms"); every > 0)
        wiring
            = std::thread(wireClientsToTheStream, every, std::cref(finished), std::ref(clients), std::ref(connections));

    QTimer::singleShot(parser.value("seconds").toInt() * 1000, &app, &QCoreApplication::quit);
    app.exec();
    finished = true;
    if (suspender.joinable())
        suspender.join();
    if (wiring.joinable())
        wiring.join();
    for (const std::unique_ptr<QThread>& opener : openers)
        opener->wait();
    cycle.stop();
    restart.stop();
    preview.stop();
    player.reset();
    jack.resume();
    const quint64 stopped = service.stopAudio();
    while (service.snapshot().requestsDone < stopped)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    say(QStringLiteral("done: %1 stop/start cycles, %2 suspensions, %3 restarts, %4 previews, %8 streams opened on "
                       "two threads (%9 refused), %10 clients wired %11 times; device lost %5 times, back %6 times; "
                       "audio %7 on %12")
            .arg(cycles)
            .arg(suspensions.load())
            .arg(restarts)
            .arg(previews)
            .arg(lost)
            .arg(returned)
            .arg(service.isAudioRunning() ? "running" : "stopped")
            .arg(threadOpens.load())
            .arg(threadRefusals.load())
            .arg(clients.load())
            .arg(connections.load())
            .arg(device));
    jack.stop();
    std::fflush(stdout);
    // The audio service lives for the whole process; leave without tearing PortAudio down.
    std::_Exit(0);
}
