/*
 * Defines the push row cell's constructor, which only forwards the parent.
 */
#include "platform/gui/PushRow.h"

PushCell::PushCell(QWidget* parent)
    : FormCell(parent)
{
}
