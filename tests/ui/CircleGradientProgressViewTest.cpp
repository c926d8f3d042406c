/*
 * These tests check the ring progress view: the arc path it builds for a percent, the theme colour
 * of its track, the background image masked to the score arc, the stroke-end animation and path
 * trimming. arcLayer(percent) gives a half-circle path from the left end over the top, and
 * setPercent feeds it into percentResultsLayer. percentStaticLayer holds the full track, and
 * setLineWidth rebuilds both with a new radius. animateProgress drives strokeEnd from 0 to 1 on
 * whatever scheduler was set, which here is a virtual clock so the timing can be checked exactly.
 * The last test saves one screenshot strip per theme.
 */
#include "ui/CircleGradientProgressView.h"

#include "ThemeFixture.h"
#include "platform/VirtualScheduler.h"

#include <QDir>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <cmath>

namespace {

QPixmap solidPixmap(QColor color)
{
    QPixmap pixmap(20, 20);
    pixmap.fill(color);
    return pixmap;
}

// Points count as equal within 0.01 on each axis, which absorbs floating error in path sampling.
bool near(QPointF a, QPointF b) { return std::abs(a.x() - b.x()) < 0.01 && std::abs(a.y() - b.y()) < 0.01; }

struct ArcCase {
    const char* name;
    qreal percent;
    QPointF end;
};

class RingGeometryTest : public ::testing::TestWithParam<ArcCase> { };

// Radius (100 − 2 × 3) / 2 = 47 around (50, 55), so the arc starts at (3, 55). Half reaches the
// top at (50, 8), and full ends at (97, 55).
TEST_P(RingGeometryTest, ArcRunsFromTheLeftEndClockwiseOverTheTop)
{
    // 100 wide, line width 3: radius 47, centre 5 points below the middle.
    CircleGradientProgressView ring;
    ring.resize(100, 100);
    const QPainterPath arc = ring.arcLayer(GetParam().percent).path;
    EXPECT_TRUE(near(arc.pointAtPercent(0), QPointF(3, 55)));
    EXPECT_TRUE(near(arc.currentPosition(), GetParam().end))
        << arc.currentPosition().x() << "," << arc.currentPosition().y();
    if (GetParam().percent > 0) {
        EXPECT_LT(arc.boundingRect().top(), 55.0); // over the top, never below the centre line
    }
    // The length is π × radius × percent, so a full ring is a semicircle of about 147.7.
    EXPECT_NEAR(arc.length(), M_PI * 47 * GetParam().percent, 0.5);
}

INSTANTIATE_TEST_SUITE_P(Percentages, RingGeometryTest,
    ::testing::Values(
        ArcCase { "Empty", 0, { 3, 55 } }, ArcCase { "Half", 0.5, { 50, 8 } }, ArcCase { "Full", 1, { 97, 55 } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ThemedTest, TheTrackFollowsTheThemeAndTheLayoutFollowsPercentAndLineWidth)
{
    CircleGradientProgressView ring;
    ring.resize(100, 100);
    for (const char* theme : { "OriginalLight", "OriginalDark" }) {
        ASSERT_TRUE(ThemeManager::shared().loadTheme(theme));
        EXPECT_EQ(ring.percentStaticLayer.strokeColor, themeColor("Global.CG.secondaryTextColor")) << theme;
    }
    // The track opacity and the result stroke colour are fixed, whatever the theme.
    EXPECT_EQ(ring.percentStaticLayer.opacity, 0.2);
    EXPECT_EQ(ring.percentResultsLayer.strokeColor, QColor(Qt::black));

    ring.setPercent(0.5);
    EXPECT_TRUE(near(ring.percentResultsLayer.path.currentPosition(), QPointF(50, 8)));
    // The static track always runs to the right end, whatever the percent.
    EXPECT_TRUE(near(ring.percentStaticLayer.path.currentPosition(), QPointF(97, 55)));
    ring.setLineWidth(10);
    // Line width 10 gives radius (100 − 20) / 2 = 40, so the track ends at 50 + 40 = 90.
    EXPECT_TRUE(near(ring.percentStaticLayer.path.currentPosition(), QPointF(90, 55)));
    EXPECT_EQ(ring.percentResultsLayer.lineWidth, 10);
    EXPECT_EQ(ring.backgroundImageView()->geometry(), QRect(0, 0, 100, 100));
}

TEST_F(ThemedTest, TheImageShowsOnlyAlongTheScoreArc)
{
    CircleGradientProgressView ring;
    ring.resize(100, 100);
    ring.setLineWidth(8);
    ring.backgroundImageView()->setPixmap(solidPixmap(Qt::blue));
    ring.setPercent(0.5);
    const QImage shot = ring.grab().toImage();

    // On the arc, 45 degrees up from the left end: the image. The same on the right: no image.
    // Radius (100 - 2 * 8) / 2 = 42 around (50, 55).
    const QColor onArc = shot.pixelColor(20, 25);
    const QColor pastArc = shot.pixelColor(80, 25);
    EXPECT_GT(onArc.blue(), 200);
    EXPECT_LT(onArc.red(), 60);
    // Past the arc the pixel must not be clearly blue.
    EXPECT_LT(pastArc.blue() - pastArc.red(), 30);
    // Inside the ring nothing is drawn, not even the red behind the image.
    const QColor inside = shot.pixelColor(50, 60);
    EXPECT_LT(inside.red() - inside.green(), 30);
    EXPECT_LT(inside.blue() - inside.red(), 30);
}

TEST_F(ThemedTest, AnimateProgressDrawsTheArcInAndEndsWhole)
{
    CircleGradientProgressView ring;
    ring.resize(100, 100);
    ring.setPercent(0.7);
    // Opacity is zeroed so the test can show that animateProgress sets it back to 1.
    ring.percentResultsLayer.opacity = 0;
    VirtualScheduler clock;
    ring.setScheduler(clock);
    ring.animateProgress();
    EXPECT_EQ(ring.percentResultsLayer.opacity, 1);
    EXPECT_EQ(ring.percentResultsLayer.strokeEnd, 0);
    clock.advance(std::chrono::milliseconds(500));
    // Eased in and out: half the way at half the time, give or take a frame.
    EXPECT_NEAR(ring.percentResultsLayer.strokeEnd, 0.5, 0.05);
    // Still short of the end at 999 ms, and complete at 1000 ms: the animation lasts exactly one
    // second.
    clock.advance(std::chrono::milliseconds(499));
    EXPECT_LT(ring.percentResultsLayer.strokeEnd, 1);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(ring.percentResultsLayer.strokeEnd, 1.0);
    // When it ends, the drawn path ends where the full 0.7 arc does.
    EXPECT_TRUE(near(ring.percentResultsLayer.path.currentPosition(), ring.arcLayer(0.7).path.currentPosition()));
}

TEST(CircleGradientProgressView, TrimmedFollowsTheStrokeEnd)
{
    QPainterPath line;
    line.moveTo(0, 0);
    line.lineTo(100, 0);
    // Stroke end 0 gives an empty path, 0.25 keeps the first quarter up to (25, 0), and 1 returns
    // the path unchanged.
    EXPECT_TRUE(CircleGradientProgressView::trimmed(line, 0).isEmpty());
    EXPECT_TRUE(near(CircleGradientProgressView::trimmed(line, 0.25).currentPosition(), QPointF(25, 0)));
    EXPECT_EQ(CircleGradientProgressView::trimmed(line, 1), line);
}

TEST_F(ThemedTest, ScreenshotOfTheRing)
{
    QLinearGradient gradient(0, 0, 120, 0);
    gradient.setColorAt(0, QColor("#21CE98"));
    gradient.setColorAt(1, QColor("#E01078"));
    QPixmap image(120, 120);
    QPainter(&image).fillRect(image.rect(), gradient);

    // The output folder comes from a build-time define and is created if it is missing.
    const QString folder = QStringLiteral(VELTORO_TEST_OUTPUT_DIR);
    QDir().mkpath(folder);
    for (const char* theme : { "OriginalLight", "OriginalDark" }) {
        ASSERT_TRUE(ThemeManager::shared().loadTheme(theme));
        QWidget strip;
        strip.resize(3 * 130, 130);
        strip.setAutoFillBackground(true);
        QPalette palette = strip.palette();
        palette.setColor(QPalette::Window, themeColor("Global.backgroundColor"));
        strip.setPalette(palette);
        const qreal percents[] = { 0, 0.5, 1 };
        for (int index = 0; index < 3; ++index) {
            auto* ring = new CircleGradientProgressView(&strip);
            // Rings 120 wide, 130 apart, with a 5 point margin: x = 5, 135, 265.
            ring->setGeometry(5 + 130 * index, 5, 120, 120);
            ring->setLineWidth(6);
            ring->backgroundImageView()->setPixmap(image);
            ring->setPercent(percents[index]);
        }
        const QString file = folder + "/CircleGradientProgressView-" + theme + ".png";
        EXPECT_TRUE(strip.grab().save(file)) << file.toStdString();
    }
}

} // namespace
