// The trace of the tuning history and the volume envelope beneath it.
#include "TunerFixture.h"
#include "tuner/TuningIndicatorPlotView.h"

namespace {

int subpathCount(const QPainterPath& path)
{
    int count = 0;
    for (int i = 0; i < path.elementCount(); ++i)
        count += path.elementAt(i).isMoveTo() ? 1 : 0;
    return count;
}

class PlotViewTest : public TunerTest {
protected:
    // Cents axis along the width: 216 points, 200 between the margins.
    void SetUp() override
    {
        TunerTest::SetUp();
        plot.resize(216, 100);
        plot.show();
    }
    TuningIndicatorPlotView plot;
};

TEST_F(PlotViewTest, LineStylesBreakTheTraceAtNoteChangesOnlyWhenDisconnected)
{
    // Oldest first; visited newest first: 64 64 | 62 62 60, the oldest always joined.
    setHistory({ { 1, 60 }, { 2, 62 }, { 3, 62 }, { 4, 64 }, { 5, 64 } });
    struct Case {
        TuningIndicatorLine line;
        int subpaths;
        int points;
    };
    const Case cases[] = {
        { TuningIndicatorLine::connected, 1, 5 },
        { TuningIndicatorLine::disconnected, 2, 5 },
        { TuningIndicatorLine::none, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.line));
        Settings::shared().tuningIndicatorLine.setValue(c.line);
        EXPECT_EQ(subpathCount(plot.shape.path), c.subpaths);
        EXPECT_EQ(plot.shape.path.elementCount(), c.points);
    }
}

TEST_F(PlotViewTest, TracePointsRunNewestFirstAcrossTheCentsAxis)
{
    setHistory({ { -50, 60 }, { 50, 60 }, { 0, 60 } });
    plot.redraw();
    const QPainterPath& path = plot.shape.path;
    ASSERT_EQ(path.elementCount(), 3);
    // Newest (0 cents) at the top on the centre line, the oldest at the bottom at the left end.
    EXPECT_EQ(QPointF(path.elementAt(0)), QPointF(108, 0));
    EXPECT_EQ(QPointF(path.elementAt(1)), QPointF(208, 50));
    EXPECT_EQ(QPointF(path.elementAt(2)), QPointF(8, 100));
}

TEST_F(PlotViewTest, FixedRangeHoldsValuesBeyondTheAxisInsideItsEnds)
{
    Settings::shared().bTunerRangeStatic.setValue(true);
    Settings::shared().bIndicatorHorizontal.setValue(false);
    plot.resize(100, 216);
    setHistory({ { -400, 60 }, { 400, 60 }, { 0, 60 } });
    plot.redraw();
    const QPainterPath& path = plot.shape.path;
    ASSERT_EQ(path.elementCount(), 3);
    // Time along the width, newest at the left; sharp upward.
    EXPECT_EQ(QPointF(path.elementAt(0)), QPointF(0, 108));
    EXPECT_EQ(QPointF(path.elementAt(1)), QPointF(50, 8));
    EXPECT_EQ(QPointF(path.elementAt(2)), QPointF(100, 208));
}

TEST_F(PlotViewTest, FewerThanThreeReadingsLeaveBothPathsAsTheyWere)
{
    Settings::shared().bDrawTunerVolume = true;
    setHistory({ { 1, 60, 1 }, { 2, 60, 2 }, { 3, 60, 3 } });
    plot.redraw();
    const QPainterPath line = plot.shape.path;
    const QPainterPath volume = plot.volume.path;
    ASSERT_FALSE(line.isEmpty());
    ASSERT_FALSE(volume.isEmpty());
    setHistory({ { 10, 62, 5 }, { 20, 62, 5 } });
    plot.redraw();
    EXPECT_EQ(plot.shape.path, line);
    EXPECT_EQ(plot.volume.path, volume);
}

TEST_F(PlotViewTest, VolumeEnvelopeIsSymmetricAboutTheCentreLineAndFillsTheCentreBand)
{
    Settings::shared().bDrawTunerVolume = true;
    Settings::shared().tuningIndicatorLine.setValue(TuningIndicatorLine::none);
    setHistory({ { 0, 60, 0.5f }, { 0, 60, 2 }, { 0, 60, 1 }, { 0, 60, 0.25f } });
    plot.redraw();
    // The line is gone, the envelope stays.
    EXPECT_TRUE(plot.shape.path.isEmpty());
    const QRectF bounds = plot.volume.path.boundingRect();
    // Band thickness 2 * 6 / 100 * 216 = 25.9, half of it floored: 12 points each side.
    EXPECT_NEAR(bounds.center().x(), 108, 1);
    EXPECT_NEAR(bounds.left() + bounds.right(), 2 * (108 - 12.96 + 12), 1e-3);
    EXPECT_NEAR(bounds.width(), 24, 1e-6);
    EXPECT_EQ(plot.volume.fillColor, plot.volume.strokeColor);
    // The theme's target colour, darkened.
    const QColor target = ThemeManager::shared().color("Tuner.targetTuneColor").value();
    EXPECT_NEAR(plot.volume.fillColor.greenF(), std::max(0.0, target.greenF() - 0.2), 0.01);
}

TEST_F(PlotViewTest, SilentHistoryGivesNoEnvelope)
{
    Settings::shared().bDrawTunerVolume = true;
    setHistory({ { 0, 60, 0 }, { 1, 60, 0 }, { 2, 60, 0 } });
    plot.redraw();
    EXPECT_TRUE(plot.volume.path.isEmpty());
    EXPECT_FALSE(plot.shape.path.isEmpty());
}

} // namespace
