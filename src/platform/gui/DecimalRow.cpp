#include "platform/gui/DecimalRow.h"

#include "platform/gui/TextRow.h"

#include <QEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyle>
#include <utility>

namespace {

// Selects the whole number when a click gives the field the focus, so that typing replaces
// the value: a cursor placed before "440" turned "442" into 442440. A click into a field
// that already has the focus places the cursor as usual, and a drag still selects a part.
class SelectOnClickFocus : public QObject {
public:
    explicit SelectOnClickFocus(QLineEdit* field)
        : QObject(field)
        , field_(field)
    {
        field->installEventFilter(this);
    }

protected:
    // The field's own pointer, not a cast of the watched object: a field being destroyed
    // still sends its focus-out here, when it is no longer a line edit.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != field_)
            return false;
        QLineEdit* field = field_;
        switch (event->type()) {
        case QEvent::FocusIn:
            // The application gives the focus before it delivers the press that asked for it.
            focusedByClick_ = static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason;
            if (focusedByClick_)
                field->selectAll();
            break;
        case QEvent::MouseButtonPress:
            pressFocused_ = std::exchange(focusedByClick_, false);
            break;
        case QEvent::MouseButtonRelease:
            // The press itself put the cursor where it landed; the release puts the
            // selection back unless the press dragged out a selection of its own.
            if (std::exchange(pressFocused_, false) && !field->hasSelectedText())
                field->selectAll();
            break;
        case QEvent::KeyPress:
        case QEvent::FocusOut:
            focusedByClick_ = false;
            pressFocused_ = false;
            break;
        default:
            break;
        }
        return false;
    }

private:
    QLineEdit* field_;
    bool focusedByClick_ = false;
    bool pressFocused_ = false;
};

} // namespace

DecimalCell::DecimalCell(QWidget* parent)
    : FormCell(parent)
    , textField_(new QLineEdit)
{
    setSelectionStyle(SelectionStyle::none);
    textField_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    new SelectOnClickFocus(textField_);
    setControl(textField_, true);
}

DecimalRow::DecimalRow(const QString& tag, const RowCallback& initializer)
    : FormValueRow(tag)
    , formatter_(std::make_shared<NumberFormatter>())
{
    initialize(initializer);
}

void DecimalRow::setFormatter(std::shared_ptr<FormFormatter> formatter)
{
    if (formatter)
        formatter_ = std::move(formatter);
    updateCell();
}

void DecimalRow::setPlaceholder(const QString& placeholder)
{
    placeholder_ = placeholder;
    updateCell();
}

QString DecimalRow::displayText() const { return value() ? formatter_->string(*value()) : QString(); }

FormCell* DecimalRow::makeCell()
{
    auto* cell = new DecimalCell;
    QLineEdit* field = cell->textField();
    connectFormTextField(this, field, [this](const QString& text) { edited(text); });
    QObject::connect(field, &QLineEdit::editingFinished, this, [this] {
        editing_ = false;
        updateCell();
    });
    return cell;
}

void DecimalRow::edited(const QString& text)
{
    editing_ = true;
    setValue(formatter_->value(text));
    if (!useFormatterDuringInput || !value())
        return;
    QLineEdit* field = cell()->textField();
    const QString formatted = formatter_->string(*value());
    if (formatted == field->text())
        return;
    const int cursor = formatter_->cursorPosition(field->text(), field->cursorPosition(), formatted);
    field->setText(formatted);
    field->setCursorPosition(cursor);
}

void DecimalRow::updateCellContent(FormCell* baseCell)
{
    FormValueRow::updateCellContent(baseCell);
    QLineEdit* field = static_cast<DecimalCell*>(baseCell)->textField();
    // While the user types, the field keeps their text ("442," is on its way to
    // 442,5).
    if (!editing_ && field->text() != displayText())
        field->setText(displayText());
    field->setPlaceholderText(placeholder_);
    field->setEnabled(!isDisabled());
    const bool invalid = !isValid();
    if (field->property("invalid").toBool() != invalid) {
        field->setProperty("invalid", invalid);
        field->style()->unpolish(field);
        field->style()->polish(field);
    }
}
