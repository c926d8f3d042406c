// The score video's picture, drawn without encoding: the arc, the sweep and the playhead,
// the confetti and the date line, read back as pixels.
#include "platform/gui/VideoFrameRenderer.h"
#include "sessions/ShareScoreExporter.h"

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

namespace {

// A waveform covering the whole width, except its top 12 rows, where only the playhead
// can show white.
QImage fullWaveform()
{
    QImage image(1080, 44, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    for (int y = 12; y < 44; ++y)
        for (int x = 0; x < 1080; ++x)
            image.setPixel(x, y, qRgba(0, 122, 255, 255));
    return image;
}

class ShareScoreFramesTest : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }

    static std::unique_ptr<VideoFrameRenderer> renderer(int score, double seconds = 10.0, QDate date = { 2020, 12, 10 })
    {
        auto exporter = ShareScoreExporter::create();
        exporter->score = score;
        exporter->name = QStringLiteral("Scales");
        exporter->date = date;
        exporter->actualDuration = seconds;
        exporter->confettiSeed = 7;
        return exporter->makeRenderer(fullWaveform());
    }

    static QImage frameAt(VideoFrameRenderer& renderer, int index)
    {
        QImage frame;
        for (int i = 0; i <= index; ++i)
            renderer.renderFrame(i, frame);
        return frame;
    }

    static bool isWhite(QRgb pixel) { return qRed(pixel) > 230 && qGreen(pixel) > 230 && qBlue(pixel) > 230; }
};

// A point on the upper half of the score circle, `share` of the way from its left end.
QPoint arcPoint(double share)
{
    const double angle = M_PI - M_PI * share;
    return QPoint(qRound(540 + 188 * std::cos(angle)), qRound(1080 - (736 + 188 * std::sin(angle))));
}

bool isColoured(QRgb pixel)
{
    const QColor colour = QColor::fromRgb(pixel);
    return colour.hsvSaturationF() > 0.5 && colour.valueF() > 0.4;
}

TEST_F(ShareScoreFramesTest, ArcCoversTheScoreShareOfTheTrackFromItsLeftEnd)
{
    const struct {
        int score;
        bool coloured[4]; // at 5, 45, 55 and 95 per cent of the track
    } cases[] = {
        { 0, { false, false, false, false } },
        { 50, { true, true, false, false } },
        { 100, { true, true, true, true } },
    };
    const double shares[4] = { 0.05, 0.45, 0.55, 0.95 };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.score);
        const auto r = renderer(c.score);
        for (int i = 0; i < 4; ++i) {
            const QPoint point = arcPoint(shares[i]);
            EXPECT_EQ(isColoured(r->foreground.pixel(point)), c.coloured[i]) << "at " << shares[i];
            // The track itself is there, coloured or not, and nothing below the centre.
            EXPECT_GT(qAlpha(r->foreground.pixel(point)), 0);
        }
        EXPECT_FALSE(isColoured(r->foreground.pixel(QPoint(540, 1080 - (736 - 188)))));
    }
    // Red at the left end, green at the right.
    const auto full = renderer(100);
    const QColor left = full->foreground.pixelColor(arcPoint(0.02));
    const QColor right = full->foreground.pixelColor(arcPoint(0.98));
    EXPECT_GT(left.red(), 200);
    EXPECT_LT(left.green(), 120);
    EXPECT_GT(right.green(), 150);
    EXPECT_LT(right.red(), 120);
}

TEST_F(ShareScoreFramesTest, SweepAndPlayheadCrossTheWaveformOnceOverTheClip)
{
    const double seconds = 4.0;
    const auto r = renderer(50, seconds);
    const int frames = 120;
    const int row = 1080 - 230; // a row the waveform covers
    const int topRow = 1080 - 255; // above the waveform's coverage: only the playhead
    auto x = [](double share) { return qRound(50 + 980 * share); };
    QImage frame;
    for (int index = 0; index < frames; ++index) {
        r->renderFrame(index, frame);
        if (index != 0 && index != frames / 2 && index != frames - 1)
            continue;
        SCOPED_TRACE(index);
        const double done = index / 30.0 / seconds;
        const int playhead = x(done) + 2;
        EXPECT_TRUE(isWhite(frame.pixel(playhead, topRow)));
        EXPECT_FALSE(isWhite(frame.pixel(playhead + 20, topRow)));
        if (playhead > 80) {
            EXPECT_FALSE(isWhite(frame.pixel(playhead - 20, topRow)));
        }
        // Bright behind the playhead, dim ahead of it.
        if (done > 0.05) {
            EXPECT_TRUE(isWhite(frame.pixel(x(done * 0.5), row)));
        }
        EXPECT_FALSE(isWhite(frame.pixel(x(done + (1 - done) * 0.5), row)));
        EXPECT_GT(qGray(frame.pixel(x(done + (1 - done) * 0.5), row)), 40); // the dim waveform
    }
}

TEST_F(ShareScoreFramesTest, ConfettiOnlyAboveEighty)
{
    // Left of the card and its shadow, above the texts: nothing there but the backdrop.
    const QRect upper(0, 0, 140, 600);
    for (const int score : { 80, 81 }) {
        SCOPED_TRACE(score);
        const auto r = renderer(score);
        const QImage frame = frameAt(*r, 60); // 2 s
        const QImage backdrop = r->background;
        int differing = 0;
        for (int y = upper.top(); y <= upper.bottom(); ++y)
            for (int x = upper.left(); x <= upper.right(); ++x)
                differing += frame.pixel(x, y) != backdrop.pixel(x, y);
        if (score == 80)
            EXPECT_EQ(differing, 0);
        else
            EXPECT_GT(differing, 50);
    }
}

TEST_F(ShareScoreFramesTest, ConfettiFadesOutBelowTheUpperPart)
{
    const auto r = renderer(95);
    const QImage frame = frameAt(*r, 240); // 8 s: the first pieces have fallen through
    const QImage backdrop = r->background;
    for (int y = 1080 - 432; y < 1080; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(frame.pixel(x, y), backdrop.pixel(x, y)) << x << "," << y;
}

TEST_F(ShareScoreFramesTest, DateLineShowsTheSessionsDate)
{
    EXPECT_EQ(ShareScoreExporter::dateText(QDate(2020, 12, 10)), "December 10, 2020");
    EXPECT_EQ(ShareScoreExporter::dateText(QDate(2024, 3, 1)), "March 1, 2024");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(ShareScoreExporter::dateText(QDate(2020, 12, 10)), "10. Dezember 2020");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    // Only the date line's rows differ between two sessions' pictures.
    const QImage december = renderer(50, 10, { 2020, 12, 10 })->foreground;
    const QImage march = renderer(50, 10, { 2024, 3, 1 })->foreground;
    int inLine = 0, elsewhere = 0;
    for (int y = 0; y < 1080; ++y)
        for (int x = 0; x < 1080; ++x)
            if (december.pixel(x, y) != march.pixel(x, y))
                (y >= 1080 - 350 && y < 1080 - 300 ? inLine : elsewhere)++;
    EXPECT_GT(inLine, 200);
    EXPECT_EQ(elsewhere, 0);
}

TEST_F(ShareScoreFramesTest, FramesDrawnOverTheOneBeforeAreTheFramesDrawnWhole)
{
    // The same clip twice: once each frame over the one before (only what moves is drawn
    // again), once each frame on a fresh picture. With and without confetti.
    for (const int score : { 50, 95 }) {
        SCOPED_TRACE(score);
        const auto over = renderer(score, 4.0);
        const auto whole = renderer(score, 4.0);
        QImage frame, before;
        for (int index = 0; index < 120; ++index) {
            const std::optional<std::vector<RowSpan>> changed = over->renderFrame(index, frame, true);
            QImage fresh;
            EXPECT_FALSE(whole->renderFrame(index, fresh)) << "a fresh picture is drawn whole";
            ASSERT_EQ(changed.has_value(), index > 0) << index;
            if (index % 10 == 3 || index == 119) {
                ASSERT_EQ(frame, fresh) << "frame " << index;
            }
            // What differs from the frame before lies in the rows it named.
            if (changed) {
                for (int y = 0; y < 1080; ++y) {
                    if (std::memcmp(frame.constScanLine(y), before.constScanLine(y), size_t(frame.bytesPerLine())) == 0)
                        continue;
                    const bool named = std::any_of(changed->begin(), changed->end(),
                        [y](const RowSpan& rows) { return y >= rows.first && y < rows.end; });
                    ASSERT_TRUE(named) << "row " << y << " of frame " << index;
                }
                // And they are few: the waveform's band, and the confetti's rows when there is any.
                int rows = 0;
                for (const RowSpan& span : *changed)
                    rows += span.end - span.first;
                EXPECT_LE(rows, score > 80 ? 700 : 50) << index;
            }
            before = frame.copy();
        }
    }
}

}
