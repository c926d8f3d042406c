#pragma once

#include "platform/gui/FormRow.h"
#include "settings/SettingsSupporterCell.h"

// The supporters strip's row; the form hands its list to the cell on every update.
class SettingsSupporterRow : public FormRowOf<SettingsSupporterRow, SettingsSupporterCell> {
public:
    explicit SettingsSupporterRow(const QString& tag = {}, const RowCallback& initializer = {});

protected:
    FormCell* makeCell() override { return new SettingsSupporterCell; }
    void runCellSetup(FormCell* cell) override;
    void runCellUpdate(FormCell* cell) override;
};
