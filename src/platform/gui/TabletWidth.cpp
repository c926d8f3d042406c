/*
 * Checks whether a widget's window meets the tablet width threshold.
 */
#include "platform/gui/TabletWidth.h"

#include <QWidget>

bool isTabletWide(const QWidget* widget) { return widget && isTabletWidth(widget->window()->width()); }
