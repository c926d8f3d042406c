#pragma once

#include "platform/gui/CustomRow.h"
#include "settings/SettingsSupporterCell.h"

// The supporters strip's row; the form hands its list to the cell on every update.
class SettingsSupporterRow : public CustomRow<SettingsSupporterRow, SettingsSupporterCell> {
public:
    explicit SettingsSupporterRow(const QString& tag = {}, const RowCallback& initializer = {});

protected:
    void runCellSetup(FormCell* cell) override;
    void runCellUpdate(FormCell* cell) override;
};
