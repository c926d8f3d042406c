/*
 * Runs the cell's setup and update after the base row's own hooks. The cast holds because the
 * row's cell type is SettingsAboutCell.
 */
#include "settings/SettingsAboutRow.h"

SettingsAboutRow::SettingsAboutRow(const QString& tag, const RowCallback& initializer)
    : CustomRow(tag)
{
    initialize(initializer);
}

void SettingsAboutRow::runCellSetup(FormCell* cell)
{
    CustomRow::runCellSetup(cell);
    static_cast<SettingsAboutCell*>(cell)->setup();
}

void SettingsAboutRow::runCellUpdate(FormCell* cell)
{
    CustomRow::runCellUpdate(cell);
    static_cast<SettingsAboutCell*>(cell)->cellUpdate();
}
