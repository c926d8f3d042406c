#include "settings/SettingsAboutRow.h"

SettingsAboutRow::SettingsAboutRow(const QString& tag, const RowCallback& initializer)
    : FormRowOf(tag)
{
    initialize(initializer);
}

void SettingsAboutRow::runCellSetup(FormCell* cell)
{
    FormRowOf::runCellSetup(cell);
    static_cast<SettingsAboutCell*>(cell)->setup();
}

void SettingsAboutRow::runCellUpdate(FormCell* cell)
{
    FormRowOf::runCellUpdate(cell);
    static_cast<SettingsAboutCell*>(cell)->cellUpdate();
}
