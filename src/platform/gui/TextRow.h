#pragma once

#include "platform/gui/FormRow.h"

#include <QString>

class QLineEdit;

// The cell of a text row: the title, then a text field filling the rest of the row.
class TextCell : public FormCell {
    Q_OBJECT
public:
    explicit TextCell(QWidget* parent = nullptr);
    QLineEdit* textField() const { return textField_; }

private:
    QLineEdit* textField_;
};

// Connects a row's text field to the row: edits set the row's value, focus starts and ends
// the row's highlight and tells the form's screen, and so does Return. Shared by the rows
// with a text field.
void connectFormTextField(FormRow* row, QLineEdit* field, std::function<void(const QString&)> edited);

// A row holding a line of text, edited in its cell's text field. An empty field is no value.
class TextRow : public FormValueRow<TextRow, TextCell, QString> {
public:
    explicit TextRow(const QString& tag = {}, const RowCallback& initializer = {});

    QString placeholder() const { return placeholder_; }
    void setPlaceholder(const QString& placeholder);

    bool isValueEmpty() const override { return !value() || value()->isEmpty(); }

protected:
    FormCell* makeCell() override;
    void updateCellContent(FormCell* cell) override;

private:
    QString placeholder_;
};
