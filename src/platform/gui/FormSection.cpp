/*
 * Keeps a form section's rows, which it parents and deletes, and its own hidden state. Adding,
 * removing and hiding rows or the section emit the form's signals with shown positions, so the
 * table can follow. Row indexes count only shown rows.
 */
#include "platform/gui/FormSection.h"

#include "platform/gui/Form.h"

#include <QSignalBlocker>

FormSection::FormSection(const QString& headerTitle, std::function<void(FormSection*)> initializer)
    : headerTitle_(headerTitle)
{
    if (initializer)
        initializer(this);
}

Form* FormSection::form() const { return qobject_cast<Form*>(parent()); }

FormSection& FormSection::append(FormRow* row)
{
    // The parent is set first because the row reaches its form through it when its conditions are
    // evaluated.
    row->setParent(this);
    rows_.append(row);
    if (Form* form = this->form()) {
        {
            // The form stays quiet while the conditions run: a row hidden at once would otherwise
            // announce the removal of a row the table never had.
            const QSignalBlocker quiet(form);
            row->evaluateHidden();
            row->evaluateDisabled();
        }
        if (const std::optional<TableIndexPath> path = row->indexPath())
            emit form->rowsInserted({ *path });
    } else {
        row->evaluateHidden();
        row->evaluateDisabled();
    }
    return *this;
}

void FormSection::remove(FormRow* row)
{
    if (!rows_.contains(row))
        return;
    // The path is read before the row leaves rows_, since indexPath finds nothing afterwards.
    const std::optional<TableIndexPath> path = row->indexPath();
    rows_.removeAll(row);
    // Announced before the row goes, so the table lets go of its cell first.
    if (path && form())
        emit form()->rowsRemoved({ *path });
    delete row;
}

QList<FormRow*> FormSection::rows() const
{
    QList<FormRow*> shown;
    for (FormRow* row : rows_) {
        if (!row->isHidden())
            shown << row;
    }
    return shown;
}

FormRow* FormSection::row(int index) const
{
    const QList<FormRow*> shown = rows();
    // The index counts shown rows, as rows() does; out of range gives null.
    return index >= 0 && index < shown.size() ? shown[index] : nullptr;
}

void FormSection::setHidden(const FormCondition& condition)
{
    hiddenCondition_ = condition;
    evaluateHidden();
}

void FormSection::evaluateHidden()
{
    Form* form = this->form();
    // Without a condition the section keeps its current hidden state.
    if (!hiddenCondition_)
        return;
    if (!form && !hiddenCondition_->tags.isEmpty())
        return;
    Form empty;
    const bool hidden = hiddenCondition_->test(form ? *form : empty);
    if (hidden == hidden_)
        return;
    if (!form) {
        hidden_ = hidden;
        return;
    }
    if (hidden) {
        const int index = form->shownIndex(this);
        hidden_ = true;
        emit form->sectionsRemoved({ index });
    } else {
        hidden_ = false;
        emit form->sectionsInserted({ form->shownIndex(this) });
    }
}

void FormSection::setRowHidden(FormRow* row, bool hidden)
{
    Form* form = this->form();
    // Read before the flag changes: once hidden, the row has no index path to announce.
    std::optional<TableIndexPath> before = row->indexPath();
    // The row's own flag is private to it; rows hide through their section.
    row->hidden_ = hidden;
    // The flag is kept, but rows of a hidden section are not in the table, so nothing is
    // announced.
    if (!form || hidden_)
        return;
    if (hidden && before)
        emit form->rowsRemoved({ *before });
    else if (!hidden) {
        // Read after the flag is cleared, so the row is counted among the shown rows.
        if (const std::optional<TableIndexPath> after = row->indexPath())
            emit form->rowsInserted({ *after });
    }
}
