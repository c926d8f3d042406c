#pragma once

#include "platform/gui/FormRow.h"
#include "settings/SettingsAboutCell.h"

// The about card's row; the form installs the card's callbacks in its initialiser.
class SettingsAboutRow : public FormRowOf<SettingsAboutRow, SettingsAboutCell> {
public:
    explicit SettingsAboutRow(const QString& tag = {}, const RowCallback& initializer = {});

protected:
    FormCell* makeCell() override { return new SettingsAboutCell; }
    void runCellSetup(FormCell* cell) override;
    void runCellUpdate(FormCell* cell) override;
};
