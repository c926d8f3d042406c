#pragma once

#include "platform/Scheduler.h"

#include <QColor>
#include <QEasingCurve>
#include <QPainterPath>
#include <QPointer>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

class ChartFillFormatter;

struct ChartDataEntry {
    double x = 0;
    double y = 0;
};

// A gradient across the chart's whole area: at 0 degrees from left to right, at 90 from
// top to bottom. Locations run from 0 to 1 along that direction, one per colour.
struct LinearGradientFill {
    std::vector<QColor> colors;
    std::vector<double> locations;
    double angle = 0;
};

// One curve of a chart.
class LineChartDataSet {
public:
    enum class Mode { linear, horizontalBezier };

    LineChartDataSet(std::vector<ChartDataEntry> entries, QString label);

    const std::vector<ChartDataEntry>& entries() const { return entries_; }
    const QString& label() const { return label_; }
    double yMin() const;
    double yMax() const;

    Mode mode = Mode::linear;
    QColor color = QColor(140, 234, 255);
    double lineWidth = 1; // 0 draws no line
    bool drawFilledEnabled = false;
    double fillAlpha = 0.33;
    QColor fillColor = QColor(140, 234, 255);
    std::optional<LinearGradientFill> fill; // replaces fillColor when set
    std::shared_ptr<ChartFillFormatter> fillFormatter; // the default one when empty

private:
    std::vector<ChartDataEntry> entries_;
    QString label_;
};

struct ChartLimitLine {
    double limit = 0;
    QString label; // kept, never drawn
    double lineWidth = 2;
    QColor lineColor = QColor(237, 91, 91);
    std::vector<double> lineDashLengths; // empty draws a solid line
};

struct ChartAxis {
    double axisMinimum = 0;
    double axisMaximum = 1;
};

struct ChartYAxis : ChartAxis {
    std::vector<ChartLimitLine> limitLines;
    bool drawLimitLinesBehindData = false;

    void addLimitLine(ChartLimitLine line) { limitLines.push_back(std::move(line)); }
    void removeAllLimitLines() { limitLines.clear(); }
};

// A small chart of line curves with fills over fixed axis ranges, drawn with QPainter.
// It has no labels, legend, grid, markers, border or interaction: the whole widget is
// the plotting area. Values can grow in along the vertical axis from 0.
class CombinedChartView : public QWidget {
    Q_OBJECT
public:
    explicit CombinedChartView(QWidget* parent = nullptr);

    ChartAxis xAxis;
    ChartYAxis leftAxis;

    // The curves drawn, in order; replacing them redraws.
    const std::vector<LineChartDataSet>& data() const { return dataSets_; }
    void setData(std::vector<LineChartDataSet> dataSets);
    // Recomputes what is drawn from the data and axes and redraws.
    void notifyDataSetChanged();

    // Grows the values in from 0 over the duration; a new call starts again from 0.
    void animate(double yAxisDuration, QEasingCurve easing = QEasingCurve::InOutSine);
    // The share of each value drawn now (1 when no animation runs).
    double phaseY() const { return phaseY_; }
    void setScheduler(Scheduler& scheduler) { scheduler_ = &scheduler; }

    // Widget coordinates of a value pair, over the current axis ranges.
    QPointF pixelFor(double x, double y) const;
    // The drawn curve of a data set (values scaled by phaseY), and the closed area
    // between it and its fill line.
    QPainterPath curvePath(const LineChartDataSet& dataSet) const;
    QPainterPath fillPath(const LineChartDataSet& dataSet) const;
    double fillLinePosition(const LineChartDataSet& dataSet) const;

    // A curve through the points: straight segments, or horizontal Bézier segments that
    // leave and enter each point level, both control points at the segment's middle x.
    static QPainterPath linePath(const std::vector<QPointF>& points, LineChartDataSet::Mode mode);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void drawLimitLines(QPainter& painter) const;
    void drawDataSet(QPainter& painter, const LineChartDataSet& dataSet) const;

    std::vector<LineChartDataSet> dataSets_;
    double phaseY_ = 1;
    QPointer<QVariantAnimation> animation_;
    Scheduler* scheduler_ = &Scheduler::main();
};
