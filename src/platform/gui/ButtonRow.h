#pragma once

#include "platform/gui/FormRow.h"

#include <QString>

// The cell of a button row: the title at the left, the detail text at the right (the
// value-1 style), and an accessory when one is set.
class ButtonCell : public FormCell {
    Q_OBJECT
public:
    explicit ButtonCell(QWidget* parent = nullptr);
};

// A row that does something when clicked (its cell-selection hook). Its value, when set,
// shows as the detail text.
class ButtonRow : public FormValueRow<ButtonRow, ButtonCell, QString> {
public:
    explicit ButtonRow(const QString& tag = {}, const RowCallback& initializer = {});

protected:
    FormCell* makeCell() override { return new ButtonCell; }
    void updateCellContent(FormCell* cell) override;
};
