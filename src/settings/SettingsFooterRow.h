#pragma once

#include "platform/gui/CustomRow.h"
#include "settings/SettingsFooterCell.h"

// The settings form's last row: the version footer.
class SettingsFooterRow : public CustomRow<SettingsFooterRow, SettingsFooterCell> {
public:
    explicit SettingsFooterRow(const QString& tag = {}, const RowCallback& initializer = {});

protected:
    void runCellSetup(FormCell* cell) override;
};
