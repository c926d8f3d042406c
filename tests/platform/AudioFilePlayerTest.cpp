// The preview player, driven through a device without hardware.
#include "platform/AudioFilePlayer.h"

#include "platform/DrivenAudioDevice.h"
#include "support/AudioFileProbe.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Because this differs from the files' rate, the player has to resample, and every duration below
// is counted in frames at this rate.
constexpr int deviceRate = 48000; // unlike every fixture's 44100 Hz
// Frames per driven cycle, also set as the device's callback limit; the interleaved stereo output
// of one cycle is 512 floats.
constexpr int cycleFrames = 256;

// Runs a player's output cycle by cycle, waiting for the decoder before each cycle
// so that nothing comes out silent for lack of samples (the driven device runs
// far faster than real time).
class Driver {
public:
    // Each call of the returned factory builds a fresh device and keeps a plain pointer to it
    // while ownership passes to the player, so the Driver must outlive every player made with it.
    AudioFilePlayer::DeviceFactory factory()
    {
        return [this](const AudioStreamDescription& description) {
            AudioDeviceOptions options;
            options.inputEnabled = false;
            auto device = std::make_unique<DrivenAudioDevice>(description, options);
            device->setHardwareSampleRate(deviceRate);
            device->setMaximumFramesPerCallback(cycleFrames);
            // Checked when the device is built, so setting failure affects only devices the player
            // creates after that.
            if (!failure.isEmpty())
                device->failNextStart(failure);
            this->device = device.get();
            return device;
        };
    }

    // One cycle; returns the frames that carried sound (the player writes zeros
    // where it has nothing).
    int cycle(AudioFilePlayer& player)
    {
        // The 60-second deadline keeps a stalled decoder from hanging the test; once it passes,
        // the cycle runs with whatever is buffered.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Waits for a full cycle's worth of samples unless the decoder has reached the end, in
        // which case the remainder is all there will be.
        while (player.bufferedFrames() < std::size_t(cycleFrames) && !player.decodedToEnd()
            && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        output.assign(std::size_t(cycleFrames) * 2, 7.0f); // untouched output stays 7
        // Runs one callback with no input buffer and a two-channel output.
        device->cycle(0, cycleFrames, nullptr, 0, output.data(), 2);
        // Messages posted from the callback are delivered first; the player's signals then reach
        // the spies only through processEvents.
        device->deliverPendingMessages();
        QCoreApplication::processEvents();
        int sounding = 0;
        // Only the left channel, at even indices, is counted. Written zeros and the untouched
        // sentinel both count as silence.
        for (int f = 0; f < cycleFrames; ++f) {
            if (output[size_t(f) * 2] != 0.0f && output[size_t(f) * 2] != 7.0f)
                ++sounding;
        }
        return sounding;
    }

    // Cycles until the player finishes; the frames with sound, and the left channel.
    int64_t playToEnd(AudioFilePlayer& player, QSignalSpy& finished, std::vector<float>* left = nullptr)
    {
        int64_t frames = 0;
        const qsizetype before = finished.size();
        // Stops once the spy has grown past its size at entry, so a spy with earlier finishes
        // still works. The cap of 100000 cycles is about 533 s of output.
        for (int i = 0; i < 100000 && finished.size() == before; ++i) {
            frames += cycle(player);
            if (left) {
                for (int f = 0; f < cycleFrames; ++f)
                    left->push_back(output[size_t(f) * 2]);
            }
        }
        return frames;
    }

    DrivenAudioDevice* device = nullptr;
    QString failure;
    std::vector<float> output;
};

// Counts sign changes, treating zero as positive; requiring |sample| < 1 drops jumps to the
// sentinel. The rate uses crossings - 1 intervals over the span from first to last crossing. With
// 440 Hz at 48000, crossings fall every 54.5 samples: 1319 intervals over about 71945 samples give
// 880. Fewer than two crossings give 0.
int crossingsPerSecond(const std::vector<float>& samples, int rate)
{
    int crossings = 0;
    int64_t first = -1, last = -1;
    for (size_t i = 1; i < samples.size(); ++i) {
        if ((samples[i - 1] < 0) != (samples[i] < 0) && std::fabs(samples[i]) < 1.0f) {
            ++crossings;
            if (first < 0)
                first = int64_t(i);
            last = int64_t(i);
        }
    }
    return last > first ? int(std::lround((crossings - 1) * double(rate) / double(last - first))) : 0;
}

class AudioFilePlayerTest : public ::testing::Test {
protected:
    // Generates the fixture with ffmpeg from a filter source. A failure is recorded but the path
    // is still returned, so the test goes on and fails at open.
    QString fixture(const QString& name, const QString& source, const QStringList& options = {})
    {
        const QString path = dir_.filePath(name);
        EXPECT_TRUE(makeWithFfmpeg(source, options, path)) << name.toStdString();
        return path;
    }

    // Holds every generated and cut file for one test.
    QTemporaryDir dir_;
    Driver driver_;
};

} // namespace

TEST_F(AudioFilePlayerTest, EachFormatPlaysForItsDurationAtTheOutputsRate)
{
    struct Case {
        const char* file;
        QStringList options;
    };
    // The mp3 case is mono, yet its sound must still reach the left output channel.
    const Case cases[] = {
        { "tone.wav", { "-ac", "2" } },
        { "tone.m4a", { "-ac", "2", "-c:a", "aac" } },
        { "tone.mp3", { "-ac", "1", "-c:a", "libmp3lame" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = fixture(c.file, "sine=frequency=440:sample_rate=44100:duration=1.5", c.options);
        AudioFilePlayer player(driver_.factory());
        QString error;
        ASSERT_TRUE(player.open(path, &error)) << error.toStdString();
        EXPECT_NEAR(player.duration(), 1.5, 0.05);
        QSignalSpy finished(&player, &AudioFilePlayer::finished);
        ASSERT_TRUE(player.play(&error)) << error.toStdString();
        // The output rate comes from the device, which exists only once play has opened it.
        EXPECT_EQ(player.outputRate(), deviceRate);

        std::vector<float> left;
        const int64_t frames = driver_.playToEnd(player, finished, &left);
        ASSERT_EQ(finished.size(), 1);
        EXPECT_TRUE(finished.first().first().toBool());
        // 1.5 s is 72000 sounding frames, give or take 2400.
        EXPECT_NEAR(double(frames) / deviceRate, 1.5, 0.05);
        // Converted, not just handed on: the pitch stays 440 Hz at the device's rate.
        EXPECT_NEAR(crossingsPerSecond(left, deviceRate), 880, 10);
        EXPECT_FALSE(player.isPlaying());
    }
}

// The level rises with time (a quarter per second), so each sample tells where it lies.
TEST_F(AudioFilePlayerTest, PlayPauseSeekWhilePausedAndAfterFinishing)
{
    // Each sample's level is t/4, rising from 0 to 0.5 over two seconds.
    const QString path = fixture("ramp.wav", "aevalsrc=t/4:sample_rate=44100:duration=2");
    AudioFilePlayer player(driver_.factory());
    QSignalSpy finished(&player, &AudioFilePlayer::finished);
    ASSERT_TRUE(player.open(path));
    EXPECT_EQ(player.currentTime(), 0.0);
    ASSERT_TRUE(player.play());
    EXPECT_TRUE(player.isPlaying());
    int64_t frames = 0;
    // Cycles until half a second of sound has played, 24000 frames at 48000 Hz. output[0] is then
    // the first sample of the last cycle, near t = 0.4947 s, so the ramp reads about 0.124.
    while (frames < deviceRate / 2)
        frames += driver_.cycle(player);
    EXPECT_NEAR(player.currentTime(), 0.5, 0.01);
    EXPECT_NEAR(driver_.output[0], 0.125, 0.01);

    // Paused: the output stops and the position stays.
    player.pause();
    EXPECT_FALSE(player.isPlaying());
    // The sentinel left in place shows the device never called into the player, rather than the
    // player writing zeros.
    EXPECT_EQ(driver_.cycle(player), 0);
    EXPECT_EQ(driver_.output[0], 7.0f) << "a paused player's output still runs";
    EXPECT_NEAR(player.currentTime(), 0.5, 0.01);

    // Moved while paused: it resumes from there.
    player.setCurrentTime(1.5);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_DOUBLE_EQ(player.currentTime(), 1.5);
    ASSERT_TRUE(player.play());
    driver_.cycle(player);
    // 1.5 s / 4 = 0.375.
    EXPECT_NEAR(driver_.output[0], 0.375, 0.005);
    // The cycle above is not counted by playToEnd, so its full 256 frames are added. The remaining
    // 0.5 s is 24000 frames, give or take 960.
    frames = cycleFrames + driver_.playToEnd(player, finished);
    ASSERT_EQ(finished.size(), 1);
    EXPECT_NEAR(double(frames) / deviceRate, 0.5, 0.02);
    EXPECT_FALSE(player.isPlaying());

    // Finished: the next play starts at the beginning, or where it was moved to.
    EXPECT_EQ(player.currentTime(), 0.0);
    player.setCurrentTime(1.0);
    ASSERT_TRUE(player.play());
    driver_.cycle(player);
    // 1.0 s / 4 = 0.25, leaving one second to play.
    EXPECT_NEAR(driver_.output[0], 0.25, 0.005);
    frames = cycleFrames + driver_.playToEnd(player, finished);
    EXPECT_EQ(finished.size(), 2);
    EXPECT_NEAR(double(frames) / deviceRate, 1.0, 0.02);

    // Moved while playing: it goes on playing from there.
    ASSERT_TRUE(player.play());
    driver_.cycle(player);
    player.setCurrentTime(0.25);
    EXPECT_TRUE(player.isPlaying());
    driver_.cycle(player);
    // 0.25 s / 4 = 0.0625. The samples buffered from the old position must not reach this cycle.
    EXPECT_NEAR(driver_.output[0], 0.0625, 0.005);
}

TEST_F(AudioFilePlayerTest, UnreadableFilesFailWithADescription)
{
    const QString m4a = fixture("whole.m4a", "sine=frequency=440:sample_rate=44100:duration=2", { "-c:a", "aac" });
    const QString wav = fixture("whole.wav", "sine=frequency=440:sample_rate=44100:duration=2");
    // Copies the first bytes of a file into a new one; a negative count keeps the first half.
    auto cut = [&](const QString& from, const QString& name, qint64 bytes) {
        QFile in(from);
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        QFile out(dir_.filePath(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(in.read(bytes < 0 ? in.size() / 2 : bytes));
        return out.fileName();
    };
    // Text given an audio suffix, so the name alone cannot make it playable.
    QFile text(dir_.filePath("notes.m4a"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("these are not samples\n");
    text.close();

    struct Case {
        const char* name;
        QString path;
    };
    const Case cases[] = {
        { "a missing file", dir_.filePath("missing.m4a") },
        { "an m4a cut before its index", cut(m4a, "cut.m4a", -1) },
        { "a wav cut inside its header", cut(wav, "cut.wav", 30) },
        { "text named as audio", text.fileName() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioFilePlayer player(driver_.factory());
        QString error;
        EXPECT_FALSE(player.open(c.path, &error));
        // Every error must name the file it concerns.
        EXPECT_TRUE(error.contains(QFileInfo(c.path).fileName())) << error.toStdString();
        EXPECT_FALSE(player.play(&error));
        EXPECT_FALSE(error.isEmpty());
        // The same Driver serves all four cases, so this shows the factory was never called for
        // any of them.
        EXPECT_EQ(driver_.device, nullptr) << "no output opened for a file that cannot play";
    }
}

TEST_F(AudioFilePlayerTest, AnOutputThatCannotOpenFailsWithItsReason)
{
    const QString path = fixture("tone.wav", "sine=frequency=440:sample_rate=44100:duration=1");
    driver_.failure = QStringLiteral("Device unavailable");
    AudioFilePlayer player(driver_.factory());
    ASSERT_TRUE(player.open(path));
    QString error;
    // The device's own reason must be carried into the player's error.
    EXPECT_FALSE(player.play(&error));
    EXPECT_TRUE(error.contains(QStringLiteral("Device unavailable"))) << error.toStdString();
    EXPECT_FALSE(player.isPlaying());

    // The device is free again: the next play sounds.
    driver_.failure.clear();
    ASSERT_TRUE(player.play(&error)) << error.toStdString();
    EXPECT_GT(driver_.cycle(player), 0);
}

TEST_F(AudioFilePlayerTest, AStreamThatStopsOnItsOwnIsAnInterruption)
{
    const QString path = fixture("tone.wav", "sine=frequency=440:sample_rate=44100:duration=2");
    AudioFilePlayer player(driver_.factory());
    QSignalSpy interrupted(&player, &AudioFilePlayer::interruptionBegan);
    QSignalSpy finished(&player, &AudioFilePlayer::finished);
    ASSERT_TRUE(player.open(path));
    ASSERT_TRUE(player.play());
    driver_.cycle(player);

    // The stream stops by itself. isPlaying turns false at once, but the signal arrives only
    // through the event loop.
    driver_.device->interruptStream();
    EXPECT_FALSE(player.isPlaying());
    QCoreApplication::processEvents();
    EXPECT_EQ(interrupted.size(), 1);
    // An interruption does not count as finishing.
    EXPECT_TRUE(finished.isEmpty());

    // A paused player has nothing to interrupt.
    ASSERT_TRUE(player.play());
    driver_.cycle(player);
    player.pause();
    // Interrupting after a pause must not raise a second signal.
    driver_.device->interruptStream();
    QCoreApplication::processEvents();
    EXPECT_EQ(interrupted.size(), 1);
}

// A host stops and deletes its preview when it hears either signal. Both come
// from the event loop, never from inside the device's own delivery or signal,
// which would go on running in a deleted device.
TEST_F(AudioFilePlayerTest, AHandlerMayDeleteThePlayer)
{
    const QString path = fixture("short.wav", "sine=frequency=440:sample_rate=44100:duration=0.2");
    for (const bool interrupt : { false, true }) {
        SCOPED_TRACE(interrupt ? "interruption" : "finish");
        // Made with new because the handler deletes it; the QPointer becomes null on deletion.
        auto* player = new AudioFilePlayer(driver_.factory());
        QPointer<AudioFilePlayer> watch(player);
        int heard = 0;
        auto hear = [player, &heard] {
            ++heard;
            delete player;
        };
        // With the player as the context object, the connections vanish once it is deleted.
        QObject::connect(player, &AudioFilePlayer::finished, player, hear);
        QObject::connect(player, &AudioFilePlayer::interruptionBegan, player, hear);
        ASSERT_TRUE(player->open(path));
        ASSERT_TRUE(player->play());
        // The device is cycled directly instead of through Driver::cycle, so no events run until
        // the explicit processEvents below.
        std::vector<float> output(size_t(cycleFrames) * 2);
        if (interrupt) {
            driver_.device->cycle(0, cycleFrames, nullptr, 0, output.data(), 2);
            driver_.device->interruptStream();
        } else {
            // 0.2 s is 9600 frames, about 38 cycles, well under the cap of 1000.
            for (int i = 0; i < 1000 && player->isPlaying(); ++i) {
                while (!player->decodedToEnd() && player->bufferedFrames() < size_t(cycleFrames))
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                driver_.device->cycle(0, cycleFrames, nullptr, 0, output.data(), 2);
                driver_.device->deliverPendingMessages();
            }
        }
        // Still alive here, because no queued signal has been handled yet.
        EXPECT_FALSE(player->isPlaying());
        EXPECT_EQ(heard, 0) << "heard inside the device's delivery";
        QCoreApplication::processEvents();
        EXPECT_EQ(heard, 1);
        EXPECT_TRUE(watch.isNull());
        // Deletes the player only if the handler never ran.
        if (watch)
            delete player;
    }
}

// Five minutes of stereo at 44100 Hz are about 100 MB as float samples.
TEST_F(AudioFilePlayerTest, MemoryStaysBoundedWhileALongFilePlays)
{
    const QString path = fixture(
        "long.m4a", "sine=frequency=440:sample_rate=44100:duration=300", { "-ac", "2", "-c:a", "aac", "-b:a", "64k" });
    AudioFilePlayer player(driver_.factory());
    ASSERT_TRUE(player.open(path));
    ASSERT_TRUE(player.play());
    // 288000 samples, against about 26.5 million for the whole file.
    const std::size_t bound = std::size_t(3 * deviceRate * 2); // three seconds of the output
    std::size_t largest = 0;
    int64_t frames = 0;
    // Plays five seconds of sound, keeping the largest sample count held after any cycle.
    while (frames < 5 * deviceRate) {
        frames += driver_.cycle(player);
        largest = std::max(largest, player.heldSamples());
    }
    // Give the decoder time to run ahead as far as it would.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    largest = std::max(largest, player.heldSamples());
    EXPECT_LE(largest, bound);
    // The decoder has not reached the end, so it has not decoded the whole file ahead of playback.
    EXPECT_FALSE(player.decodedToEnd());
}
