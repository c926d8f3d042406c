#include "platform/JackAudioDevice.h"

#include "platform/DesktopAudioDevice.h"
#include "platform/DrivenAudioDevice.h"
#include "support/Eventually.h"
#include "support/JackOnlyDesktop.h"
#include "support/JackRecorder.h"
#include "support/JackServer.h"
#include "support/JackTone.h"
#include "support/RenderedAudio.h"
#include "support/SteadySine.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

bool hasPort(const JackTone& lister, const QString& name, bool input)
{
    return lister.ports(("^" + QRegularExpression::escape(name) + "$").toUtf8().constData(), input).contains(name);
}

// Concert A at 44.1 kHz from the device's renderer.
void renderConcertA(AudioDevice& device, SineRenderer& sine)
{
    sine.step = 440.0 / 44100.0;
    device.setOutputRenderer(
        [&sine](uint64_t, int frames, float* samples, int channels) { sine(frames, samples, channels); });
}

// The desktop device's backends: JACK itself, and fakes for the sound server and ALSA (told
// to `fakes`, when given, as they are made).
DesktopAudioDevice::Backends jackBesideFakes(std::vector<DrivenAudioDevice*>* fakes = nullptr)
{
    auto fake = [fakes](const AudioStreamDescription& d, const AudioDeviceOptions& o) -> std::unique_ptr<AudioDevice> {
        auto device = std::make_unique<DrivenAudioDevice>(d, o);
        device->setDevices({ "default" }, { "default", "Speakers (hw:0,0)" });
        if (fakes)
            fakes->push_back(device.get());
        return device;
    };
    DesktopAudioDevice::Backends backends;
    backends.server = fake;
    backends.alsa = fake;
    backends.jack = [](const AudioStreamDescription& d, const AudioDeviceOptions& o) -> std::unique_ptr<AudioDevice> {
        return std::make_unique<JackAudioDevice>(d, o);
    };
    backends.serverExpected = [] { return true; };
    return backends;
}

// Each test on a JACK server of its own (the dummy driver, at the real pace), which the
// device is pointed at by name, as the musician's environment names it. The test's own
// clients (recorder, tone) reach it through JACK_DEFAULT_SERVER.
class JackAudioDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!JackServer::available())
            GTEST_SKIP() << "jackd (Debian's jackd2) is not installed";
        static int servers = 0;
        name_ = QStringLiteral("veltoro-jack-%1-%2").arg(QCoreApplication::applicationPid()).arg(++servers);
        server_ = std::make_unique<JackServer>(name_);
        ASSERT_TRUE(server_->isUp()) << server_->output().toStdString();
        savedEnvironment_ = qgetenv("JACK_DEFAULT_SERVER");
        savedServer_ = JackAudioDevice::serverName();
        qputenv("JACK_DEFAULT_SERVER", name_.toLocal8Bit());
        JackAudioDevice::setServerName(name_);
        AudioDevice::setPreferredOutputDevice({});
        AudioDevice::setPreferredInputDevice({});
    }

    void TearDown() override
    {
        // A case that ended libjack's calls and failed before it let them go again.
        JackAudioDevice::resumeLibjackCallsForTesting();
        if (server_)
            server_->stopOnceClientsClosed();
        server_.reset();
        if (!savedServer_.isEmpty()) {
            qputenv("JACK_DEFAULT_SERVER", savedEnvironment_);
            JackAudioDevice::setServerName(savedServer_);
        }
        AudioDevice::setPreferredOutputDevice({});
        AudioDevice::setPreferredInputDevice({});
    }

    // Ends the test's server once the device's client and then the test's own have closed.
    void endServer(const std::function<void()>& closeOwnClients)
    {
        server_->stopOnceClientsClosed(closeOwnClients);
        server_.reset();
    }

    static AudioDeviceOptions withMicrophone(bool on)
    {
        AudioDeviceOptions options;
        options.inputEnabled = on;
        return options;
    }

    QString name_;
    std::unique_ptr<JackServer> server_;
    QByteArray savedEnvironment_;
    QString savedServer_;
};

// Concert A rendered by the device's renderer reaches the server at its pitch, without a
// gap of ours: a discontinuity counts against the device only while the server reported
// no gap (xrunCount did not move), as a busy machine may make one.
TEST_F(JackAudioDeviceTest, ConcertAReachesTheServerAtItsPitch)
{
    JackAudioDevice device(AudioStreamDescription {}, withMicrophone(true));
    SineRenderer sine;
    renderConcertA(device, sine);
    QString error;
    ASSERT_TRUE(device.start(&error)) << error.toStdString();
    EXPECT_EQ(device.sampleRate(), 44100.0) << "the server's rate";
    EXPECT_GT(device.outputLatency(), 0.0);

    constexpr int seconds = 3;
    auto recorder = std::make_unique<JackRecorder>("veltoro-test-recorder", static_cast<std::size_t>(seconds * 44100));
    ASSERT_TRUE(recorder->isOpen());
    ASSERT_TRUE(recorder->connectFrom("^Veltoro:out$"));
    QTest::qWait(200); // the connection carries sound from the next cycle
    const uint64_t xrunsBefore = device.xrunCount();
    recorder->start();
    ASSERT_EVENTUALLY(recorder->frames().size() >= static_cast<std::size_t>(seconds * 44100), 60000);
    recorder->stop();
    const uint64_t xrunsDuring = device.xrunCount() - xrunsBefore;
    const std::vector<float> heard = recorder->frames();
    device.stop();

    const std::vector<float> steady = longestSteadyStretch(heard, 0.5, 440.0, 44100.0);
    ASSERT_GE(steady.size(), 44100u) << "a second without a gap";
    EXPECT_NEAR(RenderedAudio::fundamentalFrequency(steady, 44100), 440.0, 0.5);
    EXPECT_NEAR(RenderedAudio::rms(steady), 0.5 / std::sqrt(2.0), 0.01) << "at the level rendered";
    const std::size_t gaps = discontinuities(heard, 0.5, 440.0, 44100.0).size();
    if (xrunsDuring == 0)
        EXPECT_EQ(gaps, 0u) << "discontinuities while the server reported no gap";
    else
        std::printf("the server reported %llu gaps; %zu discontinuities heard\n",
            static_cast<unsigned long long>(xrunsDuring), gaps);
    endServer([&] { recorder.reset(); });
}

// The clients offered are those with ports of each direction, by client name: "system" for
// the server's own ports both ways, and a program with only an output port as a microphone
// alone. Not our own client.
TEST_F(JackAudioDeviceTest, OffersTheServersClientsByNameForEachDirection)
{
    auto tone = std::make_unique<JackTone>("micplay", 440.0, 0.3f);
    ASSERT_TRUE(tone->isOpen());
    JackAudioDevice device(AudioStreamDescription {}, withMicrophone(true));
    QString error;
    ASSERT_TRUE(device.rescanDevices(&error)) << error.toStdString();
    ASSERT_EVENTUALLY(device.inputDeviceNames().contains("micplay"), 10000);
    EXPECT_EQ(device.inputDeviceNames(), QStringList({ "system", "micplay" }));
    EXPECT_EQ(device.outputDeviceNames(), QStringList({ "system" }));
    EXPECT_EQ(device.currentOutputPort().name, "system") << "the physical ports by default";

    ASSERT_TRUE(device.start(&error)) << error.toStdString();
    QString again;
    ASSERT_TRUE(device.rescanDevices(&again));
    ASSERT_EVENTUALLY(!device.inputDeviceNames().isEmpty(), 10000);
    EXPECT_FALSE(device.outputDeviceNames().contains("Veltoro")) << device.outputDeviceNames().join(", ").toStdString();
    EXPECT_FALSE(device.inputDeviceNames().contains("Veltoro"));
    device.stop();
    endServer([&] { tone.reset(); });
}

// A tone at a program's port, chosen as the microphone by its client's name, reaches the
// input receiver at its pitch.
TEST_F(JackAudioDeviceTest, AToneAtAClientsPortReachesTheInputReceiver)
{
    auto tone = std::make_unique<JackTone>("micplay", 440.0, 0.3f);
    ASSERT_TRUE(tone->isOpen());
    AudioDevice::setPreferredInputDevice("micplay");
    JackAudioDevice device(AudioStreamDescription {}, withMicrophone(true));
    HeardInput input(3 * 44100);
    device.setInputReceiver(
        [&](uint64_t, int frames, const float* samples, int channels) { input.receive(frames, samples, channels); });
    QString error;
    ASSERT_TRUE(device.start(&error)) << error.toStdString();
    EXPECT_TRUE(device.inputDropReason().isEmpty()) << device.inputDropReason().toStdString();
    EXPECT_EQ(device.currentInputPort().name, "micplay");
    ASSERT_EVENTUALLY(input.written.load() == input.frames.size(), 60000);
    device.stop();

    // The first cycles may come before the wire does.
    const std::vector<float> heard = input.heard();
    const std::vector<float> steady = longestSteadyStretch({ heard.begin() + 22050, heard.end() }, 0.3, 440.0, 44100.0);
    ASSERT_GE(steady.size(), 22050u) << "half a second without a gap";
    EXPECT_NEAR(RenderedAudio::fundamentalFrequency(steady, 44100), 440.0, 0.5);
    EXPECT_NEAR(RenderedAudio::rms(steady), 0.3 / std::sqrt(2.0), 0.01);
    endServer([&] { tone.reset(); });
}

// Output only: the microphone's port goes, nothing else changes (the output's latency, the
// sound going on).
TEST_F(JackAudioDeviceTest, OutputOnlyDropsTheInputPortAndKeepsTheLatency)
{
    auto lister = std::make_unique<JackTone>("veltoro-test-lister", 440.0, 0.0f);
    ASSERT_TRUE(lister->isOpen());
    JackAudioDevice device(AudioStreamDescription {}, withMicrophone(true));
    std::atomic<long long> rendered { 0 };
    device.setOutputRenderer([&](uint64_t, int frames, float* samples, int channels) {
        std::fill(samples, samples + frames * channels, 0.0f);
        rendered += frames;
    });
    QString error;
    ASSERT_TRUE(device.start(&error)) << error.toStdString();
    ASSERT_TRUE(hasPort(*lister, "Veltoro:in", true));
    ASSERT_TRUE(hasPort(*lister, "Veltoro:out", false));
    const double latency = device.outputLatency();
    EXPECT_GT(latency, 0.0);

    ASSERT_TRUE(device.setInputEnabled(false, &error)) << error.toStdString();
    EXPECT_FALSE(device.isInputEnabled());
    EXPECT_FALSE(hasPort(*lister, "Veltoro:in", true));
    EXPECT_TRUE(hasPort(*lister, "Veltoro:out", false));
    EXPECT_EQ(device.outputLatency(), latency);
    EXPECT_TRUE(device.isRunning());
    const long long before = rendered.load();
    ASSERT_EVENTUALLY(rendered.load() > before + 44100 / 10, 60000);

    // And back on: the port returns, on the same running client.
    ASSERT_TRUE(device.setInputEnabled(true, &error)) << error.toStdString();
    EXPECT_TRUE(hasPort(*lister, "Veltoro:in", true));
    EXPECT_EQ(device.outputLatency(), latency);
    device.stop();
    endServer([&] { lister.reset(); });
}

// The server goes away under the running device: interrupted() once. When a server of that
// name runs again, readyToStart() follows, and start() plays again on it.
TEST_F(JackAudioDeviceTest, AServerThatWentAwayIsFoundAgainWhenItReturns)
{
    JackAudioDevice device(AudioStreamDescription {}, withMicrophone(true));
    SineRenderer sine;
    sine.step = 440.0 / 44100.0;
    device.setOutputRenderer(
        [&](uint64_t, int frames, float* samples, int channels) { sine(frames, samples, channels); });
    QSignalSpy interrupted(&device, &AudioDevice::interrupted);
    QSignalSpy ready(&device, &AudioDevice::readyToStart);
    QString error;
    ASSERT_TRUE(device.start(&error)) << error.toStdString();

    ASSERT_TRUE(server_->stop());
    ASSERT_EVENTUALLY(interrupted.size() >= 1, 30000);
    EXPECT_FALSE(device.isRunning());
    EXPECT_TRUE(device.canReconnect());
    // Asked while the server is away: refused at once, not waited for.
    EXPECT_FALSE(device.start(&error));
    ASSERT_EVENTUALLY(JackAudioDevice::pendingClosesForTesting() == 0, 30000);

    server_.reset();
    server_ = std::make_unique<JackServer>(name_);
    ASSERT_TRUE(server_->isUp()) << server_->output().toStdString();
    ASSERT_EVENTUALLY(ready.size() >= 1, 30000);
    EXPECT_EQ(interrupted.size(), 1) << "told once";
    ASSERT_TRUE(device.start(&error)) << error.toStdString();

    auto recorder = std::make_unique<JackRecorder>("veltoro-test-recorder", 44100);
    ASSERT_TRUE(recorder->isOpen());
    ASSERT_TRUE(recorder->connectFrom("^Veltoro:out$"));
    QTest::qWait(200);
    recorder->start();
    ASSERT_EVENTUALLY(recorder->frames().size() >= 44100u, 60000);
    recorder->stop();
    device.stop();
    const std::vector<float> steady = longestSteadyStretch(recorder->frames(), 0.5, 440.0, 44100.0);
    EXPECT_GT(RenderedAudio::rms(steady), 0.3) << "sounds again";
    EXPECT_NEAR(RenderedAudio::fundamentalFrequency(steady, 44100), 440.0, 1.0);
    EXPECT_EQ(interrupted.size(), 1);
    endServer([&] { recorder.reset(); });
}

// A server that stops calling our client while it runs (stopped, as one starved of the
// processor for seconds) ends the stream with a word that says so, once; when the server
// runs again, readyToStart() tells, and a start plays again.
TEST_F(JackAudioDeviceTest, AServerThatStallsUnderTheStreamIsToldAndPlaysAgainOnceItAnswers)
{
    JackAudioDevice device(AudioStreamDescription {}, withMicrophone(true));
    QSignalSpy interrupted(&device, &AudioDevice::interrupted);
    QSignalSpy ready(&device, &AudioDevice::readyToStart);
    QString error;
    ASSERT_TRUE(device.start(&error)) << error.toStdString();
    server_->suspend();
    ASSERT_EVENTUALLY(interrupted.size() == 1, 30000);
    EXPECT_FALSE(device.isRunning());
    EXPECT_EQ(device.interruptionReason(), QStringLiteral("the JACK server \"%1\" does not answer").arg(name_));
    EXPECT_FALSE(device.start(&error)) << "refused while the server does not answer";
    EXPECT_TRUE(device.startRefusedForNow());
    QTest::qWait(1500);
    EXPECT_EQ(interrupted.size(), 1) << "told once";
    server_->resume();
    ASSERT_EVENTUALLY(ready.size() >= 1, 60000);
    ASSERT_TRUE(device.start(&error)) << error.toStdString();
    EXPECT_TRUE(device.interruptionReason().isEmpty());
    device.stop();
    endServer({});
}

// A chosen microphone that is not there at the start (a program started after us, or again
// after a restart of the server) is wired by itself once its client comes, in place of the
// server's own capture ports; ALSA's "jack" as the choice means those ports.
TEST_F(JackAudioDeviceTest, AChosenMicrophoneThatComesLaterIsWiredByItself)
{
    AudioDevice::setPreferredInputDevice("micplay");
    JackAudioDevice device(AudioStreamDescription {}, withMicrophone(true));
    HeardInput input(20 * 44100);
    device.setInputReceiver(
        [&](uint64_t, int frames, const float* samples, int channels) { input.receive(frames, samples, channels); });
    QString error;
    ASSERT_TRUE(device.start(&error)) << error.toStdString();
    EXPECT_EQ(device.currentInputPort().name, "system") << "the server's own, meanwhile";
    auto tone = std::make_unique<JackTone>("micplay", 440.0, 0.3f);
    ASSERT_TRUE(tone->isOpen());
    ASSERT_EVENTUALLY(device.currentInputPort().name == "micplay", 30000);
    const size_t wired = input.written.load();
    ASSERT_EVENTUALLY(input.written.load() > wired + 44100, 30000);
    device.stop();
    const std::vector<float> heard = input.heard();
    const std::vector<float> steady = longestSteadyStretch(
        { heard.begin() + static_cast<std::ptrdiff_t>(wired), heard.end() }, 0.3, 440.0, 44100.0);
    ASSERT_GE(steady.size(), 22050u);
    EXPECT_NEAR(RenderedAudio::fundamentalFrequency(steady, 44100), 440.0, 0.5);

    EXPECT_TRUE(device.choiceMeansDefault("jack"));
    EXPECT_FALSE(device.choiceMeansDefault("micplay"));
    endServer([&] { tone.reset(); });
}

// A server that takes the connection and then answers nothing (stopped, as one starved of
// the processor) holds no start for long: it fails, and once the server answers,
// readyToStart() says a start can go.
TEST_F(JackAudioDeviceTest, AServerThatDoesNotAnswerHoldsNoStart)
{
    JackAudioDevice device(AudioStreamDescription {}, withMicrophone(false));
    QSignalSpy ready(&device, &AudioDevice::readyToStart);
    server_->suspend();
    QString error;
    EXPECT_FALSE(device.start(&error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(device.unansweredReason(), error) << "what does not answer is JACK";
    server_->resume();
    ASSERT_EVENTUALLY(ready.size() >= 1, 60000);
    EXPECT_TRUE(device.unansweredReason().isEmpty());
    ASSERT_TRUE(device.start(&error)) << error.toStdString();
    device.stop();
    endServer({});
}

// On the desktop device, a stored choice of a JACK client ("system") plays through JACK, found
// by the JACK backend's own look at the server; another choice, on another backend, leaves no
// port of ours on the server.
TEST_F(JackAudioDeviceTest, TheDesktopDevicePlaysAJackChoiceThroughJackAndLeavesItForAnother)
{
    auto lister = std::make_unique<JackTone>("veltoro-test-lister", 440.0, 0.0f);
    ASSERT_TRUE(lister->isOpen());
    AudioDevice::setPreferredOutputDevice("system");
    DesktopAudioDevice device(AudioStreamDescription {}, withMicrophone(true), jackBesideFakes());
    // The JACK backend's look at the server ends later than the device's making on a busy
    // machine (its client takes longer to open than the device waits); its lists come then.
    ASSERT_EVENTUALLY(device.outputDeviceNames().contains("system"), 60000)
        << device.outputDeviceNames().join(", ").toStdString();
    QString error;
    ASSERT_TRUE(device.start(&error)) << error.toStdString();
    EXPECT_EQ(device.activeBackend(), DesktopAudioDevice::Backend::jack);
    EXPECT_TRUE(hasPort(*lister, "Veltoro:out", false));
    EXPECT_EQ(device.inputDeviceNames().value(0), "system") << "JACK's microphones";

    device.stop();
    AudioDevice::setPreferredOutputDevice("Speakers (hw:0,0)");
    ASSERT_TRUE(device.start(&error)) << error.toStdString();
    EXPECT_EQ(device.activeBackend(), DesktopAudioDevice::Backend::alsa);
    EXPECT_TRUE(lister->ports("^Veltoro", false).isEmpty());
    EXPECT_TRUE(lister->ports("^Veltoro", true).isEmpty());
    device.stop();
    endServer([&] { lister.reset(); });
}

// A desktop whose only audio system is JACK (no sound server, a card ALSA cannot open beside
// it) with nothing stored: the default plays through JACK's system ports, heard at our output
// port, and the microphones offered are JACK's capture clients, the server's own and a
// program's.
TEST_F(JackAudioDeviceTest, OnADesktopWithOnlyJackTheDefaultPlaysThroughItsSystemPorts)
{
    auto microphone = std::make_unique<JackTone>("micplay", 440.0, 0.3f);
    ASSERT_TRUE(microphone->isOpen());
    DesktopAudioDevice device(AudioStreamDescription {}, withMicrophone(true), jackOnlyDesktop());
    // On a busy machine JACK's first look may end after the device waited for it.
    ASSERT_EVENTUALLY(device.chosenBackend() == DesktopAudioDevice::Backend::jack, 60000)
        << device.outputDeviceNames().join(", ").toStdString();
    SineRenderer sine;
    renderConcertA(device, sine);
    QString error;
    ASSERT_TRUE(device.start(&error)) << error.toStdString();
    EXPECT_EQ(device.activeBackend(), DesktopAudioDevice::Backend::jack);
    EXPECT_EQ(device.currentOutputPort().name, "system");
    EXPECT_TRUE(device.outputDeviceNames().contains("system"));
    ASSERT_EVENTUALLY(device.inputDeviceNames().contains("micplay"), 10000);
    EXPECT_EQ(device.inputDeviceNames(), QStringList({ "system", "micplay" }));

    auto recorder = std::make_unique<JackRecorder>("veltoro-test-recorder", 44100u);
    ASSERT_TRUE(recorder->isOpen());
    ASSERT_TRUE(recorder->connectFrom("^Veltoro:out$"));
    recorder->start();
    ASSERT_EVENTUALLY(recorder->framesRecorded() >= 44100u, 60000);
    recorder->stop();
    EXPECT_GT(RenderedAudio::rms(recorder->frames()), 0.1) << "the sound reaches JACK";
    device.stop();
    endServer([&] {
        recorder.reset();
        microphone.reset();
    });
}

// How long ago a clock started, against the age at which a JACK call is taken as stuck: a
// machine that held the test that long makes a slow server a stuck one, which is no fault of
// the device's, and the test says so rather than failing or passing silently.
bool machineHeldTheTest(const QElapsedTimer& since)
{
    if (since.elapsed() < JackAudioDevice::stuckCallMs)
        return false;
    std::printf("the machine held the test for %lld ms, past the %d ms after which a JACK call is stuck\n",
        static_cast<long long>(since.elapsed()), JackAudioDevice::stuckCallMs);
    return true;
}

// A stored JACK choice with a server slow to answer its first look (stopped across the
// desktop device's making and first start, as one starved of the processor, then continued):
// the start waits for JACK rather than going elsewhere, and the first sound plays through
// JACK. Nothing ever played on another system.
TEST_F(JackAudioDeviceTest, AStoredJackChoiceWaitsForAServerSlowToAnswerAndPlaysThroughJackFromItsFirstSound)
{
    auto lister = std::make_unique<JackTone>("veltoro-test-lister", 440.0, 0.0f);
    ASSERT_TRUE(lister->isOpen());
    AudioDevice::setPreferredOutputDevice("system");
    QElapsedTimer stopped;
    stopped.start();
    server_->suspend();
    std::vector<DrivenAudioDevice*> fakes;
    DesktopAudioDevice device(AudioStreamDescription {}, withMicrophone(true), jackBesideFakes(&fakes));
    QSignalSpy ready(&device, &AudioDevice::readyToStart);
    QString error;
    const bool started = device.start(&error);
    if (machineHeldTheTest(stopped)) {
        server_->resume();
        device.stop();
        endServer([&] { lister.reset(); });
        GTEST_SKIP();
    }
    EXPECT_FALSE(started) << "went to another system while JACK had not answered yet";
    EXPECT_TRUE(device.startRefusedForNow());
    EXPECT_FALSE(device.isRunning());
    EXPECT_FALSE(error.contains("does not answer")) << error.toStdString();

    server_->resume();
    ASSERT_EVENTUALLY(ready.size() >= 1, 60000);
    ASSERT_TRUE(device.start(&error)) << error.toStdString();
    EXPECT_EQ(device.activeBackend(), DesktopAudioDevice::Backend::jack);
    EXPECT_TRUE(hasPort(*lister, "Veltoro:out", false));
    for (const DrivenAudioDevice* fake : fakes)
        EXPECT_EQ(fake->startCount(), 0) << "played through another system";
    device.stop();
    endServer([&] { lister.reset(); });
}

// A server that does not answer at all (stopped for good, as far as the device can tell):
// once its call is taken as stuck, the stored JACK choice plays on the default meanwhile. The
// JACK backend's look goes on, and once the server answers, the device tells that the route
// is outdated; the next start plays the choice through JACK.
TEST_F(JackAudioDeviceTest, AStoredJackChoicePlaysOnTheDefaultWhileJackIsStuckAndMovesToJackOnceItAnswers)
{
    auto lister = std::make_unique<JackTone>("veltoro-test-lister", 440.0, 0.0f);
    ASSERT_TRUE(lister->isOpen());
    AudioDevice::setPreferredOutputDevice("system");
    server_->suspend();
    DesktopAudioDevice device(AudioStreamDescription {}, withMicrophone(true), jackBesideFakes());
    QSignalSpy changed(&device, &AudioDevice::deviceChanged);
    QString error;
    ASSERT_EVENTUALLY(device.start(&error), 60000);
    EXPECT_EQ(device.activeBackend(), DesktopAudioDevice::Backend::server);
    EXPECT_FALSE(device.routeOutdated());

    server_->resume();
    ASSERT_EVENTUALLY(device.routeOutdated(), 60000) << device.outputDeviceNames().join(", ").toStdString();
    EXPECT_GE(changed.size(), 1);
    device.stop();
    ASSERT_TRUE(device.start(&error)) << error.toStdString();
    EXPECT_EQ(device.activeBackend(), DesktopAudioDevice::Backend::jack);
    EXPECT_TRUE(hasPort(*lister, "Veltoro:out", false));
    device.stop();
    endServer([&] { lister.reset(); });
}

// A look at the server under way for a while (a busy machine, a server slow to take a client)
// is no sign of a server that does not answer: a start waits for it, plays once the server
// answers, and never says the server does not answer.
TEST_F(JackAudioDeviceTest, AStartBehindASlowLookWaitsForItAndNeverSaysTheServerDoesNotAnswer)
{
    JackAudioDevice device(AudioStreamDescription {}, withMicrophone(false));
    QSignalSpy ready(&device, &AudioDevice::readyToStart);
    QElapsedTimer stopped;
    stopped.start();
    server_->suspend();
    QString error;
    ASSERT_TRUE(device.rescanDevices(&error));
    EXPECT_TRUE(device.listsAwaited()) << "the look waits on the stopped server";
    server_->resume();
    if (!device.start(&error)) {
        EXPECT_FALSE(error.contains("does not answer")) << error.toStdString();
        EXPECT_TRUE(device.startRefusedForNow());
        std::printf("the server took longer than the start waits: %s\n", qPrintable(error));
        ASSERT_EVENTUALLY(ready.size() >= 1, 60000);
        ASSERT_TRUE(device.start(&error)) << error.toStdString();
    }
    EXPECT_TRUE(device.isRunning());
    EXPECT_FALSE(device.listsAwaited());
    device.stop();
    endServer({});
}

// The process's end lets no thread of ours end inside libjack's open or close (which may
// leave JACK's store, shared by every JACK program of the user, locked for good) unless it
// waits on a server that does not answer: an open that waits on a stopped server is not
// waited for, and once the end has come, no later open or close goes in.
TEST_F(JackAudioDeviceTest, TheProcesssEndLeavesAnOpenThatWaitsOnTheServerAndKeepsLaterCallsOut)
{
    JackAudioDevice device(AudioStreamDescription {}, withMicrophone(false));
    QSignalSpy ready(&device, &AudioDevice::readyToStart);
    server_->suspend();
    QString error;
    EXPECT_FALSE(device.start(&error)) << "the open waits on the server";
    QElapsedTimer ending;
    ending.start();
    EXPECT_FALSE(JackAudioDevice::endLibjackCalls(5000));
    EXPECT_LT(ending.elapsed(), 2000) << "the end waited on the stopped server";
    server_->resume();

    // The open under way returns once the server runs; the client it brought waits for a
    // start. Let go, its close is asked for at once, and stays held back (a close goes
    // through within milliseconds otherwise).
    ASSERT_EVENTUALLY(ready.size() >= 1, 60000);
    device.stop();
    ASSERT_EQ(JackAudioDevice::pendingClosesForTesting(), 1);
    QTest::qWait(300);
    EXPECT_EQ(JackAudioDevice::pendingClosesForTesting(), 1);
    JackAudioDevice::resumeLibjackCallsForTesting();
    ASSERT_EVENTUALLY(JackAudioDevice::pendingClosesForTesting() == 0, 30000);
    endServer({});
}

// A close asked for before the end is made before it, while the server answers.
TEST_F(JackAudioDeviceTest, TheProcesssEndLetsTheClosesAskedForEnd)
{
    JackAudioDevice device(AudioStreamDescription {}, withMicrophone(false));
    QString error;
    ASSERT_TRUE(device.start(&error)) << error.toStdString();
    device.stop();
    EXPECT_TRUE(JackAudioDevice::endLibjackCalls(5000));
    EXPECT_EQ(JackAudioDevice::pendingClosesForTesting(), 0);
    JackAudioDevice::resumeLibjackCallsForTesting();
    endServer({});
}

// Each death of the server costs nothing that stays: the threads that closed the dead client
// and looked for the server's return are gone once it runs again.
TEST_F(JackAudioDeviceTest, RepeatedDeathsOfTheServerLeaveNoThreadBehind)
{
    auto threads
        = [] { return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(); };
    JackAudioDevice device(AudioStreamDescription {}, withMicrophone(true));
    QSignalSpy interrupted(&device, &AudioDevice::interrupted);
    QSignalSpy ready(&device, &AudioDevice::readyToStart);
    QString error;
    qsizetype running = 0;
    for (int death = 1; death <= 3; ++death) {
        SCOPED_TRACE(death);
        ASSERT_TRUE(device.start(&error)) << error.toStdString();
        if (death == 2)
            running = threads();
        ASSERT_TRUE(server_->stop());
        ASSERT_EVENTUALLY(interrupted.size() == death, 30000);
        ASSERT_EVENTUALLY(JackAudioDevice::pendingClosesForTesting() == 0, 30000);
        server_.reset();
        server_ = std::make_unique<JackServer>(name_);
        ASSERT_TRUE(server_->isUp()) << server_->output().toStdString();
        ASSERT_EVENTUALLY(ready.size() == death, 30000);
    }
    ASSERT_TRUE(device.start(&error)) << error.toStdString();
    ASSERT_EVENTUALLY(threads() <= running, 10000);
    device.stop();
    endServer({});
}

} // namespace
