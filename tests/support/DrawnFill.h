#pragma once

#include <QColor>

class QWidget;

// The fill a widget is drawn with: the colour most of its pixels have. Reading one pixel
// beside a badge's text is not enough: a slightly wider type covers it.
QColor drawnFill(QWidget* widget);
