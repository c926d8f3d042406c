#pragma once

#include "platform/gui/FormRow.h"
#include "settings/SocialProvider.h"
#include "settings/SocialProvidersPickerCell.h"

// The icon picker row: its cell is the icon grid, its value the icon clicked last. A click on
// a tile sets the value and runs the row's selection (the form's handler decides what the
// icon does). The row shows no value text, and refreshing it only gives the cell its height,
// the grid's content height; it never reloads the grid itself.
class _SocialProvidersPickerRow
    : public FormValueRow<class SocialProvidersPickerRow, SocialProvidersPickerCell, SocialProvider> {
public:
    explicit _SocialProvidersPickerRow(const QString& tag);

protected:
    FormCell* makeCell() override;
    void updateCellContent(FormCell* cell) override;
    void runCellUpdate(FormCell* cell) override;
};

// The kind forms make.
class SocialProvidersPickerRow final : public _SocialProvidersPickerRow {
public:
    explicit SocialProvidersPickerRow(const QString& tag = {}, const RowCallback& initializer = {});
};
