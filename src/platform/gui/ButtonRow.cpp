/*
 * A value row whose cell shows the value, when one is set, as detail text on top of the base row's
 * content.
 */
#include "platform/gui/ButtonRow.h"

#include <QLabel>

ButtonCell::ButtonCell(QWidget* parent)
    : FormCell(parent)
{
}

ButtonRow::ButtonRow(const QString& tag, const RowCallback& initializer)
    : FormValueRow(tag)
{
    initialize(initializer);
}

void ButtonRow::updateCellContent(FormCell* cell)
{
    FormValueRow::updateCellContent(cell);
    if (value())
        cell->detailTextLabel()->setText(*value());
}
