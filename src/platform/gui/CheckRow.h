#pragma once

#include "platform/gui/FormRow.h"

// The cell of a check row or an option row: the title and, when chosen, a check
// mark.
class CheckCell : public FormCell {
    Q_OBJECT
public:
    explicit CheckCell(QWidget* parent = nullptr);
    bool isChecked() const { return accessoryType() == AccessoryType::checkmark; }
    void setChecked(bool checked) { setAccessoryType(checked ? AccessoryType::checkmark : AccessoryType::none); }
};

// A row that toggles its on/off value when clicked and shows a check mark while
// on.
class CheckRow : public FormValueRow<CheckRow, CheckCell, bool> {
public:
    explicit CheckRow(const QString& tag = {}, const RowCallback& initializer = {});
    void didSelect() override;

protected:
    FormCell* makeCell() override { return new CheckCell; }
    void updateCellContent(FormCell* cell) override;
};
