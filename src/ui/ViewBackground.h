#pragma once

#include <QColor>

class QWidget;

// Sets the colour a view fills its background with (window and base roles), as the beat
// flash and the screens' theme bindings do.
void setViewBackground(QWidget* view, const QColor& color);
