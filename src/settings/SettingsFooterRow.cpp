#include "settings/SettingsFooterRow.h"

SettingsFooterRow::SettingsFooterRow(const QString& tag, const RowCallback& initializer)
    : FormRowOf(tag)
{
    initialize(initializer);
}

void SettingsFooterRow::runCellSetup(FormCell* cell)
{
    FormRowOf::runCellSetup(cell);
    static_cast<SettingsFooterCell*>(cell)->setup();
}
