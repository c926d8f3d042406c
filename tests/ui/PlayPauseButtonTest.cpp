// The play-pause button's shapes and morphs, the hairline and the rotating button.
#include "ui/PlayPauseButton.h"

#include "ThemeFixture.h"
#include "platform/VirtualScheduler.h"
#include "ui/HairlineView.h"
#include "ui/RotatingButton.h"

#include <QTest>

namespace {

using std::chrono::milliseconds;

// Every element's point is listed, control points of curves included, so two paths match only when
// their element counts and coordinates agree.
QList<QPointF> points(const QPainterPath& path)
{
    QList<QPointF> result;
    for (int i = 0; i < path.elementCount(); ++i)
        result << QPointF(path.elementAt(i));
    return result;
}

::testing::AssertionResult samePath(const QPainterPath& actual, const QPainterPath& expected, qreal tolerance = 1e-6)
{
    // Element types are not compared, only the count and positions, each within tolerance in
    // pixels.
    const QList<QPointF> a = points(actual), e = points(expected);
    if (a.size() != e.size())
        return ::testing::AssertionFailure() << a.size() << " points, expected " << e.size();
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (QLineF(a[i], e[i]).length() > tolerance)
            return ::testing::AssertionFailure() << "point " << i << " is (" << a[i].x() << ", " << a[i].y()
                                                 << "), expected (" << e[i].x() << ", " << e[i].y() << ")";
    }
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(PlayPauseButton, ANewButtonIs64PointsAndShowsPlayAfterItsFirstLayout)
{
    PlayPauseButton button;
    // A new button is 64 x 64 and starts paused, which shows the play shape.
    EXPECT_EQ(button.size(), QSize(64, 64));
    EXPECT_TRUE(button.isPaused());
    button.show();
    // The frame is 14k x 15k at k = 2. x = (64 - 24) / 2 = 20 centres the 12k-wide triangle rather
    // than the frame, and y = (64 - 30) / 2 = 17.
    EXPECT_EQ(button.playPauseShapeLayerFrame, QRectF(20, 17, 28, 30));
    EXPECT_TRUE(samePath(button.displayedPath(), button.playRotateBezierPath()));
    // The triangle spans x = 2k...14k with its tip at the middle height, rounded down.
    EXPECT_EQ(button.playRotateBezierPath().boundingRect(), QRectF(4, 0, 24, 30));
}

TEST(PlayPauseButton, SmallerScalesShrinkTheLayerAroundTheCentre)
{
    PlayPauseButton button;
    // The scale is set before sizeHint so the hint is computed for 0.8.
    button.kScale = 0.8;
    button.resize(button.sizeHint());
    button.layoutSubviews();
    // 14 x 0.8 = 11.2 and 15 x 0.8 = 12. Centring the 12k = 9.6 triangle in 26 gives x =
    // floor(8.2) = 8, and (26 - 12) / 2 gives y = 7.
    EXPECT_NEAR(button.playPauseShapeLayerFrame.width(), 11.2, 1e-9);
    EXPECT_NEAR(button.playPauseShapeLayerFrame.height(), 12.0, 1e-9);
    EXPECT_EQ(button.size(), QSize(26, 26));
    EXPECT_EQ(button.playPauseShapeLayerFrame.topLeft(), QPointF(std::floor((26 - 9.6) / 2), 7));
}

TEST(PlayPauseButton, PlayPathCutsLieOnTheTrianglesSlantedSides)
{
    PlayPauseButton button;
    // m is the tip's height, half of 15k rounded down, which is the upper slanted side's height at
    // its right end.
    const qreal k = button.kScale, m = std::floor(15 * k / 2);
    const QList<QPointF> p = points(button.playBezierPath());
    // Each quad is moveTo plus three lineTo plus the closing line: upper cut points 1 and 5.
    for (QPointF cut : { p[1], p[5] })
        EXPECT_NEAR(cut.y(), m * (cut.x() - 2 * k) / (12 * k), 1e-9);
    // Point 6 is the tip of the triangle at (14k, m).
    EXPECT_EQ(p[6], QPointF(14 * k, m));
}

TEST(PlayPauseButton, ReachesEachShapeWithoutAnimation)
{
    struct Case {
        PlayPauseButtonAnimationStyle style;
        bool paused;
        QPainterPath (*target)(PlayPauseButton&);
    };
    // Both styles are tried in both directions, each against the path it should come to rest on.
    const Case cases[] {
        { PlayPauseButtonAnimationStyle::splitAndRotate, false,
            [](PlayPauseButton& b) { return b.pauseRotateBezierPath(); } },
        { PlayPauseButtonAnimationStyle::splitAndRotate, true,
            [](PlayPauseButton& b) { return b.playRotateBezierPath(); } },
        { PlayPauseButtonAnimationStyle::split, false, [](PlayPauseButton& b) { return b.pauseBezierPath(); } },
        { PlayPauseButtonAnimationStyle::split, true, [](PlayPauseButton& b) { return b.playBezierPath(); } },
    };
    for (const Case& c : cases) {
        PlayPauseButton button;
        button.animationStyle = c.style;
        button.show();
        // A new button is already paused, so it is first unpaused; otherwise setPaused(true) would
        // change nothing.
        if (c.paused)
            button.setPaused(false, false);
        button.setPaused(c.paused, false);
        EXPECT_EQ(button.isPaused(), c.paused);
        // Changes without animation leave no morph behind.
        EXPECT_FALSE(button.hasMorphAnimation());
        EXPECT_TRUE(samePath(button.displayedPath(), c.target(button))) << int(c.style) << c.paused;
    }
}

TEST(PlayPauseButton, TheSameStateChangesNothing)
{
    // The virtual clock moves only when advance() is called, so the morph's progress is exact.
    VirtualScheduler clock;
    PlayPauseButton button;
    button.setScheduler(clock);
    button.show();
    // Already paused, so no morph starts.
    button.setPaused(true, true);
    EXPECT_FALSE(button.hasMorphAnimation());
    button.setPaused(false, true);
    ASSERT_TRUE(button.hasMorphAnimation());
    clock.advance(milliseconds(100));
    const QPainterPath midway = button.displayedPath();
    EXPECT_FALSE(samePath(midway, button.playRotateBezierPath()));
    EXPECT_FALSE(samePath(midway, button.pauseRotateBezierPath()));
    // Asking again for the state the morph is heading to leaves the running morph where it is.
    button.setPaused(false, true);
    EXPECT_TRUE(samePath(button.displayedPath(), midway)) << "the running morph is not restarted";
}

TEST(PlayPauseButton, AnimatedMorphEndsOnTheTargetAfterItsDurationAndLeavesTheLayerPath)
{
    VirtualScheduler clock;
    PlayPauseButton button;
    button.setScheduler(clock);
    button.show();
    button.setPaused(false, true);
    // At time zero the morph still shows its source.
    EXPECT_TRUE(samePath(button.displayedPath(), button.playRotateBezierPath()));
    clock.advance(milliseconds(150));
    EXPECT_FALSE(samePath(button.displayedPath(), button.playRotateBezierPath())) << "it has left its source";
    // Every point on its way: halfway through the time is about halfway along (a frame is 16 ms).
    EXPECT_TRUE(samePath(button.displayedPath(),
        PlayPauseButton::interpolate(button.playRotateBezierPath(), button.pauseRotateBezierPath(), 0.5), 2.0));
    clock.advance(milliseconds(149));
    // 150 + 149 = 299 ms is one short of the 0.3 s duration.
    EXPECT_FALSE(samePath(button.displayedPath(), button.pauseRotateBezierPath())) << "not before 0.3 s";
    clock.advance(milliseconds(1));
    EXPECT_TRUE(samePath(button.displayedPath(), button.pauseRotateBezierPath()));
    // The layer's own path keeps the source, and the morph only overrides what displayedPath
    // returns.
    EXPECT_TRUE(samePath(button.playPauseShapeLayer.path, button.playRotateBezierPath()));
    clock.advance(milliseconds(1000));
    // The finished morph is kept rather than cleared, so displayedPath still answers the target.
    EXPECT_TRUE(button.hasMorphAnimation()) << "a finished morph stays and keeps showing its target";
    EXPECT_TRUE(samePath(button.displayedPath(), button.pauseRotateBezierPath()));
}

TEST(PlayPauseButton, ASecondQuickToggleStartsFromItsOwnSource)
{
    VirtualScheduler clock;
    PlayPauseButton button;
    button.setScheduler(clock);
    button.show();
    button.setPaused(false, true);
    clock.advance(milliseconds(120));
    // Toggling back at 120 ms does not reverse from the midway shape. It starts from
    // pauseBezierPath, and 300 ms later it shows playRotateBezierPath.
    button.setPaused(true, true);
    EXPECT_TRUE(samePath(button.displayedPath(), button.pauseBezierPath()));
    clock.advance(milliseconds(300));
    EXPECT_TRUE(samePath(button.displayedPath(), button.playRotateBezierPath()));
}

TEST_F(ThemedTest, HairlineIsTheTextColourAtFivePercentInEitherTheme)
{
    HairlineView hairline;
    for (const char* theme : { "OriginalLight", "OriginalDark" }) {
        // The hairline is built once and checked in both themes, so its colour has to follow the
        // theme switch.
        ASSERT_TRUE(ThemeManager::shared().loadTheme(theme));
        QColor expected = themeColor("Global.textColor");
        EXPECT_EQ(hairline.backgroundColor(), expected) << theme;
        // The shown colour is the text colour at 5% alpha, while backgroundColor keeps the full
        // text colour.
        expected.setAlphaF(0.05);
        EXPECT_EQ(hairline.shownColor(), expected) << theme;
    }
}

TEST(RotatingButton, IsAPushButtonOfItsOwnType)
{
    RotatingButton button("About");
    // The class name reported by the meta-object shows RotatingButton has its own meta-object
    // rather than QPushButton's.
    EXPECT_STREQ(button.metaObject()->className(), "RotatingButton");
    EXPECT_EQ(button.text(), "About");
}
