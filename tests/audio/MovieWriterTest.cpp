/*
 * Checks MovieWriter end to end. The fixture gives each test a temporary folder, a small 64×64
 * setting and a grey drawing callback. Each test calls write() with a path, settings and a
 * callback that fills one frame's pixels and returns either nothing or the row spans that changed.
 * The written movie is read back through MovieProbe and movieFrame() to check its brand, codecs,
 * lengths and pixels. The static frameCount() is checked on its own, and failing settings are
 * checked for their result, a non-empty error() and no file left behind.
 */
#include "audio/MovieWriter.h"

#include "support/AudioFileProbe.h"
#include "support/MovieProbe.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class MovieWriterTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    // Members are built in declaration order, so folder exists before its path is read here.
    QString path = folder.path() + "/movie.mov";

    // Only size and length are set; every other field, such as encoder, audio source and
    // failAtFrame, keeps its Settings default.
    static MovieWriter::Settings small(double seconds)
    {
        MovieWriter::Settings settings;
        settings.width = 64;
        settings.height = 64;
        settings.seconds = seconds;
        return settings;
    }

    // Each frame one grey, brighter as the movie goes on.
    static std::optional<std::vector<RowSpan>> greyRamp(int index, uint8_t* pixels, int stride)
    {
        // Rows are reached through stride, since a row may hold more than 64 × 4 bytes. The grey
        // is index × 8 capped at 255: frame 0 is black, frame 31 is 248, and frame 32 onwards is
        // 255.
        for (int y = 0; y < 64; ++y)
            std::fill_n(pixels + y * stride, 64 * 4, uint8_t(std::min(255, index * 8)));
        // Naming no rows leaves the writer to take the whole picture, as the second test's "whole"
        // movie does on every frame.
        return std::nullopt;
    }
};

TEST_F(MovieWriterTest, WritesH264PicturesAndTheFirstSecondsOfSoundAsAacInAQuickTimeMovie)
{
    const QString tone = folder.path() + "/tone.wav";
    // The tone lasts 3 seconds, twice the 1.5-second movie, so an audio length near 1.5 shows the
    // sound is cut at the picture's length.
    ASSERT_TRUE(makeWithFfmpeg("sine=frequency=440:sample_rate=48000:duration=3", { "-ac", "1" }, tone));
    MovieWriter::Settings settings = small(1.5);
    settings.audioSource = tone;
    int drawn = 0;
    MovieWriter writer;
    ASSERT_EQ(writer.write(path, settings,
                  [&](int index, uint8_t* pixels, int stride) {
                      // The writer must ask for frames 0, 1, 2, … with none skipped or repeated.
                      EXPECT_EQ(index, drawn++);
                      return greyRamp(index, pixels, stride);
                  }),
        MovieWriter::Result::written)
        << writer.error().toStdString();
    // 1.5 seconds at 30 frames a second is 45 frames, indices 0 to 44.
    EXPECT_EQ(drawn, 45);

    const MovieProbe probe = MovieProbe::read(path);
    ASSERT_TRUE(probe.readable);
    // The brand is four characters, two of them trailing spaces.
    EXPECT_EQ(probe.brand, "qt  ");
    EXPECT_EQ(probe.videoCodec, "h264");
    EXPECT_EQ(probe.audioCodec, "aac");
    EXPECT_DOUBLE_EQ(probe.framesPerSecond, 30.0);
    // Both lengths may be off by at most one frame, 1/30 of a second.
    EXPECT_NEAR(probe.videoSeconds, 1.5, 1.0 / 30);
    EXPECT_NEAR(probe.audioSeconds, 1.5, 1.0 / 30);
    // The pictures are the frames drawn, in order.
    const QImage first = movieFrame(path, 0), last = movieFrame(path, 44);
    ASSERT_FALSE(first.isNull());
    ASSERT_FALSE(last.isNull());
    // Frame 0 was drawn at 0 and frame 44 at min(255, 352) = 255; a tolerance of 4 allows for
    // encoding loss.
    EXPECT_NEAR(qGray(first.pixel(32, 32)), 0, 4);
    EXPECT_NEAR(qGray(last.pixel(32, 32)), 255, 4);
}

TEST_F(MovieWriterTest, ASourceThatNamesItsChangedRowsGivesTheSameMovie)
{
    // A white bar moving down a still picture of stripes: told where it moved, the writer
    // converts only those rows, and the pictures are those of a movie converted whole.
    auto stripes = [](uint8_t* pixels, int stride) {
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                uint8_t* pixel = pixels + y * stride + x * 4;
                pixel[0] = uint8_t(x * 4);
                pixel[1] = uint8_t(y * 4);
                pixel[2] = uint8_t((x + y) % 2 ? 200 : 40);
                pixel[3] = 255;
            }
    };
    // Both movies draw the same frames; namesRows only decides whether the callback also returns
    // the spans that changed.
    auto movie = [&](const QString& file, bool namesRows) {
        MovieWriter writer;
        return writer.write(
            file, small(1.0), [&](int index, uint8_t* pixels, int stride) -> std::optional<std::vector<RowSpan>> {
                stripes(pixels, stride);
                // For index 7, top is 14, so the bar covers rows 14–17. before is 12, so the spans
                // are {12,16}, where the old bar is covered by stripes again, and {14,18}. Span
                // ends are exclusive, as in the fill loop.
                const int top = index * 2 % 60;
                for (int y = top; y < top + 4; ++y)
                    std::fill_n(pixels + y * stride, 64 * 4, uint8_t(255));
                // Frame 0 has no earlier frame to differ from, so it is converted whole.
                if (!namesRows || index == 0)
                    return std::nullopt;
                const int before = (index - 1) * 2 % 60;
                return std::vector<RowSpan> { { before, before + 4 }, { top, top + 4 } };
            });
    };
    const QString whole = folder.path() + "/whole.mov", rows = folder.path() + "/rows.mov";
    ASSERT_EQ(movie(whole, false), MovieWriter::Result::written);
    ASSERT_EQ(movie(rows, true), MovieWriter::Result::written);
    // One second gives frames 0–29, so top never wraps past 60. Frame 29's bar, rows 58–61, is the
    // lowest one.
    for (const int index : { 1, 7, 15, 29 }) {
        SCOPED_TRACE(index);
        const QImage expected = movieFrame(whole, index);
        ASSERT_FALSE(expected.isNull());
        EXPECT_EQ(movieFrame(rows, index), expected);
    }
}

TEST_F(MovieWriterTest, FrameCountCoversTheLengthWithoutAnExtraFrame)
{
    EXPECT_EQ(MovieWriter::frameCount(12.5, 30), 375);
    EXPECT_EQ(MovieWriter::frameCount(30.0, 30), 900);
    EXPECT_EQ(MovieWriter::frameCount(0.01, 30), 1);
    EXPECT_EQ(MovieWriter::frameCount(0.0, 30), 0);
}

TEST_F(MovieWriterTest, FailuresLeaveNoFileAndTellWhetherTheWriterCouldStart)
{
    const QString silent = folder.path() + "/silent.wav";
    // Two seconds of silent mono sound give a valid audio source, so in the last case only
    // failAtFrame can make the write fail.
    ASSERT_TRUE(makeWithFfmpeg("anullsrc=sample_rate=44100:channel_layout=mono", { "-t", "2" }, silent));
    struct Case {
        const char* name;
        std::function<void(MovieWriter::Settings&, QString&)> change;
        MovieWriter::Result result;
    };
    // The first three cases must fail before anything is written (cannotCreate). The last fails
    // partway, at frame 10, and must report failed instead.
    const Case cases[] = {
        { "missing encoder", [](auto& s, auto&) { s.videoEncoder = "no-such-encoder"; },
            MovieWriter::Result::cannotCreate },
        { "folder missing", [&](auto&, auto& p) { p = folder.path() + "/missing/movie.mov"; },
            MovieWriter::Result::cannotCreate },
        { "audio missing", [&](auto& s, auto&) { s.audioSource = folder.path() + "/none.wav"; },
            MovieWriter::Result::cannotCreate },
        { "failure while writing",
            [&](auto& s, auto&) {
                s.audioSource = silent;
                s.failAtFrame = 10;
            },
            MovieWriter::Result::failed },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MovieWriter::Settings settings = small(1.0);
        QString target = path;
        c.change(settings, target);
        MovieWriter writer;
        EXPECT_EQ(writer.write(target, settings, greyRamp), c.result);
        EXPECT_FALSE(writer.error().isEmpty());
        // The case may have changed target, so the path checked is the one actually written to.
        EXPECT_FALSE(QFile::exists(target));
    }
}

}
