#pragma once

#include <functional>

class CombinedChartView;
class LineChartDataSet;

// Where a line data set's fill ends: the value on the vertical axis the area below (or
// above) the curve reaches.
class ChartFillFormatter {
public:
    virtual ~ChartFillFormatter() = default;
    virtual double fillLinePosition(const LineChartDataSet& dataSet, const CombinedChartView& chart) const = 0;
};

// The usual fill: to 0 when the data cross it, otherwise to the chart's lower edge for
// data at or above 0 and its upper edge for data below. Given a block, the block decides.
class DefaultFillFormatter : public ChartFillFormatter {
public:
    using Block = std::function<double(const LineChartDataSet& dataSet, const CombinedChartView& chart)>;

    DefaultFillFormatter() = default;
    explicit DefaultFillFormatter(Block block)
        : block_(std::move(block))
    {
    }

    double fillLinePosition(const LineChartDataSet& dataSet, const CombinedChartView& chart) const override;

private:
    Block block_;
};
