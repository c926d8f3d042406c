// veltoro-jack-stress: runs the application's engine (MAIN_TUNER.pd through the audio
// service and the desktop's device) on a JACK server of its own and troubles the stream
// the way a busy desktop does, to find faults that only show under load:
//
//     veltoro-jack-stress --server NAME --seconds 300 --cycle-ms 700 --suspend-every-ms 3000 --suspend-ms 1500
//
// --cycle-ms       stops and starts the audio this often (a window losing and getting focus)
// --suspend-ms     stops the JACK server with SIGSTOP this long ...
// --suspend-every-ms ... this often (the server starved of the CPU)
// --restart-every-ms stops the server this often (a random time up to it with --random) and
//                    starts it again
// --kill           ends the server with SIGKILL when it restarts (a crash), not SIGTERM
// --random         suspensions and restarts at random times up to their periods
// --lists-every-ms asks for the device lists this often (the audio settings opened)
// --preview-every-ms plays a short file through the preview player (a second stream) this often
// --period         the JACK server's period in frames (256 unless given)
// --stored-jack    the stored choice is "jack" (ALSA's JACK device, as older versions kept
//                    it), which means the server's own ports
// --clients-every-ms a JACK client wires itself to the stream's ports this often, stays a
//                    while (now and then late for its cycle) and goes
//
// Put load on the machine around it (busy loops on every core). It prints what the
// device did (lost, back) and a summary; a crash ends it with the signal's status.
// Settings and the JACK server are the tool's own; the server is stopped at the end.

#include "audio/AudioService.h"
#include "audio/PreviewOutputDevice.h"
#include "platform/AudioFilePlayer.h"
#include "platform/JackAudioDevice.h"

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
    void stop(bool kill = false)
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        resume();
        pid_ = 0;
        if (kill)
            process_.kill();
        else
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

// One JACK client that wires itself to the stream's ports for `holdMs`, some of its cycles
// late; returns how many connections it made. Run in a process of its own (--be-client): a
// client in the tool's own process would be freed by libjack whenever the server dies under it.
int wireOneClient(const QByteArray& name, int holdMs)
{
    struct Client {
        jack_port_t* input = nullptr;
        jack_port_t* output = nullptr;
        std::atomic<bool> late { false };
    };
    jack_client_t* jackClient = jack_client_open(name.constData(), JackNoStartServer, nullptr);
    if (!jackClient)
        return 0;
    int connections = 0;
    QRandomGenerator random(static_cast<quint32>(reinterpret_cast<quintptr>(&connections)));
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
        wire("^Veltoro:out$", JackPortIsOutput, true);
        wire("^Veltoro:in$", JackPortIsInput, false);
        for (int held = 0; held < holdMs; held += 100) {
            if (random.bounded(4) == 0)
                client.late = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        jack_deactivate(jackClient);
    }
    jack_client_close(jackClient);
    return connections;
}

// Clients of their own processes that wire themselves to the stream, one at a time, each for
// a random while, until told to finish.
void wireClientsToTheStream(const QString& tool, int everyMs, const std::atomic<bool>& finished,
    std::atomic<int>& clients, std::atomic<int>& connections)
{
    QRandomGenerator random(static_cast<quint32>(reinterpret_cast<quintptr>(&random)));
    while (!finished.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(random.bounded(everyMs + 1)));
        QProcess client;
        client.start(tool,
            { "--be-client", QStringLiteral("stress-client-%1").arg(clients.load()), "--hold-ms",
                QString::number(100 + random.bounded(1400)) });
        if (!client.waitForFinished(30000)) {
            client.kill();
            client.waitForFinished(5000);
            continue;
        }
        if (client.exitStatus() == QProcess::NormalExit && client.exitCode() > 0) {
            ++clients;
            connections += client.exitCode();
        }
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
    parser.addOption({ "kill", "End the server with SIGKILL when it restarts." });
    parser.addOption({ "random", "Suspend and restart at random times up to their periods." });
    parser.addOption({ "lists-every-ms", "Ask for the device lists this often.", "ms" });
    parser.addOption({ "stored-jack", "The stored choice is \"jack\" (the server's own ports)." });
    parser.addOption({ "period", "The JACK server's period in frames.", "frames", "256" });
    parser.addOption(
        { "clients-every-ms", "A JACK client wires itself to the stream and goes, about this often.", "ms" });
    parser.addOption({ "be-client", "Be one such client (the tool runs itself for each).", "name" });
    parser.addOption({ "hold-ms", "How long the client stays.", "ms", "500" });
    parser.process(app);
    if (parser.isSet("be-client"))
        return wireOneClient(parser.value("be-client").toLocal8Bit(), parser.value("hold-ms").toInt());

    const QString name = parser.value("server");
    qputenv("JACK_DEFAULT_SERVER", name.toLocal8Bit());
    OwnJackServer jack(name, std::max(16, parser.value("period").toInt()));
    if (!jack.start()) {
        std::fprintf(stderr, "veltoro-jack-stress: jackd -n %s did not start\n", qPrintable(name));
        return 2;
    }
    JackAudioDevice::setServerName(name);
    const QString device = parser.isSet("stored-jack") ? "jack" : "system";
    AudioDevice::setPreferredInputDevice(device);
    AudioDevice::setPreferredOutputDevice(device);

    AudioService& service = AudioService::sharedInstance();
    // Previews play through the stream, as in the application.
    AudioFilePlayer::setDefaultDeviceFactory(&PreviewOutputDevice::make);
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
    const bool random = parser.isSet("random");
    auto wait
        = [random](int ms) { return random ? 1 + static_cast<int>(QRandomGenerator::global()->bounded(ms)) : ms; };
    if (const int every = intOption(parser, "suspend-every-ms"); every > 0 && suspendMs > 0)
        suspender = std::thread([&jack, &finished, &suspensions, every, suspendMs, wait] {
            while (!finished.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(wait(every)));
                if (finished.load())
                    break;
                ++suspensions;
                jack.suspend();
                std::this_thread::sleep_for(std::chrono::milliseconds(suspendMs));
                jack.resume();
            }
        });

    QTimer restart;
    restart.setSingleShot(true);
    const bool kill = parser.isSet("kill");
    const int restartEvery = intOption(parser, "restart-every-ms");
    QObject::connect(&restart, &QTimer::timeout, [&] {
        ++restarts;
        say(kill ? "server killed" : "server stopped");
        jack.stop(kill);
        QTimer::singleShot(500, [&] {
            if (jack.start())
                say("server started");
            restart.start(wait(restartEvery));
        });
    });
    if (restartEvery > 0)
        restart.start(wait(restartEvery));

    int lists = 0;
    QTimer listing;
    QObject::connect(&listing, &QTimer::timeout, [&] {
        ++lists;
        service.rescanDevices();
    });
    if (const int ms = intOption(parser, "lists-every-ms"); ms > 0)
        listing.start(ms);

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

    std::atomic<int> clients { 0 }, connections { 0 };
    std::thread wiring;
    if (const int every = intOption(parser, "clients-every-ms"); every > 0)
        wiring = std::thread(wireClientsToTheStream, QCoreApplication::applicationFilePath(), every,
            std::cref(finished), std::ref(clients), std::ref(connections));

    QTimer::singleShot(parser.value("seconds").toInt() * 1000, &app, &QCoreApplication::quit);
    app.exec();
    finished = true;
    if (suspender.joinable())
        suspender.join();
    if (wiring.joinable())
        wiring.join();
    cycle.stop();
    listing.stop();
    restart.stop();
    preview.stop();
    player.reset();
    jack.resume();
    const quint64 stopped = service.stopAudio();
    while (service.snapshot().requestsDone < stopped)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    say(QStringLiteral("done: %1 stop/start cycles, %2 suspensions, %3 restarts, %4 previews, %8 device lists, "
                       "%9 clients wired %10 times; device lost %5 times, back %6 times; audio %7 on %11")
            .arg(cycles)
            .arg(suspensions.load())
            .arg(restarts)
            .arg(previews)
            .arg(lost)
            .arg(returned)
            .arg(service.isAudioRunning() ? "running" : "stopped")
            .arg(lists)
            .arg(clients.load())
            .arg(connections.load())
            .arg(device));
    jack.stop();
    std::fflush(stdout);
    // The audio service lives for the whole process; leave without tearing it down, once no
    // call into libjack is under way.
    JackAudioDevice::endLibjackCalls(2000);
    std::_Exit(0);
}
