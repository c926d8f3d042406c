#pragma once

#include <QBrush>
#include <QColor>

// Colour helpers shared by the keys, the piano and the tuning indicator.

// Black or white, whichever reads better on the colour: black when its Rec. 709 luma
// (0.2126 R + 0.7152 G + 0.0722 B) is above 0.6, else white. An invalid colour counts
// as black.
QColor contrastingTextColor(const QColor& color);
// As above for a brush: a pattern or texture brush counts as black (white text).
QColor contrastingTextColor(const QBrush& brush);

// The colour with amount added to each of red, green and blue: a result above 1 becomes
// 1, one at or below 0 becomes 0; alpha is kept. An invalid colour is logged and
// returned as it is.
QColor adjust(const QColor& color, qreal amount);
QColor lighter(const QColor& color, qreal amount);
QColor darker(const QColor& color, qreal amount);
