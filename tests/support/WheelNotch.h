#pragma once

#include <QPoint>

class QWidget;

// One notch of the mouse wheel with the pointer at a point of a top-level widget, delivered
// as the window system delivers it: to the widget under the pointer, then up through its
// parents until one takes it. The pointer stays put while what lies under it scrolls by.
void turnWheelAt(QWidget* window, const QPoint& at, bool up);
