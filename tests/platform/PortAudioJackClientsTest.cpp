#include "platform/DesktopAudioDevice.h"
#include "platform/JackAudioDevice.h"
#include "platform/PortAudioDevice.h"
#include "support/ChildTestRun.h"
#include "support/Eventually.h"
#include "support/JackServer.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <mutex>

namespace {

// Watches a JACK server for clients that come, by name, whether they have ports or not
// (PortAudio's device-list client has none): JACK tells every client of every other one
// that registers, in order, so once a marker client of the watch's own is seen, every
// client that came before it has been seen too.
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
    ~ClientWatch() { close(); }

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
    void close()
    {
        if (client_)
            jack_client_close(std::exchange(client_, nullptr));
    }

private:
    jack_client_t* open(const char* name) const
    {
        return jack_client_open(
            name, static_cast<jack_options_t>(JackNoStartServer | JackServerName), nullptr, server_.constData());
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

// PortAudio opens a JACK client of its own to list devices (its JACK host API), and ALSA's
// `jack` device, which its ALSA layer probes, opens more; either crashes PortAudio's
// restart once their server died. With the environment prepared as main() prepares it, a
// JACK server running beside PortAudio sees no client of PortAudio's while it starts, lists
// devices and tries ALSA's jack device; and once that server was killed, PortAudio restarts,
// a device rescans and the desktop device lists its outputs, without a crash. Without the
// preparation the same watch sees PortAudio's client (the check can fail). Each case in a
// process of its own, as PortAudio keeps its JACK state for the rest of a process.
class PortAudioJackClients : public ::testing::TestWithParam<bool> { };

TEST_P(PortAudioJackClients, NoneReachTheMusiciansServerOnceTheEnvironmentIsPrepared)
{
    const bool prepared = GetParam();
    if (!JackServer::available())
        GTEST_SKIP() << "jackd (Debian's jackd2) is not installed";
    if (!childtest::runsHere(180000))
        return;
    auto server
        = std::make_unique<JackServer>(QStringLiteral("veltoro-pa-%1").arg(QCoreApplication::applicationPid()), 256);
    ASSERT_TRUE(server->isUp()) << server->output().toStdString();
    // The musician's environment names the server, as main() finds it.
    qputenv("JACK_DEFAULT_SERVER", server->name().toLocal8Bit());
    qunsetenv("ALSA_CONFIG_PATH");
    auto watch = std::make_unique<ClientWatch>(server->name());
    ASSERT_TRUE(watch->isOpen());
    if (prepared) {
        PortAudioDevice::prepareEnvironment();
        EXPECT_EQ(JackAudioDevice::serverName(), server->name()) << "remembered for our own client";
        EXPECT_NE(qgetenv("JACK_DEFAULT_SERVER"), server->name().toLocal8Bit());
    }
    QString error;
    ASSERT_TRUE(PortAudioDevice::restartLibrary(&error)) << error.toStdString();
    QStringList outputs;
    {
        PortAudioDevice device(AudioStreamDescription {}, AudioDeviceOptions {});
        outputs = device.outputDeviceNames();
        if (!prepared) {
            EXPECT_TRUE(outputs.contains("system")) << outputs.join(", ").toStdString();
        } else {
            EXPECT_FALSE(outputs.contains("system")) << outputs.join(", ").toStdString();
            // ALSA's jack device, chosen: it finds no server, and no client comes.
            if (outputs.contains("jack")) {
                AudioDevice::setPreferredOutputDevice("jack");
                EXPECT_FALSE(device.start(&error));
                device.stop();
                AudioDevice::setPreferredOutputDevice({});
            }
        }
    }
    const QStringList clients = watch->clientsSeen();
    if (!prepared) {
        // PortAudio's device-list client, and those of ALSA's jack device (PROGRAM.P.PID.N; a
        // list of clients matches whole names).
        EXPECT_TRUE(clients.contains("PortAudio")) << clients.join(", ").toStdString();
        EXPECT_TRUE(clients.indexOf(QRegularExpression(".+\\.P\\.[0-9]+\\.[0-9]+")) >= 0)
            << clients.join(", ").toStdString();
        // Our own client offers the server's clients by the names PortAudio gives them.
        JackAudioDevice::setServerName(server->name());
        JackAudioDevice jack(AudioStreamDescription {}, AudioDeviceOptions {});
        jack.rescanDevices(nullptr);
        ASSERT_EVENTUALLY(!jack.outputDeviceNames().isEmpty(), 10000);
        for (const QString& name : jack.outputDeviceNames())
            EXPECT_TRUE(outputs.contains(name)) << name.toStdString() << " not in " << outputs.join(", ").toStdString();
        // Let PortAudio's client go while its server runs.
        qputenv("JACK_DEFAULT_SERVER", "veltoro-no-jack-server-here");
        ASSERT_TRUE(PortAudioDevice::restartLibrary(&error)) << error.toStdString();
        server->stopOnceClientsClosed([&] { watch.reset(); });
        return;
    }
    EXPECT_TRUE(clients.isEmpty()) << clients.join(", ").toStdString();

    // The server killed; then every way of listing devices again.
    server->stopOnceClientsClosed([&] { watch.reset(); });
    server.reset();
    ASSERT_TRUE(PortAudioDevice::restartLibrary(&error)) << error.toStdString();
    PortAudioDevice device(AudioStreamDescription {}, AudioDeviceOptions {});
    EXPECT_TRUE(device.rescanDevices(&error)) << error.toStdString();
    std::unique_ptr<AudioDevice> desktop = makeDesktopAudioDevice(AudioStreamDescription {}, AudioDeviceOptions {});
    desktop->outputDeviceNames();
    EXPECT_TRUE(desktop->rescanDevices(&error)) << error.toStdString();
    ASSERT_TRUE(PortAudioDevice::restartLibrary(&error)) << error.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Environment, PortAudioJackClients, ::testing::Values(true, false),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Prepared" : "AsFound"; });

} // namespace
