// The PortAudio controller against ALSA's null device: a real stream, no sound card.
#include "platform/PortAudioDevice.h"

#include "platform/AudioFilePlayer.h"
#include "support/AudioFileProbe.h"
#include "support/ChildTestRun.h"
#include "support/Eventually.h"
#include "support/JackServer.h"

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
    if (!childtest::isTestChild()) {
        const childtest::Outcome child = childtest::runCurrentTest({}, 180000);
        ASSERT_TRUE(child.ran) << child.output.toStdString();
        EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
        return;
    }
    childtest::announceStart();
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

// A stream on the JACK server's ports that counts its render cycles.
struct CountingStream {
    CountingStream()
    {
        device.setOutputRenderer([this](uint64_t, int frames, float* samples, int channels) {
            ++cycles;
            std::fill(samples, samples + frames * channels, 0.0f);
        });
    }
    // Starts, tried again for up to retryMs while an earlier stream still closes, and
    // waits until JACK calls it.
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
    device.stop();
    EXPECT_LE(largest.load(), 256);
    EXPECT_LE(largest.load(), device.maximumFramesPerCallback());
    EXPECT_GT(inputFrames.load(), 0) << "the microphone side runs too";
    AudioDevice::setPreferredOutputDevice({});
    AudioDevice::setPreferredInputDevice({});
    jack->stop();
}

// ALSA's `jack` PCM (a desktop whose sound goes through JACK) sets periods in whole periods
// of its server. PortAudio adapts those to our buffers when one is not a whole number of
// the other, and its adapting path crashes on a duplex stream whose input falls a period
// behind (see PortAudioBufferProcessorTest). So each callback here brings whole periods of
// the server: our buffer is one of the device's periods, or, where the server's period
// does not divide it (384), the callback brings the device's own periods.
class PortAudioDeviceOnAlsasJackPcm : public ::testing::TestWithParam<int> { };

TEST_P(PortAudioDeviceOnAlsasJackPcm, EachDuplexCallbackBringsWholePeriodsOfTheServer)
{
    if (!QFileInfo::exists(QStringLiteral(ALSA_PLUGIN_DIR "/libasound_module_pcm_jack.so")))
        GTEST_SKIP() << "ALSA's jack PCM (Debian's libasound2-plugins) is not installed";
    const int period = GetParam();
    std::unique_ptr<JackServer> jack;
    runOnAJackServerOfItsOwn(jack, period, QStringLiteral("jack"));
    if (!jack || HasFatalFailure())
        return;

    PortAudioDevice device(AudioStreamDescription {}, AudioDeviceOptions {});
    device.setPreferredBufferDuration(0.08);
    std::atomic<int> callbacks { 0 }, largest { 0 }, notWholePeriods { 0 };
    std::atomic<long long> inputFrames { 0 };
    device.setInputReceiver([&](uint64_t, int frames, const float*, int) { inputFrames += frames; });
    device.setOutputRenderer([&](uint64_t, int frames, float* samples, int channels) {
        largest = std::max(largest.load(), frames);
        if (frames % period != 0)
            ++notWholePeriods;
        ++callbacks;
        std::fill(samples, samples + frames * channels, 0.0f);
    });
    QString error;
    ASSERT_TRUE(device.start(&error)) << error.toStdString();
    ASSERT_EVENTUALLY(callbacks.load() >= 20 && inputFrames.load() > 0, 60000);
    device.stop();
    EXPECT_EQ(notWholePeriods.load(), 0) << "callbacks of " << largest.load() << " frames on periods of " << period;
    EXPECT_LE(largest.load(), device.maximumFramesPerCallback());
    EXPECT_GT(largest.load(), 0);
    AudioDevice::setPreferredOutputDevice({});
    AudioDevice::setPreferredInputDevice({});
    jack->stop();
}

INSTANTIATE_TEST_SUITE_P(ServerPeriods, PortAudioDeviceOnAlsasJackPcm, ::testing::Values(256, 384));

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

    jack->suspend();
    // Should the start go into PortAudio all the same, it would wait there on the
    // suspended server: let the server go on then, so the fault is reported, not hung.
    std::mutex guardMutex;
    std::condition_variable guardDone;
    bool startReturned = false;
    std::thread guard([&] {
        std::unique_lock lock(guardMutex);
        if (!guardDone.wait_for(lock, std::chrono::seconds(20), [&] { return startReturned; }))
            jack->resume();
    });
    device.stop();
    EXPECT_FALSE(device.isRunning());
    QString error;
    const bool started = device.start(&error);
    {
        std::lock_guard lock(guardMutex);
        startReturned = true;
    }
    guardDone.notify_all();
    guard.join();
    EXPECT_FALSE(started) << "a start went into PortAudio while the earlier stream was still closing";
    EXPECT_TRUE(error.contains("still closing")) << error.toStdString();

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

} // namespace
