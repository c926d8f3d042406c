// The movie player: the picture follows the sound's position (or the view's clock when there
// is no sound), decoded ahead on its own thread; play, pause, seek and the end of the movie.
#include "platform/gui/VideoPlayerView.h"

#include "platform/AudioFilePlayer.h"
#include "platform/DrivenAudioDevice.h"
#include "platform/VirtualScheduler.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSlider>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>
#include <chrono>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// A two-second movie whose picture changes every frame (FFmpeg's test pattern with its
// running counter), 30 frames a second, with a tone.
QString makeMovie(const QString& folder)
{
    const QString path = folder + "/clip.mov";
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg",
        { "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x160:rate=30:duration=2", "-f", "lavfi", "-i",
            "sine=frequency=440:duration=2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "15", "-c:a", "aac",
            "-shortest", path });
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return {};
    return path;
}

class VideoPlayerViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = new QTemporaryDir;
        movie = makeMovie(folder->path());
    }
    static void TearDownTestSuite() { delete folder; }

    void SetUp() override
    {
        ASSERT_FALSE(movie.isEmpty()) << "ffmpeg could not make the movie";
        // No output device: the picture keeps time by the clock.
        AudioFilePlayer::setDefaultDeviceFactory(
            [](const AudioStreamDescription&) { return std::unique_ptr<AudioDevice>(); });
        view.setScheduler(clock);
        view.resize(320, 360);
        view.show();
    }
    void TearDown() override { AudioFilePlayer::setDefaultDeviceFactory({}); }

    // Advances the clock a refresh at a time until the picture belongs to `time` (the
    // decoding runs on its own thread), for at most a minute of real time.
    // Paused, the picture must be the one of that time (`atMost` after it).
    bool advanceUntilFrameAt(double time, double atMost = 1e9)
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 60000) {
            QApplication::processEvents();
            if (view.currentFrameTime() >= time - 0.02 && view.currentFrameTime() <= time + atMost)
                return true;
            if (view.currentTime() < time - 0.001)
                clock.advance(std::chrono::milliseconds(VideoPlayerView::refreshMilliseconds));
            else {
                // At the time asked for: give the decoder a moment, then refresh again.
                QThread::msleep(5);
                clock.advance(1ms);
            }
        }
        return false;
    }

    static inline QTemporaryDir* folder = nullptr;
    static inline QString movie;
    VirtualScheduler clock;
    VideoPlayerView view;
};

TEST_F(VideoPlayerViewTest, ThePicturePlaysOnTheClockAndStopsAtTheEnd)
{
    ASSERT_TRUE(view.open(movie));
    EXPECT_NEAR(view.duration(), 2.0, 0.1);
    EXPECT_FALSE(view.isPlaying());
    ASSERT_TRUE(advanceUntilFrameAt(0.0)) << "the first picture shows before playing";
    const QImage first = view.currentFrame();
    EXPECT_EQ(first.size(), QSize(160, 160));

    view.play();
    EXPECT_TRUE(view.isPlaying());
    for (int step = 0; step < 15; ++step)
        clock.advance(std::chrono::milliseconds(VideoPlayerView::refreshMilliseconds));
    EXPECT_NEAR(view.currentTime(), 0.495, 1e-6) << "the position moves on the clock";
    EXPECT_EQ(view.positionSlider()->value(), 248);
    ASSERT_TRUE(advanceUntilFrameAt(0.495));
    EXPECT_NE(view.currentFrame(), first) << "the painted frame changes";

    // Paused, the clock moving changes nothing.
    view.pause();
    const double paused = view.currentTime();
    clock.advance(1s);
    EXPECT_DOUBLE_EQ(view.currentTime(), paused);

    // Clicked on again, it runs to the end and stops there.
    view.playPauseButton()->click();
    EXPECT_TRUE(view.isPlaying());
    clock.advance(3s);
    EXPECT_FALSE(view.isPlaying());
    EXPECT_NEAR(view.currentTime(), view.duration(), 1e-9);
}

TEST_F(VideoPlayerViewTest, SeekingShowsThePictureOfTheNewPosition)
{
    ASSERT_TRUE(view.open(movie));
    view.seek(1.5);
    EXPECT_NEAR(view.currentTime(), 1.5, 1e-9);
    ASSERT_TRUE(advanceUntilFrameAt(1.5, 0.05)) << view.currentFrameTime();
    const QImage late = view.currentFrame();
    view.seek(0.2);
    ASSERT_TRUE(advanceUntilFrameAt(0.2, 0.05)) << "back before the frames already decoded";
    EXPECT_NE(view.currentFrame(), late);
}

TEST_F(VideoPlayerViewTest, WithSoundThePositionIsTheSoundsPosition)
{
    DrivenAudioDevice* device = nullptr;
    AudioFilePlayer::setDefaultDeviceFactory([&device](const AudioStreamDescription& description) {
        AudioDeviceOptions options;
        options.inputEnabled = false;
        auto made = std::make_unique<DrivenAudioDevice>(description, options);
        device = made.get();
        return made;
    });
    ASSERT_TRUE(view.open(movie));
    view.play();
    ASSERT_NE(view.audioPlayer(), nullptr);
    ASSERT_NE(device, nullptr);
    clock.advance(1s);
    EXPECT_LT(view.currentTime(), 0.05) << "the clock alone does not move it";

    // Half a second of sound handed to the output.
    const int rate = int(device->sampleRate());
    std::vector<float> output(std::size_t(rate) * 2);
    QElapsedTimer waited;
    waited.start();
    int played = 0;
    while (played < rate / 2 && waited.elapsed() < 60000) {
        if (view.audioPlayer()->bufferedFrames() < 512) {
            QApplication::processEvents();
            continue;
        }
        device->cycle(0, 512, nullptr, 0, output.data(), device->description().channels);
        played += 512;
    }
    ASSERT_GE(played, rate / 2) << "the player buffered too little to play";
    EXPECT_NEAR(view.currentTime(), double(played) / rate, 0.02);
    EXPECT_TRUE(advanceUntilFrameAt(view.currentTime()));
}

TEST_F(VideoPlayerViewTest, AFileThatIsNoMovieIsRefused)
{
    const QString path = folder->path() + "/not-a-movie.mov";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a movie at all");
    file.close();
    QString error;
    EXPECT_FALSE(view.open(path, &error));
    EXPECT_FALSE(error.isEmpty());
    view.play();
    EXPECT_FALSE(view.isPlaying());
    EXPECT_FALSE(view.playPauseButton()->isEnabled());
}

} // namespace
