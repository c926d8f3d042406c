/*
 * Toggles a boolean form row on click and mirrors its value in the cell's check mark.
 */
#include "platform/gui/CheckRow.h"

CheckCell::CheckCell(QWidget* parent)
    : FormCell(parent)
{
}

CheckRow::CheckRow(const QString& tag, const RowCallback& initializer)
    : FormValueRow(tag)
{
    initialize(initializer);
}

void CheckRow::didSelect()
{
    if (isDisabled())
        return;
    // A row with no value yet counts as off, so its first click stores true.
    setValue(!value().value_or(false));
    FormValueRow::didSelect();
}

void CheckRow::updateCellContent(FormCell* cell)
{
    FormValueRow::updateCellContent(cell);
    static_cast<CheckCell*>(cell)->setChecked(value().value_or(false));
}
