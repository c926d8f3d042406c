#include "platform/gui/ChartFillFormatter.h"

#include "platform/gui/CombinedChartView.h"

double DefaultFillFormatter::fillLinePosition(const LineChartDataSet& dataSet, const CombinedChartView& chart) const
{
    if (block_)
        return block_(dataSet, chart);
    if (dataSet.yMax() > 0 && dataSet.yMin() < 0)
        return 0;
    // All on one side: the fill reaches the chart's edge on that side.
    return dataSet.yMin() >= 0 ? chart.leftAxis.axisMinimum : chart.leftAxis.axisMaximum;
}
