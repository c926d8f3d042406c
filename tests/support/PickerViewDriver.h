#pragma once

#include "platform/gui/PickerView.h"

// Drives a picker the way a musician does: clicks, drags and wheel turns on a column.
namespace PickerViewDriver {

// The column widget of a component.
QWidget* column(PickerView& picker, int component);
// Clicks the row `offset` rows below (negative: above) the band.
void clickRow(PickerView& picker, int component, int offset);
// Presses in the band, moves the pointer by `rows` rows upwards (towards later rows) in
// steps, and lets go.
void drag(PickerView& picker, int component, double rows);
// Turns the wheel by `notches` notches towards later rows.
void turnWheel(PickerView& picker, int component, int notches);

} // namespace PickerViewDriver
