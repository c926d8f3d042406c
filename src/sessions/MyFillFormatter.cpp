/*
 * Places the fill line at zero for every data set and chart, whatever their values.
 */
#include "sessions/MyFillFormatter.h"

double MyFillFormatter::fillLinePosition(const LineChartDataSet&, const CombinedChartView&) const { return 0; }
