#pragma once

#include "platform/gui/CustomRow.h"
#include "settings/SettingsAboutCell.h"

// The about card's row; the form installs the card's callbacks in its initialiser.
class SettingsAboutRow : public CustomRow<SettingsAboutRow, SettingsAboutCell> {
public:
    explicit SettingsAboutRow(const QString& tag = {}, const RowCallback& initializer = {});

protected:
    void runCellSetup(FormCell* cell) override;
    void runCellUpdate(FormCell* cell) override;
};
