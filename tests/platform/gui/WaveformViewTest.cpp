/*
 * Drives a WaveformView through audio files made by ffmpeg filter expressions in a temporary
 * directory, then checks the frame count it reports and the pixels of the images it renders. Each
 * test starts from a cleared shared cache and a 200 by 40 view with fixed background and wave
 * colours, so any pixel in the wave colour was drawn by the wave. The load helper blocks until
 * audioLoaded or loadingFailed arrives. The column helpers reduce an image to per-column vertical
 * spans of wave-coloured pixels, which the assertions count and compare.
 */
#include "platform/gui/WaveformView.h"

#include "support/AudioFileProbe.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The two colours differ, so columns() can tell wave pixels from background by exact equality with
// waves.
const QColor background(70, 70, 70);
const QColor waves(255, 0, 0);

// A view of the test's own, with known colours, and files made by ffmpeg.
class WaveformViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The cache is shared between views, as UnchangedFilesLoadOnceAndChangedOnesAgain shows,
        // so clearing it keeps files decoded in one test from being served to the next.
        WaveformView::clearCache();
        ASSERT_TRUE(dir.isValid());
        view.resize(200, 40);
        view.setBackgroundColor(background);
        view.setWavesColor(waves);
    }

    QString make(const QString& name, const QString& source)
    {
        const QString path = dir.filePath(name);
        // EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning
        // void; a failed generation is still recorded, and the load that follows fails as well.
        EXPECT_TRUE(makeWithFfmpeg(source, {}, path));
        return path;
    }

    // Sets the file and waits for the load to end; true when it loaded.
    static bool load(WaveformView& target, const QString& path)
    {
        // The spies are attached before setAudioURL so that a signal emitted during the call
        // itself is still counted.
        QSignalSpy loaded(&target, &WaveformView::audioLoaded);
        QSignalSpy failed(&target, &WaveformView::loadingFailed);
        target.setAudioURL(path);
        // Loops until either spy has caught a signal; a wait that times out without audioLoaded
        // ends the loop, and the result then reports failure.
        while (loaded.isEmpty() && failed.isEmpty()) {
            if (!loaded.wait(60000))
                break;
        }
        return !loaded.isEmpty();
    }

    // Per pixel column: the topmost and bottommost rows in the wave colour (-1, -1 when empty).
    static std::vector<std::pair<int, int>> columns(const QImage& image)
    {
        std::vector<std::pair<int, int>> spans;
        for (int x = 0; x < image.width(); ++x) {
            int top = -1;
            int bottom = -1;
            for (int y = 0; y < image.height(); ++y) {
                if (image.pixelColor(x, y) == waves) {
                    if (top < 0)
                        top = y;
                    bottom = y;
                }
            }
            spans.emplace_back(top, bottom);
        }
        return spans;
    }
    // Counts the columns in [from, to) that hold at least one wave pixel, where to = -1 means up
    // to the image width; from 102 to 200 checks 98 columns.
    static int filledColumns(const QImage& image, int from = 0, int to = -1)
    {
        const auto spans = columns(image);
        int count = 0;
        for (int x = from; x < (to < 0 ? image.width() : to); ++x)
            count += spans[size_t(x)].first >= 0;
        return count;
    }

    QTemporaryDir dir;
    WaveformView view;
};

TEST_F(WaveformViewTest, ToneDrawsItsAmplitudeInEveryColumn)
{
    const QString path = make("tone.wav", "aevalsrc=0.5*sin(2*PI*440*t):s=48000:d=1");
    ASSERT_TRUE(load(view, path));
    // One second at s=48000 gives 48000 frames.
    EXPECT_EQ(view.totalSamples(), 48000);

    const QImage image = view.renderedImage();
    ASSERT_EQ(image.size(), QSize(200, 40));
    // With a height of 40 the centre is row 20, and amplitude 0.5 reaches 20 * 0.5 = 10 rows
    // either side, so each column spans rows 10 to 30.
    for (const auto& [top, bottom] : columns(image)) {
        // Half the amplitude: from a quarter of the height to three quarters, within a pixel.
        EXPECT_NEAR(top, 10, 1);
        EXPECT_NEAR(bottom, 30, 1);
    }
}

TEST_F(WaveformViewTest, TotalSamplesAreTheFilesFramesAtItsOwnRate)
{
    // A fresh view for each rate, so each count comes from that file alone: duration 2 gives 88200
    // and 96000.
    for (int rate : { 44100, 48000 }) {
        WaveformView fresh;
        const QString path = make(QStringLiteral("two-seconds-%1.wav").arg(rate),
            QStringLiteral("sine=frequency=330:sample_rate=%1:duration=2").arg(rate));
        ASSERT_TRUE(load(fresh, path)) << rate;
        EXPECT_EQ(fresh.totalSamples(), 2 * rate) << rate;
    }
}

// The first second is silent, the second a tone: the halves of the picture follow the zoom.
TEST_F(WaveformViewTest, ZoomRangeChoosesTheFramesAcrossTheWidth)
{
    // The backslashes escape the commas inside the expression for ffmpeg's filter syntax; the tone
    // starts after t = 1, which is frame 8000 of 16000.
    const QString path = make("half.wav", "aevalsrc=if(gt(t\\,1)\\,0.5*sin(2*PI*200*t)\\,0):s=8000:d=2");
    ASSERT_TRUE(load(view, path));
    ASSERT_EQ(view.totalSamples(), 16000);

    // Unzoomed, 16000 frames over 200 columns is 80 frames per column, so columns 0 to 99 are
    // silent; two columns on each side of 100 are left out.
    EXPECT_EQ(filledColumns(view.renderedImage(), 0, 98), 0);
    // Columns 102 to 199 make 98 columns, and every one must show the tone.
    EXPECT_EQ(filledColumns(view.renderedImage(), 102, 200), 98);

    // Peaks are kept per 256 frames: the columns nearest the tone may show it.
    view.setZoomSamples(0, 8000);
    EXPECT_EQ(view.zoomEndSamples(), 8000);
    // Over 0 to 8000 each column covers 40 frames; the 256-frame block from 7936 to 8191 holds
    // tone frames, so only columns 0 to 191 must stay empty.
    EXPECT_EQ(filledColumns(view.renderedImage(), 0, 192), 0);

    view.setZoomSamples(8000, 16000);
    // Columns 0 to 2 are skipped for the same block across frame 8000; the other 197 must all show
    // the tone.
    EXPECT_EQ(filledColumns(view.renderedImage(), 3), 197);

    // 1 << 30 is far past the 16000 frames, so the end is clamped while the start is kept.
    view.setZoomSamples(12000, 1 << 30); // clamped to the file
    EXPECT_EQ(view.zoomStartSamples(), 12000);
    EXPECT_EQ(view.zoomEndSamples(), 16000);
}

TEST_F(WaveformViewTest, RendersIntoImagesOfAnySizeAndEvenOffScreen)
{
    // The view is never shown, so rendering cannot depend on paint events; the spy is set before
    // loading to catch the render that follows it.
    ASSERT_FALSE(view.isVisible());
    QSignalSpy rendered(&view, &WaveformView::waveformRendered);
    ASSERT_TRUE(load(view, make("tone.wav", "sine=frequency=440:sample_rate=8000:duration=1")));
    EXPECT_GE(rendered.count(), 1);

    // The scale factor multiplies the logical size, so 300 by 50 at 2.0 gives 600 by 100, and a
    // one-second tone fills every column.
    const QImage picture = view.renderImage(QSize(300, 50), 2.0);
    EXPECT_EQ(picture.size(), QSize(600, 100));
    EXPECT_EQ(filledColumns(picture), 600);

    // A resize re-renders at the new size without another load.
    view.resize(120, 30);
    EXPECT_EQ(view.renderedImage().size(), QSize(120, 30));
    EXPECT_EQ(filledColumns(view.renderedImage()), 120);
}

TEST_F(WaveformViewTest, MissingUnreadableAndAudiolessFilesReportFailure)
{
    // Three failing paths: one absent, one with an audio extension but text inside, and one a real
    // image with no audio in it.
    QFile text(dir.filePath("notes.m4a"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("no audio here");
    text.close();
    const QString picture = dir.filePath("picture.png");
    ASSERT_TRUE(QImage(QSize(8, 8), QImage::Format_RGB32).save(picture));

    for (const QString& path : { dir.filePath("missing.m4a"), text.fileName(), picture }) {
        WaveformView failing;
        QSignalSpy loaded(&failing, &WaveformView::audioLoaded);
        QSignalSpy failed(&failing, &WaveformView::loadingFailed);
        failing.setAudioURL(path);
        // wait is true only if loadingFailed arrives within 60 seconds; its first argument must
        // carry a non-empty message.
        ASSERT_TRUE(failed.wait(60000)) << path.toStdString();
        EXPECT_TRUE(loaded.isEmpty());
        EXPECT_FALSE(failing.hasPeaks());
        EXPECT_FALSE(failed.front().front().toString().isEmpty());
    }
}

TEST_F(WaveformViewTest, UnchangedFilesLoadOnceAndChangedOnesAgain)
{
    const QString path = make("take.wav", "sine=frequency=440:sample_rate=8000:duration=1");
    ASSERT_TRUE(load(view, path));
    EXPECT_EQ(view.loadCount(), 1);

    QSignalSpy loaded(&view, &WaveformView::audioLoaded);
    // The same unchanged path must neither start a load nor emit audioLoaded, which the final
    // count of exactly one confirms.
    view.setAudioURL(path); // as on every layout pass
    EXPECT_FALSE(view.isLoading());
    EXPECT_EQ(view.loadCount(), 1);

    WaveformView other; // the cache serves another view too
    ASSERT_TRUE(load(other, path));
    // The second view's peaks come from the shared cache, so its loadCount stays 0 while it still
    // reports the file's 8000 frames.
    EXPECT_EQ(other.loadCount(), 0);
    EXPECT_EQ(other.totalSamples(), 8000);

    // Rewriting the same path with two seconds of audio changes the file, so the view loads again:
    // 16000 frames, loadCount 2, and one audioLoaded since the spy was made.
    QFile::remove(path);
    make("take.wav", "sine=frequency=440:sample_rate=8000:duration=2");
    ASSERT_TRUE(load(view, path));
    EXPECT_EQ(view.loadCount(), 2);
    EXPECT_EQ(view.totalSamples(), 16000);
    EXPECT_EQ(loaded.count(), 1);
}

} // namespace
