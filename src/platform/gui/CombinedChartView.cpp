/*
 * Draws line data sets as curves with optional solid or gradient fills, plus horizontal limit
 * lines, mapping values linearly onto the whole widget. Painting runs from paintEvent to
 * drawDataSet to curvePath or fillPath to pixelFor, and every y is scaled by phaseY_. animate()
 * drives phaseY_ from 0 to 1; otherwise it stays at 1. The fill's edge comes from the data set's
 * formatter, or the default one. Data and axis changes show on the next paint, which setData and
 * notifyDataSetChanged request.
 */
#include "platform/gui/CombinedChartView.h"

#include "platform/gui/ChartFillFormatter.h"
#include "platform/gui/ScheduledAnimation.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>

LineChartDataSet::LineChartDataSet(std::vector<ChartDataEntry> entries, QString label)
    : entries_(std::move(entries))
    , label_(std::move(label))
{
}

double LineChartDataSet::yMin() const
{
    // An empty set gives 0 as both minimum and maximum; otherwise the first entry seeds the
    // running value.
    double minimum = 0;
    for (size_t i = 0; i < entries_.size(); ++i)
        minimum = i == 0 ? entries_[i].y : std::min(minimum, entries_[i].y);
    return minimum;
}

double LineChartDataSet::yMax() const
{
    double maximum = 0;
    for (size_t i = 0; i < entries_.size(); ++i)
        maximum = i == 0 ? entries_[i].y : std::max(maximum, entries_[i].y);
    return maximum;
}

CombinedChartView::CombinedChartView(QWidget* parent)
    : QWidget(parent)
{
    // A picture only: clicks and drags go to whatever lies under it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void CombinedChartView::setData(std::vector<LineChartDataSet> dataSets)
{
    dataSets_ = std::move(dataSets);
    update();
}

void CombinedChartView::notifyDataSetChanged() { update(); }

void CombinedChartView::animate(double yAxisDuration, QEasingCurve easing)
{
    // A running animation is stopped so that only the new one drives phaseY_. animation_ is a
    // QPointer and reads null once its animation is gone.
    if (animation_)
        animation_->stop();
    phaseY_ = 0;
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    // The duration is given in seconds, and Qt takes whole milliseconds: 0.75 becomes 750.
    animation->setDuration(int(std::lround(yAxisDuration * 1000)));
    animation->setEasingCurve(easing);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        phaseY_ = value.toDouble();
        update();
    });
    // Pins phaseY_ to exactly 1 when the run ends, whatever the last eased value was.
    connect(animation, &QVariantAnimation::finished, this, [this] {
        phaseY_ = 1;
        update();
    });
    animation_ = animation;
    update();
    startAnimation(animation, *scheduler_, QAbstractAnimation::DeleteWhenStopped);
}

QPointF CombinedChartView::pixelFor(double x, double y) const
{
    const double xSpan = xAxis.axisMaximum - xAxis.axisMinimum;
    const double ySpan = leftAxis.axisMaximum - leftAxis.axisMinimum;
    // A zero span maps to 0 instead of dividing by zero. With an x axis of 0...10 on a 200-wide
    // widget, x = 5 lands at 100. y runs downward, so with a y axis of 0...1 on a 100-high widget,
    // y = 0.25 lands at 75.
    const double px = xSpan != 0 ? (x - xAxis.axisMinimum) / xSpan * width() : 0;
    const double py = ySpan != 0 ? (leftAxis.axisMaximum - y) / ySpan * height() : 0;
    return { px, py };
}

QPainterPath CombinedChartView::linePath(const std::vector<QPointF>& points, LineChartDataSet::Mode mode)
{
    QPainterPath path;
    if (points.empty())
        return path;
    path.moveTo(points.front());
    for (size_t i = 1; i < points.size(); ++i) {
        const QPointF& from = points[i - 1];
        const QPointF& to = points[i];
        if (mode == LineChartDataSet::Mode::horizontalBezier) {
            // From (0, 10) to (40, 30), the control points are (20, 10) and (20, 30).
            const double middle = from.x() + (to.x() - from.x()) / 2;
            path.cubicTo(QPointF(middle, from.y()), QPointF(middle, to.y()), to);
        } else {
            path.lineTo(to);
        }
    }
    return path;
}

QPainterPath CombinedChartView::curvePath(const LineChartDataSet& dataSet) const
{
    std::vector<QPointF> points;
    points.reserve(dataSet.entries().size());
    for (const ChartDataEntry& entry : dataSet.entries())
        points.push_back(pixelFor(entry.x, entry.y * phaseY_));
    return linePath(points, dataSet.mode);
}

double CombinedChartView::fillLinePosition(const LineChartDataSet& dataSet) const
{
    if (dataSet.fillFormatter)
        return dataSet.fillFormatter->fillLinePosition(dataSet, *this);
    return DefaultFillFormatter().fillLinePosition(dataSet, *this);
}

QPainterPath CombinedChartView::fillPath(const LineChartDataSet& dataSet) const
{
    QPainterPath path = curvePath(dataSet);
    if (dataSet.entries().empty())
        return path;
    // The curve is closed down (or up) to the fill line: across at the last entry's x, back along
    // the line to the first entry's x, then to the curve's start.
    const double fillY = pixelFor(0, fillLinePosition(dataSet)).y();
    path.lineTo(pixelFor(dataSet.entries().back().x, 0).x(), fillY);
    path.lineTo(pixelFor(dataSet.entries().front().x, 0).x(), fillY);
    path.closeSubpath();
    return path;
}

void CombinedChartView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Limit lines drawn before the curves end up behind them; lines drawn after end up on top.
    if (leftAxis.drawLimitLinesBehindData)
        drawLimitLines(painter);
    for (const LineChartDataSet& dataSet : dataSets_)
        drawDataSet(painter, dataSet);
    if (!leftAxis.drawLimitLinesBehindData)
        drawLimitLines(painter);
}

void CombinedChartView::drawLimitLines(QPainter& painter) const
{
    for (const ChartLimitLine& line : leftAxis.limitLines) {
        QPen pen(line.lineColor, line.lineWidth);
        pen.setCapStyle(Qt::FlatCap);
        if (!line.lineDashLengths.empty() && line.lineWidth > 0) {
            // Qt's dash lengths are in line widths; ours are in points.
            QList<qreal> pattern;
            // With width 2, lengths 4 and 2 become 2 and 1 for Qt. A lone 4 becomes 2 and 2,
            // because Qt's pattern needs dash and gap pairs.
            for (double length : line.lineDashLengths)
                pattern << length / line.lineWidth;
            if (pattern.size() % 2 != 0)
                pattern << pattern.back();
            pen.setDashPattern(pattern);
        }
        painter.setPen(pen);
        const double y = pixelFor(0, line.limit).y();
        painter.drawLine(QPointF(0, y), QPointF(width(), y));
    }
}

void CombinedChartView::drawDataSet(QPainter& painter, const LineChartDataSet& dataSet) const
{
    if (dataSet.entries().empty())
        return;
    if (dataSet.drawFilledEnabled) {
        painter.save();
        // fillAlpha fades the whole fill, plain or gradient. save and restore keep this opacity
        // and the empty pen away from the line drawn afterwards.
        painter.setOpacity(std::clamp(dataSet.fillAlpha, 0.0, 1.0));
        painter.setPen(Qt::NoPen);
        if (dataSet.fill) {
            const LinearGradientFill& fill = *dataSet.fill;
            const QRectF area = rect();
            const double radians = fill.angle * M_PI / 180.0;
            // Half the rect's size along the angle, on each side of the centre. At 0 degrees the
            // gradient runs from the middle of the left edge to the middle of the right edge; at
            // 90 it runs from top middle to bottom middle, since y grows downward.
            const QPointF delta(std::cos(radians) * area.width() / 2, std::sin(radians) * area.height() / 2);
            QLinearGradient gradient(area.center() - delta, area.center() + delta);
            // A colour without a location, or a location without a colour, is dropped.
            const size_t stops = std::min(fill.colors.size(), fill.locations.size());
            for (size_t i = 0; i < stops; ++i)
                gradient.setColorAt(std::clamp(fill.locations[i], 0.0, 1.0), fill.colors[i]);
            painter.setBrush(gradient);
        } else {
            painter.setBrush(dataSet.fillColor);
        }
        painter.drawPath(fillPath(dataSet));
        painter.restore();
    }
    if (dataSet.lineWidth > 0) {
        painter.setPen(QPen(dataSet.color, dataSet.lineWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(curvePath(dataSet));
    }
}
