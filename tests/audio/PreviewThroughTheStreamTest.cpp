// The previews of recordings play through the tuner's own stream: mixed into its output after
// the patch, at its rate and channel count, so that they sound wherever the tuner does (here a
// driven device standing in for a card the stream holds, which nothing else could open). A
// preview whose stream does not run is refused with the stream's own reason, waits while the
// stream opens again, and ends as an interruption when the stream goes. On a desktop whose
// only audio system is JACK, a preview is heard at Veltoro's own JACK output.
#include "audio/PreviewOutputDevice.h"
#include "platform/AudioFilePlayer.h"
#include "platform/JackAudioDevice.h"
#include "support/AudioServiceFixture.h"
#include "support/ChildTestRun.h"
#include "support/JackRecorder.h"
#include "support/JackServer.h"
#include "support/LogCapture.h"
#include "support/RenderedAudio.h"
#include "support/SettledAudio.h"
#include "support/WavFixture.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <cmath>

namespace {

constexpr double toneFrequency = 1000.0;
constexpr float toneAmplitude = 0.5f;

class PreviewThroughTheStream : public AudioServiceFixture {
protected:
    void SetUp() override
    {
        AudioServiceFixture::SetUp();
        AudioFilePlayer::setDefaultDeviceFactory(&PreviewOutputDevice::make);
        // Half a second of the tone, at a rate no stream here runs at.
        std::vector<float> tone(22050 / 2);
        for (std::size_t i = 0; i < tone.size(); ++i)
            tone[i] = toneAmplitude * float(std::sin(2 * M_PI * toneFrequency * double(i) / 22050));
        tonePath = folder.filePath("take.wav");
        ASSERT_TRUE(writeMonoFloatWav(tonePath, 22050, tone));
    }
    void TearDown() override
    {
        AudioFilePlayer::setDefaultDeviceFactory({});
        device->setGone({});
        AudioServiceFixture::TearDown();
    }

    // Cycles of the stream with a silent microphone until the player has finished (or
    // `limit` frames), the output of channel 0.
    std::vector<float> playThrough(AudioFilePlayer& player, QSignalSpy& finished, int channels, int limit)
    {
        std::vector<float> heard;
        std::vector<float> input(512, 0.0f);
        std::vector<float> output(512 * std::size_t(channels));
        while (finished.isEmpty() && int(heard.size()) < limit) {
            // The decoder keeps ahead of the cycles driven here as fast as they go.
            eventually::waitFor([&] { return player.bufferedFrames() >= 512 || player.decodedToEnd(); }, 5000);
            device->cycle(0, 512, input.data(), 1, output.data(), channels);
            for (int frame = 0; frame < 512; ++frame)
                heard.push_back(output[std::size_t(frame * channels)]);
            QCoreApplication::processEvents();
        }
        return heard;
    }

    // The stream comes back at `rate` and `channels`, as after a change of device: cycles at
    // that format until the service has reconfigured for it.
    void streamComesBackAt(double rate, int channels)
    {
        LogCapture log;
        device->setHardwareSampleRate(rate);
        std::vector<float> input(512), output(512 * std::size_t(channels));
        ASSERT_TRUE(eventually::waitFor(
            [&] {
                device->cycle(0, 512, input.data(), 1, output.data(), channels);
                return log.count("reconfiguring") >= 1;
            },
            10000));
        ASSERT_NO_FATAL_FAILURE(settleAudio());
    }

    // Plays the take through a stream of `rate` and `channels` and checks what channel 0 hears:
    // the tone, at its level spread over the stream's channels, for half a second.
    void expectTheTakeHeard(AudioFilePlayer& player, double rate, int channels)
    {
        QSignalSpy finished(&player, &AudioFilePlayer::finished);
        QString error;
        ASSERT_TRUE(player.play(&error)) << error.toStdString();
        EXPECT_EQ(player.outputRate(), int(rate));
        EXPECT_EQ(player.outputChannels(), channels);
        const std::vector<float> heard = playThrough(player, finished, channels, int(rate) * 5);
        ASSERT_EQ(finished.size(), 1) << "the take ends";
        EXPECT_NEAR(fundamentalFrequency(heard, int(rate)), toneFrequency, 2.0);
        // A mono take spread over two channels keeps its power: each has half of it.
        const double level = toneAmplitude / std::sqrt(2.0) / std::sqrt(double(channels));
        EXPECT_NEAR(rms(heard), level, 0.03) << heard.size() << " frames heard";
        std::size_t sounding = 0;
        for (float sample : heard)
            sounding += std::abs(sample) > 0.01f;
        EXPECT_NEAR(double(sounding) / rate, 0.5, 0.05) << "half a second, at the stream's own pace";
    }

    // The stream stops for `reason`, as a start that finds no output.
    void failTheStream(const QString& reason, bool forGood)
    {
        service.stopAudio();
        ASSERT_NO_FATAL_FAILURE(settleAudio());
        device->setGone(reason, forGood);
        service.startAudio();
        ASSERT_NO_FATAL_FAILURE(settleAudio());
        ASSERT_FALSE(service.isAudioRunning());
    }

    QTemporaryDir folder;
    QString tonePath;
};

TEST_F(PreviewThroughTheStream, APreviewIsHeardInTheStreamsOutputAtItsRateAndChannels)
{
    struct Case {
        const char* name;
        double rate;
        int channels;
    };
    for (const Case& stream : { Case { "44.1 kHz mono", 44100, 1 }, Case { "48 kHz stereo", 48000, 2 } }) {
        SCOPED_TRACE(stream.name);
        if (device->sampleRate() != stream.rate || stream.channels != 1) {
            ASSERT_NO_FATAL_FAILURE(streamComesBackAt(stream.rate, stream.channels));
        }
        AudioFilePlayer player;
        QString error;
        ASSERT_TRUE(player.open(tonePath, &error)) << error.toStdString();
        ASSERT_NO_FATAL_FAILURE(expectTheTakeHeard(player, stream.rate, stream.channels));
    }
}

// The stream opens again at another channel count (another device chosen, or the same one
// coming back otherwise): a preview started then, by a new player or one that played before,
// is delivered at the new count, not at the count of the stream it last heard of.
TEST_F(PreviewThroughTheStream, APreviewFollowsTheStreamsChannelsWhenTheStreamOpensAgainAtOthers)
{
    struct Case {
        const char* name;
        int channelsBefore;
        int channelsAfter;
        bool samePlayer;
    };
    for (const Case& change : { Case { "stereo, then another device: a new player", 2, 1, false },
             Case { "stereo, then another device: the same player", 2, 1, true },
             Case { "mono, then stereo: the same player", 1, 2, true } }) {
        SCOPED_TRACE(change.name);
        // A fresh device's stream, mono until its cycles say otherwise.
        service.setupAudio(true);
        ASSERT_NO_FATAL_FAILURE(settleAudio());
        ASSERT_TRUE(service.isAudioRunning());
        if (change.channelsBefore != 1) {
            ASSERT_NO_FATAL_FAILURE(streamComesBackAt(44100, change.channelsBefore));
        }
        auto player = std::make_unique<AudioFilePlayer>();
        QString error;
        ASSERT_TRUE(player->open(tonePath, &error)) << error.toStdString();
        ASSERT_NO_FATAL_FAILURE(expectTheTakeHeard(*player, 44100, change.channelsBefore));

        if (change.channelsAfter == 1) {
            // Another device: its stream has not run a cycle yet when the preview starts.
            service.setupAudio(true);
            ASSERT_NO_FATAL_FAILURE(settleAudio());
            ASSERT_TRUE(service.isAudioRunning());
        } else {
            ASSERT_NO_FATAL_FAILURE(streamComesBackAt(44100, change.channelsAfter));
        }
        if (!change.samePlayer) {
            player = std::make_unique<AudioFilePlayer>();
            ASSERT_TRUE(player->open(tonePath, &error)) << error.toStdString();
        }
        ASSERT_NO_FATAL_FAILURE(expectTheTakeHeard(*player, 44100, change.channelsAfter));
    }
}

// The window never waits on the audio-control thread: with that thread held (a device call
// that does not return), a preview starts at once and is heard.
TEST_F(PreviewThroughTheStream, APreviewStartsWhileTheAudioControlThreadIsHeld)
{
    HeldAudioControl held;
    ASSERT_NO_FATAL_FAILURE(held.hold());
    AudioFilePlayer player;
    QSignalSpy finished(&player, &AudioFilePlayer::finished);
    QString error;
    ASSERT_TRUE(player.open(tonePath, &error)) << error.toStdString();
    ASSERT_TRUE(player.play(&error)) << error.toStdString();
    const std::vector<float> heard = playThrough(player, finished, 1, 44100 * 5);
    EXPECT_EQ(finished.size(), 1);
    EXPECT_NEAR(fundamentalFrequency(heard, 44100), toneFrequency, 2.0);
    held.release();
    ASSERT_NO_FATAL_FAILURE(settleAudio());
}

TEST_F(PreviewThroughTheStream, AStreamThatDoesNotRunRefusesWithItsOwnReasonOrWaitsWhileItOpensAgain)
{
    AudioFilePlayer player;
    QString error;
    ASSERT_TRUE(player.open(tonePath, &error));

    // No output at all: the stream's own reason.
    ASSERT_NO_FATAL_FAILURE(failTheStream(QStringLiteral("no audio output device"), false));
    EXPECT_FALSE(player.play(&error));
    EXPECT_TRUE(error.contains("no audio output device")) << error.toStdString();
    EXPECT_FALSE(player.isPlaying());

    // The stream lost and tried again: the preview waits, and plays once it is back.
    device->setGone({});
    service.startAudio();
    ASSERT_NO_FATAL_FAILURE(settleAudio());
    ASSERT_TRUE(service.isAudioRunning());
    device->interruptStream(QStringLiteral("the card went away"));
    ASSERT_EVENTUALLY(service.isDeviceLost(), 5000);
    ASSERT_TRUE(player.play(&error)) << error.toStdString();
    EXPECT_TRUE(player.isPlaying()) << "waiting for the stream";
    // Tried again on the controller's next turn.
    ASSERT_EVENTUALLY(service.isAudioRunning(), 10000);
    QSignalSpy finished(&player, &AudioFilePlayer::finished);
    ASSERT_EVENTUALLY(player.decodedToEnd() || player.bufferedFrames() > 0, 5000);
    const std::vector<float> heard = playThrough(player, finished, 1, 44100 * 5);
    EXPECT_EQ(finished.size(), 1);
    EXPECT_NEAR(fundamentalFrequency(heard, 44100), toneFrequency, 2.0);
}

TEST_F(PreviewThroughTheStream, AStreamLostWhilePlayingOrForGoodEndsThePreviewAndSaysWhy)
{
    AudioFilePlayer player;
    QSignalSpy interrupted(&player, &AudioFilePlayer::interruptionBegan);
    QString error;
    ASSERT_TRUE(player.open(tonePath, &error));
    ASSERT_TRUE(player.play(&error)) << error.toStdString();
    device->setGone(QStringLiteral("the card went away"), true);
    device->interruptStream(QStringLiteral("the card went away"));
    ASSERT_EVENTUALLY(interrupted.size() == 1, 5000);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_TRUE(player.failureReason().isEmpty()) << "the loss itself is told by the application";

    // Gone for good: no wait, the loss's reason.
    EXPECT_FALSE(player.play(&error));
    EXPECT_TRUE(error.contains("the card went away")) << error.toStdString();
}

// A desktop with only JACK (a dummy server, no sound server, ALSA with no card to open) and
// "system" chosen: the tuner's stream plays through JACK, and so does the preview, heard at the
// stream's own port. In a process of its own: libjack's state stays there.
TEST(PreviewOnJack, APreviewIsHeardAtVeltorosJackOutput)
{
    if (!JackServer::available())
        GTEST_SKIP() << "jackd (Debian's jackd2) is not installed";
    if (!childtest::runsHere(120000))
        return;
    QTemporaryDir folder;
    QFile alsa(QDir(folder.path()).filePath("asound.conf"));
    ASSERT_TRUE(alsa.open(QIODevice::WriteOnly));
    alsa.write("pcm.!default { type hw card 97 }\n");
    alsa.close();
    qputenv("ALSA_CONFIG_PATH", QByteArray("/usr/share/alsa/alsa.conf:") + alsa.fileName().toLocal8Bit());
    qunsetenv("PULSE_SERVER");
    qputenv("XDG_RUNTIME_DIR", folder.path().toLocal8Bit());
    const QString name = QStringLiteral("veltoro-preview-%1").arg(QCoreApplication::applicationPid());
    qputenv("JACK_DEFAULT_SERVER", name.toLocal8Bit());
    JackAudioDevice::setServerName(name);
    auto server = std::make_unique<JackServer>(name, 256);
    ASSERT_TRUE(server->isUp()) << server->output().toStdString();
    AudioDevice::setPreferredOutputDevice("system");
    qputenv("VELTORO_RESOURCES", VELTORO_TEST_SOURCE_DIR "/audio/resources");
    AudioService& service = AudioService::sharedInstance();
    service.setupPd();
    service.setupAudio(false);

    auto recorder = std::make_unique<JackRecorder>("preview-recorder", 48000 * 6);
    ASSERT_TRUE(recorder->isOpen());
    ASSERT_EVENTUALLY(service.isAudioRunning() && recorder->connectFrom("^Veltoro:out"), 30000);

    AudioFilePlayer::setDefaultDeviceFactory(&PreviewOutputDevice::make);
    std::vector<float> tone(44100);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = toneAmplitude * float(std::sin(2 * M_PI * toneFrequency * double(i) / 44100));
    const QString take = QDir(folder.path()).filePath("take.wav");
    ASSERT_TRUE(writeMonoFloatWav(take, 44100, tone));
    {
        AudioFilePlayer player;
        QSignalSpy finished(&player, &AudioFilePlayer::finished);
        recorder->start();
        QString error;
        ASSERT_TRUE(player.open(take, &error)) << error.toStdString();
        ASSERT_TRUE(player.play(&error)) << error.toStdString();
        ASSERT_EVENTUALLY(finished.size() == 1, 15000);
        recorder->stop();
    }
    const std::vector<float> heard = recorder->frames();
    const int rate = int(recorder->sampleRate());
    std::size_t sounding = 0;
    for (float sample : heard)
        sounding += std::abs(sample) > 0.01f;
    EXPECT_NEAR(fundamentalFrequency(heard, rate), toneFrequency, 3.0);
    // The take, once, at the server's pace; a cycle the server reports lost (a busy machine)
    // may be missing from the recording.
    const double lost = double(recorder->serverXruns()) * 256 / rate;
    const double seconds = double(sounding) / rate;
    EXPECT_GE(seconds, 0.95 - lost) << recorder->serverXruns() << " xruns reported by the server";
    EXPECT_LE(seconds, 1.05);

    AudioFilePlayer::setDefaultDeviceFactory({});
    service.applicationWillTerminate();
    server->stopOnceClientsClosed([&] { recorder.reset(); });
}

} // namespace
