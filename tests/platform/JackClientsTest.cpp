// The application's only JACK client is the JACK device's own. libjack acts on every client of a
// process at once (an open after a server died frees all of them, and their later close
// crashes; an open that waits on a server holds every other), so no other part of the device
// layer may open one: not the ALSA device (ALSA's `jack` plugin would), not the preview player.
//
// Every jack_client_open of this program passes through the one below, which notes who called:
// the JACK device's calls run on its own thread ("jack-calls"); the watch's are the test's.
#include "platform/AudioFilePlayer.h"
#include "platform/DesktopAudioDevice.h"
#include "platform/DrivenAudioDevice.h"
#include "platform/JackAudioDevice.h"
#include "support/ChildTestRun.h"
#include "support/Eventually.h"
#include "support/JackRecorder.h"
#include "support/JackServer.h"
#include "support/RenderedAudio.h"
#include "support/SteadySine.h"
#include "support/WavFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdarg>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <mutex>
#include <pthread.h>

namespace {

struct OpenCall {
    QString thread;
    QString object; // the file the caller's code is in
};

std::mutex& callsMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<OpenCall>& calls()
{
    static std::vector<OpenCall> list;
    return list;
}

thread_local bool watchOpens = false;

std::vector<OpenCall> callsNotOurs()
{
    const std::lock_guard lock(callsMutex());
    std::vector<OpenCall> strays;
    for (const OpenCall& call : calls()) {
        if (call.thread != QLatin1String("jack-calls") && call.thread != QLatin1String("(test watch)"))
            strays.push_back(call);
    }
    return strays;
}

int callsOfTheDevice()
{
    const std::lock_guard lock(callsMutex());
    return int(std::count_if(calls().begin(), calls().end(),
        [](const OpenCall& call) { return call.thread == QLatin1String("jack-calls"); }));
}

std::string described(const std::vector<OpenCall>& list)
{
    std::string text;
    for (const OpenCall& call : list)
        text += "[" + call.thread.toStdString() + " in " + call.object.toStdString() + "] ";
    return text;
}

} // namespace

// Whoever in this process opens a JACK client comes here first (the program exports it, so
// that libraries loaded later, ALSA's plugins among them, find it before libjack's).
extern "C" jack_client_t* jack_client_open(const char* name, jack_options_t options, jack_status_t* status, ...)
{
    using Open = jack_client_t* (*)(const char*, jack_options_t, jack_status_t*, ...);
    static const auto real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "jack_client_open"));
    // The variable arguments, in libjack's order, as its options say.
    const char* extra[3] = { nullptr, nullptr, nullptr };
    va_list arguments;
    va_start(arguments, status);
    int count = 0;
    for (const int option : { int(JackServerName), int(JackLoadName), int(JackLoadInit) }) {
        if (options & option)
            extra[count++] = va_arg(arguments, const char*);
    }
    va_end(arguments);
    OpenCall call;
    char thread[32] = {};
    pthread_getname_np(pthread_self(), thread, sizeof thread);
    call.thread = watchOpens ? QStringLiteral("(test watch)") : QString::fromLocal8Bit(thread);
    Dl_info info {};
    if (dladdr(__builtin_return_address(0), &info) && info.dli_fname)
        call.object = QString::fromLocal8Bit(info.dli_fname);
    {
        const std::lock_guard lock(callsMutex());
        calls().push_back(call);
    }
    return real(name, options, status, extra[0], extra[1], extra[2]);
}

namespace {

// Watches a JACK server for clients that come, by name, whether they have ports or not: JACK
// tells every client of every other one that registers, in order, so once a marker client of
// the watch's own is seen, every client that came before it has been seen too. It must close
// before its server stops (libjack frees an allocated client at the next open anywhere in the
// process once its server is gone).
class ClientWatch {
public:
    explicit ClientWatch(const QString& server)
        : server_(server.toLocal8Bit())
    {
        client_ = open("veltoro-test-watch");
        if (!client_)
            return;
        jack_set_client_registration_callback(client_, &ClientWatch::registered, this);
        if (jack_activate(client_) != 0) {
            jack_client_close(client_);
            client_ = nullptr;
        }
    }
    ~ClientWatch()
    {
        if (client_)
            jack_client_close(client_);
    }

    bool isOpen() const { return client_ != nullptr; }
    // The clients that came so far, once the watch has caught up.
    QStringList clientsSeen()
    {
        static int markers = 0;
        const QByteArray marker = QByteArray("veltoro-test-marker-") + QByteArray::number(++markers);
        jack_client_t* markerClient = open(marker.constData());
        if (!markerClient)
            return { "(no marker)" };
        const bool caughtUp = eventually::waitFor([&] { return seen().contains(QString::fromLatin1(marker)); }, 30000);
        jack_client_close(markerClient);
        QStringList clients = seen();
        clients.removeIf([](const QString& name) { return name.startsWith("veltoro-test-marker-"); });
        if (!caughtUp)
            clients << "(the marker was never seen)";
        return clients;
    }

private:
    jack_client_t* open(const char* name) const
    {
        watchOpens = true;
        jack_client_t* client = jack_client_open(
            name, static_cast<jack_options_t>(JackNoStartServer | JackServerName), nullptr, server_.constData());
        watchOpens = false;
        return client;
    }
    QStringList seen()
    {
        const std::lock_guard lock(mutex_);
        return seen_;
    }
    static void registered(const char* name, int registering, void* argument)
    {
        auto* self = static_cast<ClientWatch*>(argument);
        if (!registering)
            return;
        const std::lock_guard lock(self->mutex_);
        self->seen_ << QString::fromUtf8(name);
    }

    QByteArray server_;
    jack_client_t* client_ = nullptr;
    std::mutex mutex_;
    QStringList seen_;
};

// Every way the device layer reaches for devices, with a JACK server running under the name
// every JACK program of the user finds by default, and ALSA's `default` leading to JACK
// through ALSA's jack plugin (as a JACK user's ~/.asoundrc makes it): the desktop device is
// made, lists its devices, looks again, plays through JACK and then through the ALSA and
// sound-server backends, a preview is played, and the server dies under the stream and comes
// back. The server sees no client but the JACK device's, and every open in the process is
// the JACK device's, on its own thread. In a process of its own: the program's libjack state
// stays its own.
TEST(JackClients, OnlyTheJackDevicesOwnAreEverOpened)
{
    if (!JackServer::available())
        GTEST_SKIP() << "jackd (Debian's jackd2) is not installed";
    if (!childtest::runsHere(180000))
        return;
    QTemporaryDir folder;
    QFile alsa(QDir(folder.path()).filePath("asound.conf"));
    ASSERT_TRUE(alsa.open(QIODevice::WriteOnly));
    alsa.write(
        "pcm.!default { type jack playback_ports { 0 system:playback_1 } capture_ports { 0 system:capture_1 } }\n");
    alsa.close();
    qputenv("ALSA_CONFIG_PATH", QByteArray("/usr/share/alsa/alsa.conf:") + alsa.fileName().toLocal8Bit());
    qunsetenv("JACK_DEFAULT_SERVER");
    // No sound server here: ALSA's backend plays the sound server's names.
    qunsetenv("PULSE_SERVER");
    qputenv("XDG_RUNTIME_DIR", folder.path().toLocal8Bit());
    JackAudioDevice::setServerName({});
    auto server = std::make_unique<JackServer>(QStringLiteral("default"), 256);
    ASSERT_TRUE(server->isUp()) << server->output().toStdString();
    auto watch = std::make_unique<ClientWatch>(server->name());
    ASSERT_TRUE(watch->isOpen());

    AudioDevice::setPreferredOutputDevice("system");
    std::unique_ptr<AudioDevice> desktop = makeDesktopAudioDevice(AudioStreamDescription {}, AudioDeviceOptions {});
    SineRenderer sine;
    sine.step = 440.0 / 44100.0;
    desktop->setOutputRenderer(
        [&](uint64_t, int frames, float* samples, int channels) { sine(frames, samples, channels); });
    ASSERT_EVENTUALLY(desktop->outputDeviceNames().contains("system"), 30000);
    EXPECT_FALSE(desktop->outputDeviceNames().contains("default")) << "ALSA's default leads to JACK: not offered";
    desktop->inputDeviceNames();
    QString error;
    EXPECT_TRUE(desktop->rescanDevices(&error)) << error.toStdString();
    ASSERT_TRUE(desktop->start(&error)) << error.toStdString();
    EXPECT_TRUE(desktop->rescanDevices(&error)) << error.toStdString();
    desktop->setInputEnabled(false, &error);
    desktop->setInputEnabled(true, &error);
    for (const QString& other : { QStringLiteral("default"), QStringLiteral("pulse") }) {
        desktop->stop();
        AudioDevice::setPreferredOutputDevice(other);
        desktop->start(&error);
        desktop->outputDeviceNames();
    }
    {
        AudioFilePlayer preview;
        const QString tone = QDir(folder.path()).filePath("tone.wav");
        ASSERT_TRUE(writeMonoFloatWav(tone, 44100, std::vector<float>(44100, 0.1f)));
        if (preview.open(tone))
            preview.play();
        QTest::qWait(300);
    }
    desktop->stop();
    AudioDevice::setPreferredOutputDevice("system");
    ASSERT_TRUE(desktop->start(&error)) << error.toStdString();
    const QStringList seen = watch->clientsSeen();
    EXPECT_EQ(
        QSet<QString>(seen.begin(), seen.end()), QSet<QString>({ QString::fromLatin1(JackAudioDevice::clientName) }))
        << seen.join(", ").toStdString();

    // The server dies under the stream; the lists are asked for at once, and another backend
    // starts; then the server comes back and the sound with it.
    watch.reset();
    ASSERT_TRUE(server->stop());
    EXPECT_TRUE(desktop->rescanDevices(&error));
    desktop->stop();
    AudioDevice::setPreferredOutputDevice("default");
    desktop->start(&error);
    desktop->stop();
    AudioDevice::setPreferredOutputDevice("system");
    server = std::make_unique<JackServer>(QStringLiteral("default"), 256);
    ASSERT_TRUE(server->isUp()) << server->output().toStdString();
    ASSERT_TRUE(eventually::waitFor([&] { return desktop->start(&error) && desktop->isRunning(); }, 30000))
        << error.toStdString();
    desktop->stop();
    desktop.reset();

    EXPECT_GT(callsOfTheDevice(), 0);
    const std::vector<OpenCall> strays = callsNotOurs();
    EXPECT_TRUE(strays.empty()) << "opened elsewhere: " << described(strays);
    server->stopOnceClientsClosed();
    AudioDevice::setPreferredOutputDevice({});
}

// The sequence that crashed when a JACK client other than the device's own was opened after a
// server died: the device plays, the server is killed, the lists are asked for at once and
// another backend starts, the server comes back, and the sound comes back. Again and again,
// on a real server; the test's own recorder closes before each death.
TEST(JackClients, AServerKilledUnderTheStreamAgainAndAgainCostsNoCrashAndTheSoundComesBack)
{
    if (!JackServer::available())
        GTEST_SKIP() << "jackd (Debian's jackd2) is not installed";
    if (!childtest::runsHere(240000))
        return;
    const QString name = QStringLiteral("veltoro-churn-%1").arg(QCoreApplication::applicationPid());
    qputenv("JACK_DEFAULT_SERVER", name.toLocal8Bit());
    JackAudioDevice::setServerName(name);
    AudioDevice::setPreferredOutputDevice("system");
    DesktopAudioDevice::Backends backends;
    backends.server = [](const AudioStreamDescription& d, const AudioDeviceOptions& o) -> std::unique_ptr<AudioDevice> {
        return std::make_unique<DrivenAudioDevice>(d, o);
    };
    backends.jack = [](const AudioStreamDescription& d, const AudioDeviceOptions& o) -> std::unique_ptr<AudioDevice> {
        return std::make_unique<JackAudioDevice>(d, o);
    };
    backends.serverExpected = [] { return true; };
    auto server = std::make_unique<JackServer>(name, 256);
    ASSERT_TRUE(server->isUp()) << server->output().toStdString();
    DesktopAudioDevice device(AudioStreamDescription {}, AudioDeviceOptions {}, backends);
    SineRenderer sine;
    sine.step = 440.0 / 44100.0;
    device.setOutputRenderer(
        [&](uint64_t, int frames, float* samples, int channels) { sine(frames, samples, channels); });
    QSignalSpy interrupted(&device, &AudioDevice::interrupted);
    QString error;
    for (int death = 1; death <= 6; ++death) {
        SCOPED_TRACE(death);
        ASSERT_TRUE(eventually::waitFor([&] { return device.start(&error) && device.isRunning(); }, 30000))
            << error.toStdString();
        ASSERT_EQ(device.activeBackend(), DesktopAudioDevice::Backend::jack);
        {
            JackRecorder recorder("veltoro-test-recorder", 44100);
            ASSERT_TRUE(recorder.isOpen());
            ASSERT_TRUE(recorder.connectFrom("^Veltoro:out$"));
            recorder.start();
            ASSERT_EVENTUALLY(recorder.framesRecorded() >= 22050u, 30000);
            recorder.stop();
            const std::vector<float> steady = longestSteadyStretch(recorder.frames(), 0.5, 440.0, 44100.0);
            EXPECT_GT(RenderedAudio::rms(steady), 0.3) << "the sound is back";
        }
        ASSERT_TRUE(server->kill());
        // At once, beside the dead client: the lists, and another backend.
        device.rescanDevices(&error);
        device.stop();
        AudioDevice::setPreferredOutputDevice("default");
        ASSERT_TRUE(device.start(&error)) << error.toStdString();
        EXPECT_EQ(device.activeBackend(), DesktopAudioDevice::Backend::server);
        device.rescanDevices(&error);
        device.stop();
        AudioDevice::setPreferredOutputDevice("system");
        server = std::make_unique<JackServer>(name, 256);
        ASSERT_TRUE(server->isUp()) << server->output().toStdString();
    }
    device.stop();
    server->stopOnceClientsClosed();
    AudioDevice::setPreferredOutputDevice({});
}

} // namespace
