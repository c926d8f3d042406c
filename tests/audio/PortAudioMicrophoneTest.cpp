// The microphone of a PortAudio stream on a JACK server of the test's own: which one opens
// beside the output when the chosen one is not there, what the musician is told when none
// can, and that turning input off lets the server's capture go. Each test runs in a child
// process of its own, as PortAudio stays on JACK for the rest of a process.
#include "audio/AudioService.h"
#include "audio/ConcertAOnThePatch.h"
#include "audio/PatchMessages.h"
#include "audio/PdDispatcher.h"
#include "platform/PortAudioDevice.h"
#include "support/ChildTestRun.h"
#include "support/Eventually.h"
#include "support/FakeTempoSession.h"
#include "support/JackServer.h"
#include "support/JackTone.h"
#include "support/RenderedAudio.h"
#include "support/SettledAudio.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Our stream's ports on the server (PortAudio's JACK client).
const char* const ourInputPorts = "^PortAudio[^:]*:in";
const char* const ourOutputPorts = "^PortAudio[^:]*:out";

// In the parent, runs the test in a child and checks that it passed (`jack` stays empty). In
// the child, starts a server of its own with that many capture ports, has the stream's
// output on the server's own ports ("system") and chooses the microphone `microphone`.
void onAJackServerOfTheChild(std::unique_ptr<JackServer>& jack, int captureChannels, const QString& microphone)
{
    if (!JackServer::available())
        GTEST_SKIP() << "jackd (Debian's jackd2) is not installed";
    if (!childtest::runsHere(180000))
        return;
    jack = std::make_unique<JackServer>(
        QStringLiteral("veltoro-mic-%1").arg(QCoreApplication::applicationPid()), 256, captureChannels);
    ASSERT_TRUE(jack->isUp()) << jack->output().toStdString();
    qputenv("JACK_DEFAULT_SERVER", jack->name().toLocal8Bit());
    // The system's own ALSA configuration, whose default microphone is not on JACK.
    qunsetenv("ALSA_CONFIG_PATH");
    ASSERT_TRUE(PortAudioDevice::restartLibrary(nullptr));
    AudioDevice::setPreferredOutputDevice(QStringLiteral("system"));
    AudioDevice::setPreferredInputDevice(microphone);
}

// What reaches a stream's input receiver, kept up to a capacity fixed beforehand.
class HeardInput {
public:
    explicit HeardInput(AudioDevice& device)
    {
        device.setInputReceiver([this](uint64_t, int frames, const float* samples, int) {
            size_t at = written_.load();
            const size_t count = std::min<size_t>(static_cast<size_t>(frames), buffer_.size() - at);
            std::copy(samples, samples + count, buffer_.begin() + static_cast<std::ptrdiff_t>(at));
            // Dropped when nextSecond started over meanwhile.
            written_.compare_exchange_strong(at, at + count);
        });
        device.setOutputRenderer([](uint64_t, int frames, float* samples, int channels) {
            std::fill(samples, samples + frames * channels, 0.0f);
        });
    }
    // Starts over from empty and waits for a second of input.
    std::vector<float> nextSecond()
    {
        written_ = 0;
        if (!eventually::waitFor([this] { return written_.load() >= buffer_.size(); }, 60000))
            return {};
        return buffer_;
    }

private:
    std::vector<float> buffer_ = std::vector<float>(44100);
    std::atomic<size_t> written_ { 0 };
};

// Runs a call that reopens the stream (`reopens` returns its success and its error) until it
// goes: on a busy machine the stream's close can take longer than a call waits on it, and the
// call is refused as "still closing" (the stream stays stopped, or runs on its output alone);
// it is made again once the closes have ended, as the audio settings do on closeEnded.
void reopensOnceClosesEnd(const std::function<bool(QString*)>& reopens)
{
    QString error;
    for (int tries = 0; !reopens(&error); ++tries) {
        ASSERT_TRUE(error.contains("still closing")) << error.toStdString();
        ASSERT_LT(tries, 20) << "refused again and again: " << error.toStdString();
        ASSERT_EVENTUALLY(PortAudioDevice::closingThreadsForTesting() == 0, 60000);
    }
}

// Looks for devices again with the stream running, and has it running again.
void rescansDevices(PortAudioDevice& device)
{
    ASSERT_NO_FATAL_FAILURE(reopensOnceClosesEnd([&](QString* error) {
        // A rescan refused once the stream had stopped leaves it stopped.
        return device.isRunning() ? device.rescanDevices(error)
                                  : PortAudioDevice::restartLibrary(error) && device.start(error);
    }));
}

// A stored microphone that is not there (a JACK client not started yet) beside an output on
// the server's own ports: the stream takes the server's capture ports, not PortAudio's
// default microphone (ALSA's, which cannot run with a JACK output: the tuner stayed deaf
// with "Illegal combination of I/O devices"). A tone fed to our input reaches the receiver;
// the microphones offered are the server's; and once the chosen client is there, a fresh
// look for devices opens it.
TEST(PortAudioMicrophoneOnJack, AChosenMicrophoneThatIsNotThereFallsBackToTheServersCapturePorts)
{
    std::unique_ptr<JackServer> jack;
    onAJackServerOfTheChild(jack, 2, QStringLiteral("veltoro-late-mic"));
    if (!jack || HasFatalFailure())
        return;

    PortAudioDevice device(AudioStreamDescription {}, AudioDeviceOptions {});
    HeardInput heard(device);
    QString error;
    ASSERT_TRUE(device.start(&error)) << error.toStdString();
    EXPECT_TRUE(device.isInputEnabled()) << device.inputDropReason().toStdString();
    EXPECT_EQ(device.inputDropReason(), "");
    EXPECT_EQ(device.currentInputPort().name, "system");
    EXPECT_EQ(device.inputDeviceNames(), QStringList({ "system" })) << "only microphones that run with the output";

    auto fed = std::make_unique<JackTone>("veltoro-fed-tone", 440.0, 0.3f);
    ASSERT_TRUE(fed->isOpen());
    ASSERT_GE(fed->connectTo(ourInputPorts), 1) << fed->ports(".*", true).join(' ').toStdString();
    std::vector<float> second = heard.nextSecond();
    ASSERT_FALSE(second.empty()) << "no input came";
    EXPECT_GT(RenderedAudio::rms(second), 0.1);
    EXPECT_NEAR(RenderedAudio::fundamentalFrequency(second, 44100), 440.0, 2.0);

    // The chosen microphone starts late; the device list looked at again finds and opens it.
    auto late = std::make_unique<JackTone>("veltoro-late-mic", 660.0, 0.3f);
    ASSERT_TRUE(late->isOpen());
    ASSERT_NO_FATAL_FAILURE(rescansDevices(device));
    EXPECT_EQ(device.currentInputPort().name, "veltoro-late-mic");
    EXPECT_TRUE(device.inputDeviceNames().contains("veltoro-late-mic"));
    EXPECT_TRUE(device.isInputEnabled());
    second = heard.nextSecond();
    ASSERT_FALSE(second.empty()) << "no input came";
    EXPECT_NEAR(RenderedAudio::fundamentalFrequency(second, 44100), 660.0, 2.0) << "PortAudio wired the chosen one";
    // PortAudio leaves the input latency of a client's ports unmeasured (some 97000 s).
    EXPECT_LT(device.inputLatency(), 1.0);
    device.stop();
    jack->stopOnceClientsClosed([&] {
        late.reset();
        fed.reset();
    });
}

// A server without capture ports of its own and a chosen microphone that is not there: the
// output runs alone, and the reason says so in the musician's words, not PortAudio's.
TEST(PortAudioMicrophoneOnJack, WithoutAMicrophoneOnTheServerTheReasonSaysWhatIsMissing)
{
    std::unique_ptr<JackServer> jack;
    onAJackServerOfTheChild(jack, 0, QStringLiteral("micplay"));
    if (!jack || HasFatalFailure())
        return;

    PortAudioDevice device(AudioStreamDescription {}, AudioDeviceOptions {});
    HeardInput heard(device);
    QString error;
    ASSERT_TRUE(device.start(&error)) << error.toStdString();
    EXPECT_FALSE(device.isInputEnabled());
    const QString reason = "the chosen microphone \u201Cmicplay\u201D is not there, and the JACK server has no "
                           "microphone of its own";
    EXPECT_EQ(device.inputDropReason(), reason);
    EXPECT_TRUE(device.inputDeviceNames().isEmpty());

    EXPECT_FALSE(device.setInputEnabled(true, &error));
    EXPECT_EQ(error, reason);
    EXPECT_TRUE(device.isRunning()) << "the output goes on";

    AudioDevice::setPreferredInputDevice({});
    EXPECT_FALSE(device.setInputEnabled(true, &error));
    EXPECT_EQ(error, "the JACK server has no microphone of its own");
    device.stop();
    jack->stopOnceClientsClosed();
}

// A chosen microphone that PortAudio saw when it last looked, gone by the time the stream
// opens (its JACK client ended; PortAudio says "Unanticipated host error"): the server's
// own capture ports open instead, and on a server without them the output runs alone and
// the reason says what happened.
struct GoneMicrophoneCase {
    const char* name;
    int captureChannels;
};

void PrintTo(const GoneMicrophoneCase& gone, std::ostream* out) { *out << gone.name; }

class PortAudioMicrophoneGoneOnJack : public ::testing::TestWithParam<GoneMicrophoneCase> { };

TEST_P(PortAudioMicrophoneGoneOnJack, AMicrophoneGoneSinceTheLastLookFallsBackOrIsToldInPlainWords)
{
    std::unique_ptr<JackServer> jack;
    onAJackServerOfTheChild(jack, GetParam().captureChannels, QStringLiteral("veltoro-gone-mic"));
    if (!jack || HasFatalFailure())
        return;
    auto gone = std::make_unique<JackTone>("veltoro-gone-mic", 440.0, 0.3f);
    ASSERT_TRUE(gone->isOpen());
    ASSERT_TRUE(PortAudioDevice::restartLibrary(nullptr));
    PortAudioDevice device(AudioStreamDescription {}, AudioDeviceOptions {});
    ASSERT_EQ(device.currentInputPort().name, "veltoro-gone-mic");
    gone.reset();

    HeardInput heard(device);
    QString error;
    ASSERT_TRUE(device.start(&error)) << error.toStdString();
    if (GetParam().captureChannels > 0) {
        EXPECT_TRUE(device.isInputEnabled()) << device.inputDropReason().toStdString();
        EXPECT_EQ(device.inputDropReason(), "");
        EXPECT_EQ(device.currentInputPort().name, "system");
        EXPECT_FALSE(heard.nextSecond().empty()) << "the microphone side runs";
    } else {
        EXPECT_FALSE(device.isInputEnabled());
        EXPECT_EQ(device.inputDropReason(),
            "the microphone \u201Cveltoro-gone-mic\u201D cannot record: it is gone, it has no capture device, or "
            "another program holds it");
    }
    EXPECT_TRUE(device.isRunning());
    device.stop();
    jack->stopOnceClientsClosed();
}

INSTANTIATE_TEST_SUITE_P(Servers, PortAudioMicrophoneGoneOnJack,
    ::testing::Values(GoneMicrophoneCase { "WithCapturePorts", 2 }, GoneMicrophoneCase { "WithoutCapturePorts", 0 }),
    [](const auto& info) { return std::string(info.param.name); });

// Output Only on a running duplex stream: the stream reopens on the output alone, so none of
// our capture ports remains on the server (its microphone is let go), while the output plays
// on. Turned off again, the capture comes back and the tuner hears the microphone.
TEST(PortAudioMicrophoneOnJack, OutputOnlyClosesTheCaptureAndTurnedOffTheTunerHearsAgain)
{
    std::unique_ptr<JackServer> jack;
    onAJackServerOfTheChild(jack, 2, QStringLiteral("system"));
    if (!jack || HasFatalFailure())
        return;

    AudioService& service = AudioService::sharedInstance();
    ASSERT_NO_FATAL_FAILURE(openTheApplicationsPatch());
    std::vector<float> notes;
    PdFunctionListener tuner;
    tuner.onList = [&notes](const std::vector<float>& values, const std::string&) {
        if (values.size() == 5)
            notes.push_back(values[3]);
    };
    PdDispatcher::shared().addListener(&tuner, patch::tuner::tuningData);
    auto fed = std::make_unique<JackTone>("veltoro-fed-tone", 440.0, 0.3f);
    ASSERT_TRUE(fed->isOpen());

    service.setupAudio(true);
    settleAudio();
    ASSERT_TRUE(service.isAudioRunning());
    const AudioSnapshot& device = service.snapshot();
    ASSERT_TRUE(device.inputEnabled);
    ASSERT_EQ(fed->connectTo(ourInputPorts), 1);
    ASSERT_EVENTUALLY(!notes.empty() && notes.back() == 69.0f, 60000);

    service.disableInput();
    settleAudio();
    EXPECT_FALSE(device.inputEnabled);
    // The output comes back at once, or once the close of the duplex stream has ended.
    ASSERT_EVENTUALLY(device.audioRunning, 60000) << "the output plays on";
    EXPECT_EQ(fed->ports(ourInputPorts, true), QStringList()) << "the capture is still open";
    EXPECT_EQ(fed->ports(ourOutputPorts, false).size(), 1);
    EXPECT_TRUE(service.isAudioRunning());

    QSignalSpy enabled(&service, &AudioService::inputEnableFinished);
    service.enableInputAndReport();
    settleAudio();
    ASSERT_EQ(enabled.count(), 1);
    ASSERT_TRUE(enabled[0][1].toBool()) << enabled[0][2].toString().toStdString();
    // Made at once, or kept and made once the close of the output-only stream has ended.
    ASSERT_EVENTUALLY(device.inputEnabled && device.audioRunning && fed->ports(ourInputPorts, true).size() == 1, 60000);
    ASSERT_EQ(fed->connectTo(ourInputPorts), 1);
    notes.clear();
    ASSERT_EVENTUALLY(!notes.empty() && notes.back() == 69.0f, 60000);

    PdDispatcher::shared().removeAllListeners(&tuner);
    service.stopAudio();
    settleAudio();
    AudioDevice::setPreferredOutputDevice({});
    AudioDevice::setPreferredInputDevice({});
    jack->stopOnceClientsClosed([&] { fed.reset(); });
}

} // namespace
