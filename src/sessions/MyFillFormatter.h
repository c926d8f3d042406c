#pragma once

#include "platform/gui/ChartFillFormatter.h"

// Fills a note's envelope between its curve and the zero line, on either side.
class MyFillFormatter : public DefaultFillFormatter {
public:
    MyFillFormatter() = default;
    explicit MyFillFormatter(Block block)
        : DefaultFillFormatter(std::move(block))
    {
    }

    double fillLinePosition(const LineChartDataSet& dataSet, const CombinedChartView& chart) const override;
};
