#pragma once

#include "platform/gui/FormRow.h"
#include "settings/SettingsFooterCell.h"

// The settings form's last row: the version footer.
class SettingsFooterRow : public FormRowOf<SettingsFooterRow, SettingsFooterCell> {
public:
    explicit SettingsFooterRow(const QString& tag = {}, const RowCallback& initializer = {});

protected:
    FormCell* makeCell() override { return new SettingsFooterCell; }
    void runCellSetup(FormCell* cell) override;
};
