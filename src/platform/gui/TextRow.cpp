#include "platform/gui/TextRow.h"

#include "platform/gui/FormViewController.h"

#include <QEvent>
#include <QLineEdit>
#include <QStyle>

namespace {

// Watches a field's focus for its row. The field tells of the focus leaving also while it
// is torn down with its form; by then its row has let go of the cell, or the form of its
// screen, and neither hears of it.
class TextFieldFocusWatcher : public QObject {
public:
    TextFieldFocusWatcher(FormRow* row, QLineEdit* field)
        : QObject(field)
        , row_(row)
    {
        field->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const bool focusIn = event->type() == QEvent::FocusIn;
        if ((!focusIn && event->type() != QEvent::FocusOut) || !row_ || !row_->hasCell())
            return false;
        auto* field = static_cast<QLineEdit*>(watched);
        if (focusIn) {
            row_->beginHighlight();
            if (FormViewController* screen = row_->viewController())
                screen->textInputDidBeginEditing(row_, field);
        } else {
            row_->endHighlight();
            if (FormViewController* screen = row_->viewController())
                screen->textInputDidEndEditing(row_, field);
        }
        return false;
    }

private:
    QPointer<FormRow> row_;
};

} // namespace

void connectFormTextField(FormRow* row, QLineEdit* field, std::function<void(const QString&)> edited)
{
    new TextFieldFocusWatcher(row, field);
    QObject::connect(field, &QLineEdit::textEdited, row, std::move(edited));
    // The value is already the row's (each edit sets it), so the screen's default action
    // reads what was typed.
    QObject::connect(field, &QLineEdit::returnPressed, row, [row, field] {
        if (FormViewController* screen = row->viewController())
            screen->textInputDidReturn(row, field);
    });
}

TextCell::TextCell(QWidget* parent)
    : FormCell(parent)
    , textField_(new QLineEdit)
{
    setSelectionStyle(SelectionStyle::none);
    setControl(textField_, true);
}

TextRow::TextRow(const QString& tag, const RowCallback& initializer)
    : FormValueRow(tag)
{
    initialize(initializer);
}

void TextRow::setPlaceholder(const QString& placeholder)
{
    placeholder_ = placeholder;
    updateCell();
}

FormCell* TextRow::makeCell()
{
    auto* cell = new TextCell;
    connectFormTextField(this, cell->textField(),
        [this](const QString& text) { setValue(text.isEmpty() ? std::nullopt : std::optional<QString>(text)); });
    return cell;
}

void TextRow::updateCellContent(FormCell* baseCell)
{
    FormValueRow::updateCellContent(baseCell);
    auto* cell = static_cast<TextCell*>(baseCell);
    QLineEdit* field = cell->textField();
    const QString text = value().value_or(QString());
    // Rewriting the same text would move the cursor under the user's fingers.
    if (field->text() != text)
        field->setText(text);
    field->setPlaceholderText(placeholder_);
    field->setEnabled(!isDisabled());
    // The "invalid" property lets a style sheet mark the field; re-polish to apply it.
    const bool invalid = !isValid();
    if (field->property("invalid").toBool() != invalid) {
        field->setProperty("invalid", invalid);
        field->style()->unpolish(field);
        field->style()->polish(field);
    }
    field->setToolTip(validationErrors().join(QLatin1Char('\n')));
}
