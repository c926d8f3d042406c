// The sound server's ports over libpulse, through the sound-server device's connection:
// with no server (or no such device) there are no devices and a choice is refused; with a
// real PulseAudio server of the test's own (null devices, when the program is installed)
// its devices arrive with their sound cards and the default ones over the one client the
// device has on the server, a port the device lacks is refused by the server, the server
// going away leaves no devices and its restart is picked up; a preview's device made beside
// the audio device takes nothing from the lists.
#include "platform/PulseAudioPorts.h"

#include "platform/PulseAudioDevice.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// PULSE_SERVER for the test's life.
class ServerAddress {
public:
    explicit ServerAddress(const QByteArray& address) { qputenv("PULSE_SERVER", address); }
    ~ServerAddress() { qunsetenv("PULSE_SERVER"); }
};

struct Answer {
    bool answered = false;
    bool done = false;
    QString error;
};

Answer choose(PulseAudioPorts& ports, AudioPorts::Direction direction, const QString& device, const QString& port)
{
    Answer answer;
    ports.setActivePort(direction, device, port, [&answer](bool done, const QString& error) {
        answer = { true, done, error };
    });
    // An answer that never comes stays unanswered, which the caller checks.
    (void)QTest::qWaitFor([&answer] { return answer.answered; }, 60000);
    return answer;
}

TEST(PulseAudioPorts, WithoutAServerThereAreNoDevicesAndAChoiceIsRefused)
{
    QTemporaryDir dir;
    const ServerAddress address("unix:" + dir.filePath("nobody-here").toUtf8());
    PulseAudioPorts ports;
    PulseAudioDevice device(AudioStreamDescription {}, AudioDeviceOptions {});
    QTest::qWait(200);
    EXPECT_FALSE(ports.device(AudioPorts::Direction::input).isValid());
    EXPECT_FALSE(ports.device(AudioPorts::Direction::output).isValid());
    const Answer answer = choose(ports, AudioPorts::Direction::input, "any", "analog-input-internal-mic");
    ASSERT_TRUE(answer.answered);
    EXPECT_FALSE(answer.done);
    EXPECT_EQ(answer.error, "no sound server");
}

TEST(PulseAudioPorts, AServerOfItsOwnGivesItsDevicesWithTheirCardsAndDefaultsAndRefusesAPortTheyLack)
{
    const QString program = QStandardPaths::findExecutable("pulseaudio");
    if (program.isEmpty())
        GTEST_SKIP() << "no pulseaudio program";
    QTemporaryDir dir;
    const QString socket = dir.filePath("native");
    QProcess server;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", dir.path());
    environment.insert("XDG_RUNTIME_DIR", dir.path());
    environment.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    environment.remove("DBUS_SESSION_BUS_ADDRESS");
    server.setProcessEnvironment(environment);
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Two cards' outputs, the first the default, and one input.
    const QString script = dir.filePath("veltoro.pa");
    QFile commands(script);
    ASSERT_TRUE(commands.open(QIODevice::WriteOnly));
    commands.write("load-module module-native-protocol-unix socket=" + socket.toUtf8()
        + "\n"
          "load-module module-null-sink sink_name=veltoro_test_sink sink_properties='alsa.card=0 alsa.device=0'\n"
          "load-module module-null-sink sink_name=veltoro_usb_sink sink_properties='alsa.card=1 alsa.device=0'\n"
          "load-module module-null-source source_name=veltoro_test_source\n"
          "set-default-sink veltoro_test_sink\n"
          "set-default-source veltoro_test_source\n");
    commands.close();
    const QStringList arguments { "-n", "--daemonize=no", "--use-pid-file=no", "--exit-idle-time=-1",
        "--disable-shm=yes", "--log-target=stderr", "--log-level=error", "-F", script };
    server.start(program, arguments);
    ASSERT_TRUE(server.waitForStarted(5000));
    ASSERT_TRUE(QTest::qWaitFor([&socket] { return QFile::exists(socket); }, 60000)) << "the server made no socket";

    const ServerAddress address("unix:" + socket.toUtf8());
    PulseAudioPorts ports;
    QSignalSpy changes(&ports, &AudioPorts::changed);
    auto device = std::make_unique<PulseAudioDevice>(AudioStreamDescription {}, AudioDeviceOptions {});
    ASSERT_TRUE(QTest::qWaitFor(
        [&ports] {
            return ports.device(AudioPorts::Direction::output).isValid()
                && ports.device(AudioPorts::Direction::input).isValid();
        },
        60000));
    EXPECT_GE(changes.count(), 1);
    const AudioPortDevice output = ports.device(AudioPorts::Direction::output);
    EXPECT_EQ(output.name, "veltoro_test_sink");
    EXPECT_TRUE(output.ports.isEmpty()) << "null devices have no ports";
    EXPECT_TRUE(ports.device(AudioPorts::Direction::input).ports.isEmpty());

    // Every device, the default flagged, with the sound card each drives; the outputs'
    // monitors are no microphones.
    ASSERT_TRUE(QTest::qWaitFor([&ports] { return ports.devices(AudioPorts::Direction::output).size() == 2; }, 60000));
    QStringList outputs;
    for (const AudioPortDevice& device : ports.devices(AudioPorts::Direction::output))
        outputs << QString("%1 %2:%3%4")
                       .arg(device.name)
                       .arg(device.alsaCard)
                       .arg(device.alsaDevice)
                       .arg(device.isDefault ? " default" : "");
    outputs.sort();
    EXPECT_EQ(outputs, QStringList({ "veltoro_test_sink 0:0 default", "veltoro_usb_sink 1:0" }));
    QStringList inputs;
    for (const AudioPortDevice& device : ports.devices(AudioPorts::Direction::input))
        inputs << device.name;
    EXPECT_EQ(inputs, QStringList({ "veltoro_test_source" }));
    EXPECT_EQ(
        ports.deviceFor(AudioPorts::Direction::output, AudioPortDescription::fromAlsaName("USB: Audio (hw:1,0)")).name,
        "veltoro_usb_sink");

    // The lists and the device are one client of the server.
    QProcess pactl;
    QProcessEnvironment clientEnvironment = QProcessEnvironment::systemEnvironment();
    clientEnvironment.insert("PULSE_SERVER", "unix:" + socket);
    pactl.setProcessEnvironment(clientEnvironment);
    pactl.start("pactl", { "-f", "json", "list", "clients" });
    if (pactl.waitForFinished(10000) && pactl.exitCode() == 0) {
        int ours = 0;
        for (const QJsonValue& client : QJsonDocument::fromJson(pactl.readAllStandardOutput()).array())
            ours += client.toObject().value("properties").toObject().value("application.name").toString() == "Veltoro";
        EXPECT_EQ(ours, 1) << "clients of ours on the server";
    }

    const Answer refused = choose(ports, AudioPorts::Direction::output, output.name, "analog-output-headphones");
    ASSERT_TRUE(refused.answered);
    EXPECT_FALSE(refused.done);
    EXPECT_FALSE(refused.error.isEmpty());

    // The server goes: no devices any more.
    server.terminate();
    server.waitForFinished(5000);
    EXPECT_TRUE(QTest::qWaitFor([&ports] { return !ports.device(AudioPorts::Direction::output).isValid(); }, 60000));
    EXPECT_FALSE(ports.device(AudioPorts::Direction::input).isValid());

    // It comes back (a restart): connected again.
    QFile::remove(socket);
    server.start(program, arguments);
    ASSERT_TRUE(server.waitForStarted(5000));
    EXPECT_TRUE(QTest::qWaitFor([&ports] { return ports.device(AudioPorts::Direction::output).isValid(); }, 60000));

    // A preview's device beside it, made and gone again, takes nothing from the lists: they
    // still show the server's devices, and a choice still reaches the server.
    auto preview = std::make_unique<PulseAudioDevice>(AudioStreamDescription {}, AudioDeviceOptions {});
    const Answer besideThePreview
        = choose(ports, AudioPorts::Direction::output, output.name, "analog-output-headphones");
    preview.reset();
    const Answer afterThePreview
        = choose(ports, AudioPorts::Direction::output, output.name, "analog-output-headphones");
    for (const Answer& answer : { besideThePreview, afterThePreview }) {
        ASSERT_TRUE(answer.answered);
        EXPECT_EQ(answer.error, refused.error) << "the server's own refusal";
    }
    EXPECT_TRUE(ports.device(AudioPorts::Direction::output).isValid());
    EXPECT_EQ(ports.devices(AudioPorts::Direction::output).size(), 2);

    // The device goes: its connection with it, and the lists are empty.
    device.reset();
    EXPECT_TRUE(QTest::qWaitFor([&ports] { return !ports.device(AudioPorts::Direction::output).isValid(); }, 60000));
    EXPECT_FALSE(choose(ports, AudioPorts::Direction::output, output.name, "any").done);
    server.terminate();
    server.waitForFinished(5000);
}

} // namespace
