#pragma once

#include "platform/gui/FormRow.h"

// The cell of a label row: the title and, at the right, the value as text.
class LabelCell : public FormCell {
    Q_OBJECT
public:
    explicit LabelCell(QWidget* parent = nullptr);
};

// A row that shows a title and a text value, and can be clicked (its selection
// hook).
class LabelRow : public FormValueRow<LabelRow, LabelCell, QString> {
public:
    explicit LabelRow(const QString& tag = {}, const RowCallback& initializer = {});

protected:
    FormCell* makeCell() override { return new LabelCell; }
    void updateCellContent(FormCell* cell) override;
};
