#pragma once

#include "platform/gui/FormFormatter.h"
#include "platform/gui/FormRow.h"

#include <memory>

class QLineEdit;

// The cell of a decimal row: the title, then a text field for the number.
class DecimalCell : public FormCell {
    Q_OBJECT
public:
    explicit DecimalCell(QWidget* parent = nullptr);
    QLineEdit* textField() const { return textField_; }

private:
    QLineEdit* textField_;
};

// A row holding a decimal number, typed into its cell's text field and read
// through its formatter (a NumberFormatter of the display locale unless set).
// Text that is not a number is no value. A click that gives the field the focus
// selects the number, so typing replaces it. When the field stops editing it shows
// the formatted value (the row's value, which a change hook may have clamped); with
// useFormatterDuringInput it does so after every edit, the cursor placed by the formatter.
class DecimalRow : public FormValueRow<DecimalRow, DecimalCell, double> {
public:
    explicit DecimalRow(const QString& tag = {}, const RowCallback& initializer = {});

    const FormFormatter& formatter() const { return *formatter_; }
    void setFormatter(std::shared_ptr<FormFormatter> formatter);
    bool useFormatterDuringInput = false;

    QString placeholder() const { return placeholder_; }
    void setPlaceholder(const QString& placeholder);

    // The text the value shows as.
    QString displayText() const;

protected:
    FormCell* makeCell() override;
    void updateCellContent(FormCell* cell) override;

private:
    void edited(const QString& text);

    std::shared_ptr<FormFormatter> formatter_;
    QString placeholder_;
    bool editing_ = false;
};
