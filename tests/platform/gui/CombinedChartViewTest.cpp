// The envelope chart: its curve, its fill, its centre line and its grow-in.
#include "platform/gui/CombinedChartView.h"

#include "platform/VirtualScheduler.h"
#include "platform/gui/ChartFillFormatter.h"

#include <QImage>
#include <QPainter>
#include <chrono>
#include <cmath>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// A 60 x 54 chart over x 0...6 and y -27...27: ten pixels an x unit, one a cent.
class CombinedChartViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        chart.resize(60, 54);
        chart.xAxis.axisMinimum = 0;
        chart.xAxis.axisMaximum = 6;
        chart.leftAxis.axisMinimum = -27;
        chart.leftAxis.axisMaximum = 27;
        chart.setScheduler(scheduler);
    }

    static std::vector<QPointF> elementPoints(const QPainterPath& path)
    {
        std::vector<QPointF> points;
        for (int i = 0; i < path.elementCount(); ++i)
            points.emplace_back(path.elementAt(i));
        return points;
    }

    QColor pixel(int x, int y)
    {
        QImage image(chart.size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        chart.render(&image);
        return image.pixelColor(x, y);
    }

    CombinedChartView chart;
    VirtualScheduler scheduler;
};

TEST_F(CombinedChartViewTest, BezierSegmentsLeaveAndEnterLevel)
{
    const QPainterPath path = CombinedChartView::linePath(
        { QPointF(10, 40), QPointF(30, 10), QPointF(50, 25) }, LineChartDataSet::Mode::horizontalBezier);
    ASSERT_EQ(path.elementCount(), 7);
    const std::vector<QPointF> expected = {
        QPointF(10, 40),
        QPointF(20, 40),
        QPointF(20, 10),
        QPointF(30, 10),
        QPointF(40, 10),
        QPointF(40, 25),
        QPointF(50, 25),
    };
    EXPECT_EQ(elementPoints(path), expected);
    EXPECT_EQ(path.elementAt(1).type, QPainterPath::CurveToElement);

    const QPainterPath straight
        = CombinedChartView::linePath({ QPointF(0, 0), QPointF(5, 5) }, LineChartDataSet::Mode::linear);
    EXPECT_EQ(straight.elementCount(), 2);
}

TEST_F(CombinedChartViewTest, FillClosesOnItsFillLineAboveAndBelow)
{
    LineChartDataSet above({ { 1, 10 }, { 5, 20 } }, "above");
    LineChartDataSet crossing({ { 1, -10 }, { 5, 20 } }, "crossing");
    LineChartDataSet below({ { 1, -10 }, { 5, -20 } }, "below");
    // The default: 0 when the data cross it, else the axis edge on the data's side of 0.
    EXPECT_EQ(chart.fillLinePosition(crossing), 0);
    EXPECT_EQ(chart.fillLinePosition(above), -27);
    EXPECT_EQ(chart.fillLinePosition(below), 27);

    const auto zero
        = std::make_shared<DefaultFillFormatter>([](const LineChartDataSet&, const CombinedChartView&) { return 0.0; });
    for (LineChartDataSet* set : { &above, &below }) {
        set->fillFormatter = zero;
        const std::vector<QPointF> points = elementPoints(chart.fillPath(*set));
        ASSERT_EQ(points.size(), 5u);
        EXPECT_EQ(points[2], QPointF(50, 27)); // down (or up) to the zero line at the last x
        EXPECT_EQ(points[3], QPointF(10, 27)); // along it back to the first x
        EXPECT_EQ(points[4], points[0]); // closed
    }
    EXPECT_EQ(elementPoints(chart.fillPath(above))[0], QPointF(10, 17));
    EXPECT_EQ(elementPoints(chart.fillPath(below))[0], QPointF(10, 37));
}

TEST_F(CombinedChartViewTest, LimitLineIsDashedBehindTheData)
{
    ChartLimitLine centre;
    centre.limit = 0;
    centre.lineWidth = 1;
    centre.lineColor = Qt::blue;
    centre.lineDashLengths = { 3 };
    chart.leftAxis.addLimitLine(centre);
    chart.leftAxis.drawLimitLinesBehindData = true;

    // Dashes of 3 and gaps of 3 along the line at y 27 (drawn across row 26.5...27.5).
    QImage image(chart.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    chart.render(&image);
    QString row;
    for (int x = 0; x < 12; ++x)
        row += image.pixelColor(x, 27).blue() > 200 && image.pixelColor(x, 27).red() < 200 ? '-' : ' ';
    EXPECT_EQ(row, "---   ---   ");

    // A filled data set drawn over it hides it where they overlap.
    LineChartDataSet set({ { 0, 10 }, { 6, 10 } }, "over");
    set.drawFilledEnabled = true;
    set.fillAlpha = 1;
    set.fillColor = Qt::red;
    set.lineWidth = 0;
    set.fillFormatter = std::make_shared<DefaultFillFormatter>(
        [](const LineChartDataSet&, const CombinedChartView&) { return -5.0; });
    chart.setData({ set });
    EXPECT_EQ(pixel(1, 27), QColor(Qt::red));
}

TEST_F(CombinedChartViewTest, ValuesGrowInAlongTheVerticalAxis)
{
    LineChartDataSet set({ { 1, 20 }, { 5, 20 } }, "grow");
    chart.setData({ set });
    chart.animate(1.0, QEasingCurve::InOutSine);
    EXPECT_EQ(chart.phaseY(), 0);
    EXPECT_EQ(elementPoints(chart.curvePath(chart.data()[0]))[0], QPointF(10, 27));

    // The clock moves the animation in frames of 16 ms: check on frame times. Ease-in-out
    // sine is (1 - cos(pi t)) / 2; a quarter of the way it has covered much less than a quarter.
    const auto easedAt = [](double t) { return (1 - std::cos(M_PI * t)) / 2; };
    scheduler.advanceTo(256ms);
    EXPECT_NEAR(chart.phaseY(), easedAt(0.256), 1e-9);
    EXPECT_LT(chart.phaseY(), 0.16);
    scheduler.advanceTo(496ms); // about half-way: nearly half of each value
    EXPECT_NEAR(chart.phaseY(), easedAt(0.496), 1e-9);
    EXPECT_NEAR(elementPoints(chart.curvePath(chart.data()[0]))[0].y(), 27 - 20 * easedAt(0.496), 1e-9);
    scheduler.advanceTo(1000ms);
    EXPECT_EQ(chart.phaseY(), 1);
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

} // namespace
