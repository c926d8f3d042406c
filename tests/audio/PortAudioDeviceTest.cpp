// The PortAudio controller against ALSA's null device: a real stream, no sound card.
#include "platform/PortAudioDevice.h"

#include "audio/AudioService.h"
#include "audio/ConcertAOnThePatch.h"
#include "audio/DeviceController.h"
#include "audio/LinkTickContext.h"
#include "audio/PatchMessages.h"
#include "audio/PdBase.h"
#include "platform/AudioFilePlayer.h"
#include "support/AudioFileProbe.h"
#include "support/BusyProcessors.h"
#include "support/ChildTestRun.h"
#include "support/Eventually.h"
#include "support/FakeTempoSession.h"
#include "support/JackRecorder.h"
#include "support/JackServer.h"
#include "support/LogCapture.h"
#include "support/MadePortAudioDevice.h"
#include "support/RenderedAudio.h"
#include "support/SettledAudio.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <thread>

namespace {

// Points ALSA at a configuration of the test's own. PortAudio lists the devices once
// when it starts, and an earlier test of the process may have started it: start it again.
void useAlsaConfiguration(const QTemporaryDir& dir, const std::string& text)
{
    const std::string file = dir.filePath("asound.conf").toStdString();
    std::ofstream(file) << text;
    qputenv("ALSA_CONFIG_PATH", QByteArray("/usr/share/alsa/alsa.conf:") + file.c_str());
    PortAudioDevice::restartLibrary(nullptr);
}

// A stream that counts its render cycles.
struct CountingStream {
    CountingStream()
    {
        device.setOutputRenderer([this](uint64_t, int frames, float* samples, int channels) {
            ++cycles;
            std::fill(samples, samples + frames * channels, 0.0f);
        });
    }
    // Starts, tried again for up to retryMs while an earlier stream still closes, and
    // waits until the device calls it.
    void startsAndRuns(int retryMs)
    {
        QString error;
        if (retryMs > 0)
            ASSERT_EVENTUALLY(device.start(&error), retryMs);
        else
            ASSERT_TRUE(device.start(&error)) << error.toStdString();
        const long before = cycles.load();
        ASSERT_EVENTUALLY(cycles > before + 10, 60000);
    }

    std::atomic<long> cycles { 0 };
    PortAudioDevice device { AudioStreamDescription {}, AudioDeviceOptions {} };
    QSignalSpy interrupted { &device, &AudioDevice::interrupted };
};

TEST(PortAudioDevice, RunsADuplexStreamOnTheNullDeviceForASecond)
{
    QTemporaryDir dir;
    useAlsaConfiguration(dir, "pcm.!default { type null }\nctl.!default { type hw card 0 }\n");
    PortAudioDevice device(AudioStreamDescription {}, AudioDeviceOptions {});
    device.setPreferredBufferDuration(0.08);
    std::atomic<long> inputFrames { 0 }, outputFrames { 0 };
    std::atomic<int> largest { 0 }, wrongChannels { 0 };
    device.setInputReceiver([&](uint64_t, int frames, const float*, int channels) {
        inputFrames += frames;
        if (channels != 1)
            ++wrongChannels;
    });
    device.setOutputRenderer([&](uint64_t, int frames, float* samples, int channels) {
        outputFrames += frames;
        largest = std::max(largest.load(), frames);
        if (channels != 1)
            ++wrongChannels;
        std::fill(samples, samples + frames * channels, 0.0f);
    });

    QString error;
    ASSERT_TRUE(device.start(&error)) << error.toStdString();
    EXPECT_TRUE(device.isRunning());
    QTest::qWait(1000);
    // A loaded machine may have run no callback of either side yet.
    (void)QTest::qWaitFor([&] { return inputFrames.load() > 0 && outputFrames.load() > 0; }, 60000);
    device.stop();
    EXPECT_FALSE(device.isRunning());

    EXPECT_GT(outputFrames.load(), 0);
    EXPECT_GT(inputFrames.load(), 0);
    EXPECT_EQ(wrongChannels.load(), 0);
    EXPECT_LE(largest.load(), device.maximumFramesPerCallback()) << "buffers sized from it must hold every callback";
    EXPECT_GT(device.sampleRate(), 0.0);
    EXPECT_EQ(device.maximumFramesPerCallback() % 64, 0) << "whole blocks: the renderer needs no rings";
}

TEST(PortAudioDevice, AMissingDeviceIsAClearErrorNotACrash)
{
    QTemporaryDir dir;
    useAlsaConfiguration(dir, "pcm.!default { type hw card 97 }\nctl.!default { type hw card 97 }\n");
    PortAudioDevice device(AudioStreamDescription {}, AudioDeviceOptions {});
    device.setOutputRenderer([](uint64_t, int, float*, int) {});
    QString error;
    EXPECT_FALSE(device.start(&error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(device.isRunning());
    device.stop(); // harmless when nothing runs
}

// A default device without a microphone: the stream runs output only and says why, for
// the musician to be told (the application's alert and tuner).
TEST(PortAudioDevice, WithoutAMicrophoneTheOutputRunsAloneAndSaysWhy)
{
    QTemporaryDir dir;
    // Its only device plays and cannot record (an asym PCM without a capture side).
    useAlsaConfiguration(
        dir, "pcm.!default { type asym; playback.pcm { type null } }\nctl.!default { type hw card 0 }\n");
    PortAudioDevice device(AudioStreamDescription {}, AudioDeviceOptions {});
    std::atomic<long> outputFrames { 0 };
    device.setOutputRenderer([&](uint64_t, int frames, float* samples, int channels) {
        outputFrames += frames;
        std::fill(samples, samples + frames * channels, 0.0f);
    });
    QString error;
    ASSERT_TRUE(device.start(&error)) << error.toStdString();
    ASSERT_EVENTUALLY(outputFrames.load() > 0, 60000);
    EXPECT_FALSE(device.isInputEnabled());
    EXPECT_FALSE(device.inputDropReason().isEmpty());

    // Switching the microphone on still finds none: it fails with the reason, the output on.
    EXPECT_FALSE(device.setInputEnabled(true, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(device.isRunning());
    device.stop();

    AudioDeviceOptions outputOnly;
    outputOnly.inputEnabled = false;
    PortAudioDevice chosen(AudioStreamDescription {}, outputOnly);
    ASSERT_TRUE(chosen.start(&error)) << error.toStdString();
    EXPECT_TRUE(chosen.inputDropReason().isEmpty()) << "output only by choice is no drop";
    chosen.stop();
}

// Output Only costs no latency: the stream reopened without the capture asks for the same
// preferred duration, in the same form (no buffer size of ours), as the duplex stream, and
// the device buffers as much; its callbacks still fit the buffers sized for the renderer.
TEST(PortAudioDevice, AnOutputOnlyStreamBuffersAsLittleAsTheDuplexOne)
{
    QTemporaryDir dir;
    useAlsaConfiguration(dir, "pcm.!default { type null }\nctl.!default { type hw card 0 }\n");
    PortAudioDevice device(AudioStreamDescription {}, AudioDeviceOptions {});
    device.setPreferredBufferDuration(0.08);
    std::atomic<long> cycles { 0 };
    std::atomic<int> largest { 0 };
    device.setOutputRenderer([&](uint64_t, int frames, float* samples, int channels) {
        ++cycles;
        largest = std::max(largest.load(), frames);
        std::fill(samples, samples + frames * channels, 0.0f);
    });
    QString error;
    ASSERT_TRUE(device.start(&error)) << error.toStdString();
    ASSERT_TRUE(device.isInputEnabled());
    const double duplex = device.outputLatency();
    EXPECT_GT(duplex, 0.0);

    // The reopen may find its own close still running: started again once it has ended.
    device.setInputEnabled(false, &error);
    ASSERT_EVENTUALLY(device.isRunning() || device.start(&error), 60000);
    ASSERT_TRUE(device.isRunning());
    EXPECT_FALSE(device.isInputEnabled());
    const long before = cycles.load();
    ASSERT_EVENTUALLY(cycles.load() > before + 10, 60000);
    // PortAudio's ALSA layer rounds a duplex stream's buffer down to whole periods of both
    // sides (3072 frames for the 3528 of 80 ms), an output-only one not: as much as a
    // period apart, never a buffer of ours on top (4096 frames: 186 ms).
    EXPECT_NEAR(device.outputLatency(), duplex, 0.015)
        << "output only " << device.outputLatency() * 1000 << " ms, duplex " << duplex * 1000 << " ms";
    EXPECT_LE(device.outputLatency(), DeviceController::preferredBufferDuration + 0.001);
    EXPECT_LE(largest.load(), device.maximumFramesPerCallback());
    device.stop();
    ASSERT_EVENTUALLY(PortAudioDevice::closingThreadsForTesting() == 0, 60000);
}

// A close that holds on inside PortAudio, for as long as the test wants: the closing
// thread waits in it (holding the stream-calls gate) until it is let go on.
class HeldClose {
public:
    HeldClose()
    {
        PortAudioDevice::setBeforeCloseForTesting([this] {
            std::unique_lock lock(mutex_);
            held_ = true;
            changed_.notify_all();
            changed_.wait(lock, [this] { return released_; });
        });
    }
    ~HeldClose()
    {
        PortAudioDevice::setBeforeCloseForTesting({});
        release();
    }
    bool waitUntilHeld()
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(60), [this] { return held_; });
    }
    void release()
    {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool released_ = false;
};

// A close left behind (it takes longer than closeWaitMs: held on here) and a restart of
// PortAudio meanwhile, as the Audio settings' device list does: the restart neither closes
// the stream on its caller's thread (a stalled JACK abort, or a dead sound server's close,
// would hold the window there) nor stops PortAudio under it. It is refused as "still
// closing", closeEnded() says when the close is over, and the restart goes through then.
TEST(PortAudioDevice, ARestartWaitsForAStreamLeftClosingAndGoesOnceItHasClosed)
{
    QTemporaryDir dir;
    useAlsaConfiguration(dir, "pcm.!default { type null }\nctl.!default { type hw card 0 }\n");
    LogCapture log;
    auto held = std::make_unique<HeldClose>();
    auto device = std::make_unique<PortAudioDevice>(AudioStreamDescription {}, AudioDeviceOptions {});
    QSignalSpy closeEnded(device.get(), &PortAudioDevice::closeEnded);
    device->setOutputRenderer(
        [](uint64_t, int frames, float* samples, int channels) { std::fill_n(samples, frames * channels, 0.0f); });
    QString error;
    ASSERT_TRUE(device->start(&error)) << error.toStdString();
    QElapsedTimer clock;
    clock.start();
    device->stop(); // waits closeWaitMs, then leaves the close behind
    EXPECT_LT(clock.elapsed(), 30000);
    ASSERT_TRUE(held->waitUntilHeld());

    QString why;
    clock.restart();
    EXPECT_FALSE(PortAudioDevice::restartLibrary(&why));
    EXPECT_TRUE(why.contains("still closing")) << why.toStdString();
    EXPECT_LT(clock.elapsed(), 30000);
    EXPECT_EQ(PortAudioDevice::restartRefusal(), why);

    held->release();
    ASSERT_EVENTUALLY(PortAudioDevice::closingThreadsForTesting() == 0, 60000);
    ASSERT_EVENTUALLY(closeEnded.size() >= 1, 60000);
    EXPECT_FALSE(PortAudioDevice::restartRefusal().has_value());
    EXPECT_TRUE(PortAudioDevice::restartLibrary(&why)) << why.toStdString();
    EXPECT_FALSE(log.containsText("could not be closed")) << log.lines().join('\n').toStdString();
    held.reset();
    device.reset();

    // PortAudio runs on: a new stream opens, runs and closes.
    CountingStream stream;
    ASSERT_NO_FATAL_FAILURE(stream.startsAndRuns(0));
    stream.device.stop();
    ASSERT_EVENTUALLY(PortAudioDevice::closingThreadsForTesting() == 0, 60000);
}

// Output Only switched on while the stream's own close holds on (a stalled sound server's,
// JACK's at long periods): the start beside it is refused for the moment, the request is
// kept, and the output runs alone as soon as the close has ended; the sound never just stops.
TEST(PortAudioDevice, OutputOnlyAskedWhileTheCloseHoldsOnRunsOnceItHasClosed)
{
    QTemporaryDir dir;
    useAlsaConfiguration(dir, "pcm.!default { type null }\nctl.!default { type hw card 0 }\n");
    PdBase::shared().initialize();
    PatchHost host;
    host.setTempoSession(std::make_unique<FakeTempoSession>(), false);
    auto controller = std::make_unique<DeviceController>(host);
    controller->setupAudio(true);
    ASSERT_TRUE(controller->isAudioRunning());
    ASSERT_TRUE(controller->device()->isInputEnabled());
    QSignalSpy lost(controller.get(), &DeviceController::deviceLost);

    auto held = std::make_unique<HeldClose>();
    controller->disableInput();
    ASSERT_TRUE(held->waitUntilHeld());
    EXPECT_FALSE(controller->device()->isRunning());
    EXPECT_TRUE(controller->device()->startRefusedForNow());

    held->release();
    ASSERT_EVENTUALLY(controller->isAudioRunning(), 60000);
    EXPECT_TRUE(controller->device()->isRunning());
    EXPECT_FALSE(controller->device()->isInputEnabled());
    EXPECT_LE(lost.size(), 1) << "at most told once, when the close outlasted the quiet moment";
    controller->stopAudio();
    held.reset();
    controller.reset();
    ASSERT_EVENTUALLY(PortAudioDevice::closingThreadsForTesting() == 0, 60000);
    LinkTickContext::setSession(AudioService::sharedInstance().getLinkRef());
}

// A close of an ALSA stream that does not return (a killed sound server leaves it waiting
// in the pulse plugin for good; held here) is let go after hungCloseMs: a new stream opens
// and runs beside it, and no start ever waits on it for long. PortAudio is not restarted
// while it hangs, with a reason the musician can be given; once it returns after all,
// PortAudio can be restarted again.
TEST(PortAudioDevice, AStreamWhoseCloseNeverReturnsIsLetGoAndANewOneOpensBesideIt)
{
    QTemporaryDir dir;
    useAlsaConfiguration(dir, "pcm.!default { type null }\nctl.!default { type hw card 0 }\n");
    auto held = std::make_unique<HeldClose>();
    {
        CountingStream first;
        ASSERT_NO_FATAL_FAILURE(first.startsAndRuns(0));
        first.device.stop();
    }
    ASSERT_TRUE(held->waitUntilHeld());
    PortAudioDevice::setBeforeCloseForTesting({}); // later closes go as usual

    CountingStream second;
    QString error;
    if (!second.device.start(&error)) {
        // Refused, so it did not wait on the hung close until it was let go (the start would
        // have gone through then).
        EXPECT_TRUE(error.contains("still closing")) << error.toStdString();
        // Let go once it has run for hungCloseMs: a later start opens beside it.
        ASSERT_NO_FATAL_FAILURE(second.startsAndRuns(60000));
    } else {
        // A loaded machine came back here only after hungCloseMs.
        const long before = second.cycles.load();
        ASSERT_EVENTUALLY(second.cycles > before + 10, 60000);
    }
    QString why;
    EXPECT_FALSE(PortAudioDevice::restartLibrary(&why));
    EXPECT_TRUE(why.contains("never finished closing")) << why.toStdString();
    EXPECT_TRUE(why.contains("after Veltoro starts again")) << why.toStdString();
    EXPECT_TRUE(second.device.canReconnect());
    // The stream that replaced it stops and starts as usual meanwhile.
    second.device.stop();
    ASSERT_NO_FATAL_FAILURE(second.startsAndRuns(60000));
    second.device.stop();

    held->release();
    ASSERT_EVENTUALLY(PortAudioDevice::closingThreadsForTesting() == 0, 60000);
    EXPECT_FALSE(PortAudioDevice::restartRefusal().has_value());
    EXPECT_TRUE(PortAudioDevice::restartLibrary(&why)) << why.toStdString();
}

// The preview player on a real stream: it plays to its end and says so; stopping it
// is not an interruption.
TEST(PortAudioDevice, ThePreviewPlayerPlaysAFileToItsEndOnTheNullDevice)
{
    QTemporaryDir dir;
    useAlsaConfiguration(dir, "pcm.!default { type null }\nctl.!default { type hw card 0 }\n");
    const QString path = dir.filePath("tone.m4a");
    ASSERT_TRUE(makeWithFfmpeg("sine=frequency=440:sample_rate=44100:duration=0.5", { "-c:a", "aac" }, path));
    AudioFilePlayer player;
    QSignalSpy finished(&player, &AudioFilePlayer::finished);
    QSignalSpy interrupted(&player, &AudioFilePlayer::interruptionBegan);
    QString error;
    ASSERT_TRUE(player.open(path, &error)) << error.toStdString();
    ASSERT_TRUE(player.play(&error)) << error.toStdString();
    EXPECT_TRUE(finished.wait(60000));
    EXPECT_FALSE(player.isPlaying());

    EXPECT_EQ(interrupted.size(), 0);

    // A stream ended by stop() did not stop on its own.
    AudioDeviceOptions outputOnly;
    outputOnly.inputEnabled = false;
    PortAudioDevice device(AudioStreamDescription {}, outputOnly);
    QSignalSpy deviceInterrupted(&device, &AudioDevice::interrupted);
    ASSERT_TRUE(device.start(&error)) << error.toStdString();
    QTest::qWait(50);
    device.stop();
    QTest::qWait(200);
    EXPECT_EQ(deviceInterrupted.size(), 0);
}

// A test of PortAudio on a JACK server runs in a child process of its own, as PortAudio
// stays on JACK for the rest of a process. In the parent this runs the child and checks
// that it passed, and the test ends there (`jack` stays empty). In the child it starts a
// server of the child's own, chosen for both directions, and the test goes on with it.
void runOnAJackServerOfItsOwn(
    std::unique_ptr<JackServer>& jack, int periodFrames = 256, const QString& deviceName = QStringLiteral("system"))
{
    if (!JackServer::available())
        GTEST_SKIP() << "jackd (Debian's jackd2) is not installed";
    if (!childtest::runsHere(180000))
        return;
    jack = std::make_unique<JackServer>(
        QStringLiteral("veltoro-test-%1").arg(QCoreApplication::applicationPid()), periodFrames);
    ASSERT_TRUE(jack->isUp()) << jack->output().toStdString();
    qputenv("JACK_DEFAULT_SERVER", jack->name().toLocal8Bit());
    // The system's own ALSA configuration (a test before may have pointed ALSA at one of its own).
    qunsetenv("ALSA_CONFIG_PATH");
    PortAudioDevice::restartLibrary(nullptr);
    ASSERT_TRUE(
        PortAudioDevice(AudioStreamDescription {}, AudioDeviceOptions {}).outputDeviceNames().contains(deviceName));
    AudioDevice::setPreferredOutputDevice(deviceName);
    AudioDevice::setPreferredInputDevice(deviceName);
}

// A JACK server waits for no client: each of our callbacks there brings about one period
// of the server (256 frames here), never a whole buffer of 80 ms, whose work would have to
// fit into one period and, on a busy machine, would not (the server then skips our
// cycles, and their sound is lost). In a process of its own, as PortAudio stays on JACK.
TEST(PortAudioDevice, OnAJackServerEachCallbackBringsAboutOnePeriod)
{
    std::unique_ptr<JackServer> jack;
    runOnAJackServerOfItsOwn(jack);
    if (!jack || HasFatalFailure())
        return;

    PortAudioDevice device(AudioStreamDescription {}, AudioDeviceOptions {});
    std::atomic<int> callbacks { 0 };
    std::atomic<int> largest { 0 };
    std::atomic<long long> inputFrames { 0 };
    device.setInputReceiver([&](uint64_t, int frames, const float*, int) { inputFrames += frames; });
    device.setOutputRenderer([&](uint64_t, int frames, float* samples, int channels) {
        largest = std::max(largest.load(), frames);
        ++callbacks;
        std::fill(samples, samples + frames * channels, 0.0f);
    });
    QString error;
    ASSERT_TRUE(device.start(&error)) << error.toStdString();
    ASSERT_EVENTUALLY(callbacks.load() >= 100, 60000);
    EXPECT_LE(largest.load(), 256);
    EXPECT_GT(inputFrames.load(), 0) << "the microphone side runs too";

    // Output Only keeps the server's periods and costs no latency (PortAudio's JACK layer
    // counts one period less without the capture side).
    const double duplex = device.outputLatency();
    device.setInputEnabled(false, &error);
    ASSERT_EVENTUALLY(device.isRunning() || device.start(&error), 60000);
    EXPECT_FALSE(device.isInputEnabled());
    const int before = callbacks.load();
    ASSERT_EVENTUALLY(callbacks.load() >= before + 100, 60000);
    device.stop();
    EXPECT_LE(largest.load(), 256);
    EXPECT_LE(largest.load(), device.maximumFramesPerCallback());
    EXPECT_LE(device.outputLatency(), duplex + 0.001);
    AudioDevice::setPreferredOutputDevice({});
    AudioDevice::setPreferredInputDevice({});
    jack->stopOnceClientsClosed();
}

// The microphone side of a stream, counted.
class CountingTap : public PatchHost::InputTap {
public:
    void audioInput(const float*, int frames, int, double, uint64_t) override { frames_ += frames; }
    long long frames() const { return frames_.load(); }

private:
    std::atomic<long long> frames_ { 0 };
};

// ALSA's `jack` PCM (a desktop whose sound goes through JACK) takes periods in whole periods
// of its server, 256 to 4800 frames here. The real path: the application's patch plays
// concert A from the tone generator through a full-duplex stream, and a JACK client of the
// test's records what reaches the server. It arrives at the level the patch renders it, at
// its pitch, with no click and no silent 10-ms window: no callback size is left silent
// (4800-frame periods against buffers of 4096), and a period that is no whole number of
// blocks (6000: a slice of 4096, then 1904) plays every rendered frame once (it played sharp
// when whole slices dropped what partial ones had rendered ahead), and the device buffers
// about the preferred 80 ms (its own low default of 8.7 ms at a 384-frame period dropped out
// beside busy loops). A gap counts only where neither the server nor the device reported an
// xrun around it: a machine too busy for the render thread makes gaps that are not ours, and
// they are told apart by what the audio system reports. The same beside two busy processors
// is for the stress runs. In a process of its own, as PortAudio stays on JACK.
struct ServerPeriodCase {
    int period;
    bool besideBusyProcessors;
};

void PrintTo(const ServerPeriodCase& server, std::ostream* out)
{
    *out << server.period << (server.besideBusyProcessors ? " beside busy processors" : "");
}

class PortAudioDeviceOnAlsasJackPcm : public ::testing::TestWithParam<ServerPeriodCase> { };

// Where the recorder noted xruns, and its first and last frames: an xrun reported just
// before the recording started may restart the stream in it, and one of a gap at its end
// may not have been reported yet.
std::vector<size_t> xrunsIn(const JackRecorder& recorder, size_t recorded)
{
    std::vector<size_t> xruns = recorder.xrunFrames();
    xruns.insert(xruns.begin(), 0);
    xruns.push_back(recorded);
    return xruns;
}

TEST_P(PortAudioDeviceOnAlsasJackPcm, ConcertAReachesTheServerAtItsLevelWithoutGaps)
{
    if (!QFileInfo::exists(QStringLiteral(ALSA_PLUGIN_DIR "/libasound_module_pcm_jack.so")))
        GTEST_SKIP() << "ALSA's jack PCM (Debian's libasound2-plugins) is not installed";
    const ServerPeriodCase server = GetParam();
    if (server.besideBusyProcessors && !BusyProcessors::testsRunHere())
        GTEST_SKIP() << BusyProcessors::skipped;
    const int period = server.period;
    std::unique_ptr<JackServer> jack;
    runOnAJackServerOfItsOwn(jack, period, QStringLiteral("jack"));
    if (!jack || HasFatalFailure())
        return;

    AudioService& service = AudioService::sharedInstance();
    ASSERT_NO_FATAL_FAILURE(openTheApplicationsPatch());
    holdConcertA();
    PdBase& pd = PdBase::shared();

    // The level the patch renders the tone at, offline, before any stream runs.
    constexpr int rate = 44100;
    ASSERT_TRUE(pd.openAudio(1, 1, rate));
    pd.computeAudio(true);
    const int ticks = rate / PatchHost::blockSize();
    std::vector<float> silence(static_cast<size_t>(ticks * PatchHost::blockSize()), 0.0f);
    std::vector<float> rendered(silence.size());
    ASSERT_TRUE(pd.processFloat(ticks, silence.data(), rendered.data()));
    const double patchLevel = RenderedAudio::rms(rendered, rendered.size() / 2);
    ASSERT_GT(patchLevel, 0.05) << "the tone generator plays";

    CountingTap microphone;
    const MadePortAudioDevice made;
    service.setupAudio(true);
    settleAudio();
    ASSERT_TRUE(service.isAudioRunning());
    ASSERT_NE(made.device(), nullptr);
    const AudioSnapshot& device = service.snapshot();
    service.setInputTap(&microphone);
    EXPECT_TRUE(device.inputEnabled) << "a full-duplex stream";
    EXPECT_GE(device.outputLatency, 0.06) << "the device buffers about the preferred duration";
    EXPECT_LE(device.outputLatency, std::max(0.2, 3.0 * period / rate));

    // A reported xrun comes once the render thread runs again, at the end of the gap it
    // made; a gap as long as half a second, the device's buffer and two periods before it
    // are the machine's, and so is the stream's restart after it.
    const size_t before = rate / 2 + static_cast<size_t>(device.outputLatency * rate) + 2 * size_t(period);
    const size_t after = rate / 4 + 2 * size_t(period);
    const size_t shortest = rate / 4;
    const size_t wanted = 3 * rate; // clean frames
    const size_t capacity = 60 * size_t(rate);
    std::vector<float> heard;
    std::vector<size_t> xruns;
    std::vector<RenderedAudio::Stretch> clean;
    uint64_t serverXruns = 0;
    {
        JackRecorder recorder("veltoro-test-recorder", capacity);
        ASSERT_TRUE(recorder.isOpen());
        // ALSA's jack PCM names its playback client PROGRAM.P.PID.N.
        ASSERT_EVENTUALLY(recorder.connectFrom("\\.P\\.[0-9]+\\.[0-9]+:"), 60000);
        std::optional<BusyProcessors> busy;
        if (server.besideBusyProcessors)
            busy.emplace();
        // The tone reaches the server before what is heard counts.
        recorder.start();
        ASSERT_EVENTUALLY(
            [&] {
                const std::vector<float> sound = recorder.frames();
                return sound.size() > rate / 10
                    && RenderedAudio::rms(sound, sound.size() - rate / 10) > 0.5 * patchLevel;
            }(),
            60000);
        recorder.watchXruns(made.device());
        recorder.start();
        // Until enough of the recording lies clear of the reported xruns, or it is full.
        eventually::waitFor(
            [&] {
                const size_t recorded = recorder.framesRecorded();
                return recorded >= capacity
                    || RenderedAudio::totalLength(
                           RenderedAudio::clearOfXruns(recorded, xrunsIn(recorder, recorded), before, after, shortest))
                    >= wanted;
            },
            120000);
        recorder.stop();
        heard = recorder.frames();
        xruns = xrunsIn(recorder, heard.size());
        serverXruns = recorder.serverXruns();
        recorder.watchXruns(nullptr);
    } // the recorder's client closed while its server runs
    service.setInputTap(nullptr);
    service.stopAudio();
    settleAudio();
    EXPECT_GT(microphone.frames(), 0) << "the microphone side runs too";
    clean = RenderedAudio::clearOfXruns(heard.size(), xruns, before, after, shortest);
    const std::string reported = std::to_string(xruns.size()) + " xruns reported (" + std::to_string(serverXruns)
        + " by the server) in " + std::to_string(heard.size() / rate) + " s recorded, "
        + std::to_string(RenderedAudio::totalLength(clean) / rate) + " s clear of them, on periods of "
        + std::to_string(period);
    if (RenderedAudio::totalLength(clean) < wanted)
        GTEST_SKIP() << "the machine was too busy to hear the stream between its xruns: " << reported;

    const double level = RenderedAudio::rms(heard, clean);
    EXPECT_NEAR(20 * std::log10(level / patchLevel), 0.0, 1.0)
        << "heard at RMS " << level << ", rendered at " << patchLevel << "; " << reported;
    EXPECT_NEAR(RenderedAudio::fundamentalFrequency(heard, rate, clean), 440.0, 1.0) << reported;
    // A pure tone moves from one sample to the next by at most its amplitude times 2πf/rate:
    // a frame dropped or played twice shows as a larger step (a click). Dropping what was
    // rendered ahead clicked once a period.
    const double slope = std::sqrt(2.0) * patchLevel * 2.0 * M_PI * 440.0 / rate;
    EXPECT_EQ(RenderedAudio::clicks(heard, 1.5 * slope, 64, clean), 0) << reported;
    EXPECT_EQ(RenderedAudio::silentWindows(heard, rate / 100, 0.1 * patchLevel, clean), 0)
        << "silent windows of 10 ms; " << reported;
    AudioDevice::setPreferredOutputDevice({});
    AudioDevice::setPreferredInputDevice({});
    jack->stopOnceClientsClosed();
}

INSTANTIATE_TEST_SUITE_P(ServerPeriods, PortAudioDeviceOnAlsasJackPcm,
    ::testing::Values(ServerPeriodCase { 256, false }, ServerPeriodCase { 384, false },
        ServerPeriodCase { 4800, false }, ServerPeriodCase { 6000, false }, ServerPeriodCase { 256, true },
        ServerPeriodCase { 384, true }, ServerPeriodCase { 4800, true }, ServerPeriodCase { 6000, true }),
    [](const auto& info) {
        return std::to_string(info.param.period) + (info.param.besideBusyProcessors ? "BesideBusyProcessors" : "");
    });

// A JACK server that goes away under running streams (jackd stopped): the stream is seen
// to end within a fraction of a second, a stop never waits on it for long, and the
// device says it cannot reconnect (PortAudio's JACK layer has no way back, and starting
// PortAudio again would stop the process). In a process of its own, since PortAudio
// stays without JACK there.
TEST(PortAudioDevice, AJackServerThatGoesAwayEndsTheStreamWithoutAWait)
{
    std::unique_ptr<JackServer> jack;
    runOnAJackServerOfItsOwn(jack);
    if (!jack || HasFatalFailure())
        return;

    // Two streams: one is stopped at once, before anything has noticed the loss; the
    // other is left for the watchdog.
    std::atomic<long> cycles[2] = { 0, 0 };
    std::unique_ptr<PortAudioDevice> devices[2];
    for (int i = 0; i < 2; ++i) {
        devices[i] = std::make_unique<PortAudioDevice>(AudioStreamDescription {}, AudioDeviceOptions {});
        devices[i]->setOutputRenderer([&cycles, i](uint64_t, int frames, float* samples, int channels) {
            ++cycles[i];
            std::fill(samples, samples + frames * channels, 0.0f);
        });
        QString error;
        ASSERT_TRUE(devices[i]->start(&error)) << error.toStdString();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return cycles[0] > 10 && cycles[1] > 10; }, 60000));
    QSignalSpy interrupted(devices[1].get(), &AudioDevice::interrupted);

    ASSERT_TRUE(jack->stop());
    QElapsedTimer clock;
    clock.start();
    devices[0]->stop();
    // PortAudio waits minutes on a server that is gone; the stop waits its close at most.
    EXPECT_LT(clock.elapsed(), PortAudioDevice::closeWaitMs + 30000) << "the stop waited on a dead server";
    EXPECT_FALSE(devices[0]->isRunning());

    clock.restart();
    ASSERT_TRUE(interrupted.wait(60000)) << "the stream's end went unseen";
    EXPECT_FALSE(devices[1]->isRunning());
    EXPECT_FALSE(devices[1]->canReconnect());
    clock.restart();
    devices[1]->stop();
    devices[1].reset();
    devices[0].reset();
    EXPECT_LT(clock.elapsed(), 30000) << "letting the streams go waited on the dead server";
    QString why;
    EXPECT_FALSE(PortAudioDevice::restartLibrary(&why)) << "PortAudio must not be restarted without its server";
    EXPECT_FALSE(why.isEmpty());
}

// A JACK server suspended (a server starved of the processor) while calls run that must not
// wait on it: should one wait all the same, the server is let go on after 30 s, so that the
// fault is reported rather than hung, and the calls are known to have waited on it.
class StalledJackServer {
public:
    explicit StalledJackServer(JackServer& jack)
        : jack_(jack)
    {
        jack_.suspend();
        guard_ = std::thread([this] {
            std::unique_lock lock(mutex_);
            if (!changed_.wait_for(lock, std::chrono::seconds(30), [this] { return callsReturned_; })) {
                waitedOn_ = true;
                jack_.resume();
            }
        });
    }
    ~StalledJackServer() { callsReturned(); }
    StalledJackServer(const StalledJackServer&) = delete;
    StalledJackServer& operator=(const StalledJackServer&) = delete;

    // The calls have returned; true when they did while the server was still suspended (it
    // stays so until resumed).
    bool callsReturned()
    {
        {
            std::lock_guard lock(mutex_);
            callsReturned_ = true;
        }
        changed_.notify_all();
        if (guard_.joinable())
            guard_.join();
        return !waitedOn_;
    }

private:
    JackServer& jack_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool callsReturned_ = false;
    bool waitedOn_ = false;
    std::thread guard_;
};

// A stop on a JACK server that is not running (starved, or suspended as here) leaves the
// stream closing on its own thread. A start meanwhile must not enter PortAudio beside that
// close: PortAudio's JACK layer then wakes the wrong waits, frees a stream JACK still
// processes and mixes the two threads' replies from the server (crashes under load). It
// fails with a clear reason instead, and once the server runs again the close ends and
// a start opens a stream that runs.
TEST(PortAudioDevice, AStartWhileAnEarlierJackStreamStillClosesIsRefusedUntilItHasClosed)
{
    std::unique_ptr<JackServer> jack;
    runOnAJackServerOfItsOwn(jack);
    if (!jack || HasFatalFailure())
        return;
    CountingStream stream;
    PortAudioDevice& device = stream.device;
    ASSERT_NO_FATAL_FAILURE(stream.startsAndRuns(0));

    // Should the start go into PortAudio all the same, it would wait there on the suspended
    // server.
    StalledJackServer stalled(*jack);
    device.stop();
    EXPECT_FALSE(device.isRunning());
    QString error;
    const bool started = device.start(&error);
    // A JACK close is never let go, however long it runs: the JACK layer shares everything
    // between its streams.
    QTest::qWait(PortAudioDevice::hungCloseMs + 500);
    QString laterError;
    const bool startedLater = device.start(&laterError);
    EXPECT_TRUE(stalled.callsReturned()) << "a stop or start waited on the stalled server";
    EXPECT_FALSE(started) << "a start went into PortAudio while the earlier stream was still closing";
    EXPECT_TRUE(error.contains("still closing")) << error.toStdString();
    EXPECT_FALSE(startedLater) << "a JACK stream's close was let go";
    EXPECT_TRUE(laterError.contains("still closing")) << laterError.toStdString();

    jack->resume();
    ASSERT_NO_FATAL_FAILURE(stream.startsAndRuns(60000));
    device.stop();
    EXPECT_FALSE(device.isRunning());
    EXPECT_EQ(stream.interrupted.size(), 0) << "stopping is no interruption";
    EXPECT_TRUE(device.canReconnect());
}

// A JACK server that stops calling us for longer than the stall limit (starved or
// suspended, as here) has not gone away: the stream is lost and the device says so, but
// it reconnects once the server runs again.
TEST(PortAudioDevice, AJackServerThatStallsLosesTheStreamUntilItRunsAgain)
{
    std::unique_ptr<JackServer> jack;
    runOnAJackServerOfItsOwn(jack);
    if (!jack || HasFatalFailure())
        return;
    CountingStream stream;
    PortAudioDevice& device = stream.device;
    ASSERT_NO_FATAL_FAILURE(stream.startsAndRuns(0));

    jack->suspend();
    ASSERT_TRUE(stream.interrupted.wait(PortAudioDevice::stallLimitMs + 60000)) << "the stall went unseen";
    EXPECT_FALSE(device.isRunning());
    EXPECT_TRUE(device.canReconnect()) << "a stalled server was taken for one that went away";

    jack->resume();
    ASSERT_NO_FATAL_FAILURE(stream.startsAndRuns(60000));
    device.stop();
    EXPECT_EQ(stream.interrupted.size(), 1);
    QString why;
    EXPECT_TRUE(PortAudioDevice::restartLibrary(&why)) << why.toStdString();
}

// The Audio settings' device list asks for a restart of PortAudio while the JACK server
// stalls (suspended here, as a starved server): the running stream's close waits for the
// server, so the restart cannot go. Neither the stop nor the refused restart holds the
// window up, the tuner's device counts as lost meanwhile, and once the server runs again
// the close ends, the restart is made and the stream with the microphone comes back by
// itself (before: audio stayed stopped until the window was minimised and restored).
TEST(PortAudioDevice, ARestartAskedWhileAJackServerStallsIsMadeOnceItRunsAgainAndTheSoundComesBack)
{
    std::unique_ptr<JackServer> jack;
    runOnAJackServerOfItsOwn(jack);
    if (!jack || HasFatalFailure())
        return;
    AudioService& service = AudioService::sharedInstance();
    service.setTempoSession(std::make_unique<FakeTempoSession>());
    service.setupPd();
    CountingTap microphone;
    service.setupAudio(true);
    settleAudio();
    ASSERT_TRUE(service.isAudioRunning());
    service.setInputTap(&microphone);
    ASSERT_EVENTUALLY(microphone.frames() > 4410, 60000);

    StalledJackServer stalled(*jack);
    service.rescanDevices();
    EXPECT_TRUE(stalled.callsReturned()) << "the window waited on the stalled server";
    settleAudio();
    EXPECT_FALSE(service.isAudioRunning());
    EXPECT_TRUE(service.isDeviceLost()) << "the tuner would read on as if it listened";
    QTest::qWait(PortAudioDevice::stallLimitMs + 1000); // the server stays stalled a while
    jack->resume();

    ASSERT_EVENTUALLY(service.isAudioRunning() && !service.isDeviceLost(), 60000);
    const long long heard = microphone.frames();
    ASSERT_EVENTUALLY(microphone.frames() > heard + 22050, 60000) << "the microphone is back";
    service.setInputTap(nullptr);
    service.stopAudio();
    settleAudio();
    AudioDevice::setPreferredOutputDevice({});
    AudioDevice::setPreferredInputDevice({});
    jack->stopOnceClientsClosed();
}

} // namespace
