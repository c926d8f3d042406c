/*
 * Runs the footer cell's one-time setup after the base row's setup; this row adds no update hook.
 */
#include "settings/SettingsFooterRow.h"

SettingsFooterRow::SettingsFooterRow(const QString& tag, const RowCallback& initializer)
    : CustomRow(tag)
{
    initialize(initializer);
}

void SettingsFooterRow::runCellSetup(FormCell* cell)
{
    CustomRow::runCellSetup(cell);
    static_cast<SettingsFooterCell*>(cell)->setup();
}
