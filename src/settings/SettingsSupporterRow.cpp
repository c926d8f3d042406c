#include "settings/SettingsSupporterRow.h"

SettingsSupporterRow::SettingsSupporterRow(const QString& tag, const RowCallback& initializer)
    : CustomRow(tag)
{
    initialize(initializer);
}

void SettingsSupporterRow::runCellSetup(FormCell* cell)
{
    CustomRow::runCellSetup(cell);
    static_cast<SettingsSupporterCell*>(cell)->setup();
}

void SettingsSupporterRow::runCellUpdate(FormCell* cell)
{
    // The cell's own update comes first: the form's hook then hands over the list and
    // reloads the strip.
    static_cast<SettingsSupporterCell*>(cell)->cellUpdate();
    CustomRow::runCellUpdate(cell);
}
