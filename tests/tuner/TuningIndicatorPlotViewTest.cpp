// The trace of the tuning history and the volume envelope beneath it.
#include "tuner/TuningIndicatorPlotView.h"

#include "TunerFixture.h"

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
        plotView = std::make_unique<TuningIndicatorPlotView>();
        plotView->resize(216, 100);
        plotView->show();
    }
    // Made after the recording sender is in place: the first plot view creates the
    // tuning manager, which sends to the patch.
    std::unique_ptr<TuningIndicatorPlotView> plotView;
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
        EXPECT_EQ(subpathCount(plotView->shape.path), c.subpaths);
        EXPECT_EQ(plotView->shape.path.elementCount(), c.points);
    }
}

TEST_F(PlotViewTest, TracePointsRunNewestFirstAcrossTheCentsAxis)
{
    setHistory({ { -50, 60 }, { 50, 60 }, { 0, 60 } });
    plotView->redraw();
    const QPainterPath& path = plotView->shape.path;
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
    plotView->resize(100, 216);
    setHistory({ { -400, 60 }, { 400, 60 }, { 0, 60 } });
    plotView->redraw();
    const QPainterPath& path = plotView->shape.path;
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
    plotView->redraw();
    const QPainterPath line = plotView->shape.path;
    const QPainterPath volume = plotView->volume.path;
    ASSERT_FALSE(line.isEmpty());
    ASSERT_FALSE(volume.isEmpty());
    setHistory({ { 10, 62, 5 }, { 20, 62, 5 } });
    plotView->redraw();
    EXPECT_EQ(plotView->shape.path, line);
    EXPECT_EQ(plotView->volume.path, volume);
}

TEST_F(PlotViewTest, VolumeEnvelopeIsSymmetricAboutTheCentreLineAndFillsTheCentreBand)
{
    Settings::shared().bDrawTunerVolume = true;
    Settings::shared().tuningIndicatorLine.setValue(TuningIndicatorLine::none);
    setHistory({ { 0, 60, 0.5f }, { 0, 60, 2 }, { 0, 60, 1 }, { 0, 60, 0.25f } });
    plotView->redraw();
    // The line is gone, the envelope stays.
    EXPECT_TRUE(plotView->shape.path.isEmpty());
    const QRectF bounds = plotView->volume.path.boundingRect();
    // Band thickness 2 * 6 / 100 * 216 = 25.9, half of it floored: 12 points each side.
    EXPECT_NEAR(bounds.center().x(), 108, 1);
    EXPECT_NEAR(bounds.left() + bounds.right(), 2 * (108 - 12.96 + 12), 1e-3);
    EXPECT_NEAR(bounds.width(), 24, 1e-6);
    EXPECT_EQ(plotView->volume.fillColor, plotView->volume.strokeColor);
    // The theme's target colour, darkened.
    const QColor target = ThemeManager::shared().color("Tuner.targetTuneColor").value();
    EXPECT_NEAR(plotView->volume.fillColor.greenF(), std::max(0.0, target.greenF() - 0.2), 0.01);
}

TEST_F(PlotViewTest, SilentHistoryGivesNoEnvelope)
{
    Settings::shared().bDrawTunerVolume = true;
    setHistory({ { 0, 60, 0 }, { 1, 60, 0 }, { 2, 60, 0 } });
    plotView->redraw();
    EXPECT_TRUE(plotView->volume.path.isEmpty());
    EXPECT_FALSE(plotView->shape.path.isEmpty());
}

} // namespace
