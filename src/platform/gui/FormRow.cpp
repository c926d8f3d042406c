/*
 * Implements a form row's life: the row makes its one cell lazily in baseCell, and updateCell
 * refreshes it in a fixed order (the kind's content, then the typed hooks, then layout). Hidden
 * and disabled conditions are tested against the row's form. Hiding goes through the section, so
 * the form can announce which shown row came or went. Validation keeps its messages and shows them
 * as the cell's tooltip. A value change emits valueChanged and, inside a form, validates,
 * refreshes, runs the change hooks and tells the form last.
 */
#include "platform/gui/FormRow.h"

#include "platform/gui/Form.h"
#include "platform/gui/FormSection.h"
#include "platform/gui/FormViewController.h"

#include <QLabel>

FormRow::FormRow(const QString& tag)
    : tag_(tag)
{
}

FormRow::~FormRow()
{
    // The cell sits in the table while shown; it goes with the row. It is let go of and
    // cut loose first: a field that has the focus as it goes (the form closed while the
    // musician was typing) reports the focus leaving, and nothing may call back into a row
    // that is half gone.
    FormCell* cell = cell_;
    cell_.clear();
    if (!cell)
        return;
    // The field whose focus leaves is a child of the cell, so the cell's descendants are
    // disconnected too, not just the cell.
    cell->disconnect(this);
    for (QObject* part : cell->findChildren<QObject*>())
        part->disconnect(this);
    delete cell;
}

void FormRow::setTitle(const QString& title)
{
    title_ = title;
    updateCell();
}

FormSection* FormRow::section() const { return qobject_cast<FormSection*>(parent()); }

Form* FormRow::form() const
{
    FormSection* section = this->section();
    return section ? section->form() : nullptr;
}

std::optional<TableIndexPath> FormRow::indexPath() const
{
    FormSection* section = this->section();
    Form* form = this->form();
    // A form is only reached through a section, so a non-null form means section is non-null here.
    if (!form || hidden_ || section->isHidden())
        return std::nullopt;
    const int sectionIndex = int(form->sections().indexOf(section));
    // rows() lists only shown rows, so with rows A, hidden B and C, C gets row index 1.
    const int rowIndex = int(section->rows().indexOf(const_cast<FormRow*>(this)));
    if (sectionIndex < 0 || rowIndex < 0)
        return std::nullopt;
    return TableIndexPath { sectionIndex, rowIndex };
}

void FormRow::setHidden(const FormCondition& condition)
{
    hiddenCondition_ = condition;
    evaluateHidden();
}

void FormRow::setDisabled(const FormCondition& condition)
{
    disabledCondition_ = condition;
    evaluateDisabled();
}

void FormRow::evaluateHidden()
{
    Form* form = this->form();
    bool hidden = false;
    if (hiddenCondition_) {
        // Without a form only a constant condition can be answered.
        if (!form && !hiddenCondition_->tags.isEmpty())
            return;
        // A condition without tags never reads the form, so an empty form answers it when the row
        // has none.
        Form empty;
        hidden = hiddenCondition_->test(form ? *form : empty);
    }
    // Returning on no change keeps the section from announcing a row insert or removal that did
    // not happen.
    if (hidden == hidden_)
        return;
    FormSection* section = this->section();
    // Outside a section there is no table to tell, so the flag is set directly; otherwise
    // setRowHidden sets it and announces the change.
    if (!section) {
        hidden_ = hidden;
        return;
    }
    section->setRowHidden(this, hidden);
}

void FormRow::evaluateDisabled()
{
    Form* form = this->form();
    bool disabled = false;
    if (disabledCondition_) {
        if (!form && !disabledCondition_->tags.isEmpty())
            return;
        Form empty;
        disabled = disabledCondition_->test(form ? *form : empty);
    }
    if (disabled == disabled_)
        return;
    disabled_ = disabled;
    updateCell();
}

FormCell* FormRow::baseCell()
{
    if (!cell_) {
        cell_ = makeCell();
        // Set-up runs once per cell, then the first update shows the current title, enabled state
        // and errors.
        runCellSetup(cell_);
        updateCell();
    }
    return cell_;
}

void FormRow::updateCell()
{
    if (!cell_)
        return;
    updateCellContent(cell_);
    runCellUpdate(cell_);
    // Layout comes last because the content and the hooks may change the label texts or the
    // control.
    cell_->layoutContent();
}

void FormRow::updateCellContent(FormCell* cell)
{
    cell->textLabel()->setText(title_);
    cell->setEnabled(!disabled_);
    cell->setToolTip(validationErrors_.join(QLatin1Char('\n')));
}

void FormRow::heightChanged()
{
    FormViewController* screen = viewController();
    const std::optional<TableIndexPath> path = indexPath();
    // Nothing is reloaded while no screen shows the form or the row is hidden.
    if (screen && path)
        screen->tableView()->reloadRows({ *path });
}

void FormRow::didSelect()
{
    if (disabled_)
        return;
    // baseCell makes the cell if the row has none yet, so the selection hook always gets a cell.
    runCellSelection(baseCell());
}

void FormRow::beginHighlight()
{
    highlighted_ = true;
    runHighlight(true);
}

void FormRow::endHighlight()
{
    highlighted_ = false;
    runHighlight(false);
}

void FormRow::addRequiredRule(const QString& message)
{
    addRule([message](const FormRow& row) -> std::optional<QString> {
        // For a kind that keeps the base isValueEmpty, which returns true, this rule always fails.
        if (row.isValueEmpty())
            return message;
        return std::nullopt;
    });
}

QStringList FormRow::validate()
{
    QStringList errors;
    for (const FormRule& rule : rules_) {
        if (std::optional<QString> message = rule(*this))
            errors << *message;
    }
    // The messages replace the earlier ones; updateCell shows them joined by newlines as the
    // tooltip.
    validationErrors_ = errors;
    updateCell();
    return errors;
}

void FormRow::cleanValidationErrors()
{
    validationErrors_.clear();
    updateCell();
}

FormViewController* FormRow::viewController() const
{
    Form* form = this->form();
    return form ? form->delegate() : nullptr;
}

void FormRow::valueWasChanged()
{
    emit valueChanged();
    Form* form = this->form();
    if (!form)
        return;
    if (validationOptions_ == ValidationOptions::validatesOnChange)
        validate();
    updateCell();
    runChangeHooks();
    // The hook may have taken the row out of its form.
    if (Form* current = this->form())
        current->rowValueHasChanged(this);
}
