/*
 * Shows the row's title and its text value in the cell's detail label, empty when the value is
 * unset.
 */
#include "platform/gui/LabelRow.h"

#include <QLabel>

LabelCell::LabelCell(QWidget* parent)
    : FormCell(parent)
{
}

LabelRow::LabelRow(const QString& tag, const RowCallback& initializer)
    : FormValueRow(tag)
{
    initialize(initializer);
}

void LabelRow::updateCellContent(FormCell* cell)
{
    FormValueRow::updateCellContent(cell);
    cell->detailTextLabel()->setText(value().value_or(QString()));
}
