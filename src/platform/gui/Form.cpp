/*
 * Keeps an ordered list of owned sections, each holding rows. The signals carry indices counted
 * only over sections that are not hidden. When a row's value changes, every section or row
 * condition that lists the row's tag is evaluated again. Appending a section evaluates its own
 * conditions quietly and then the conditions elsewhere that name its rows' tags. Lookups by tag
 * search hidden sections and rows too.
 */
#include "platform/gui/Form.h"

#include "platform/gui/FormViewController.h"

#include <QSignalBlocker>

Form::Form(QObject* parent)
    : QObject(parent)
{
}

Form& Form::append(FormSection* section)
{
    // The form becomes the section's parent and owner; remove() deletes it.
    section->setParent(this);
    sections_.append(section);
    {
        // The section is not announced yet: what its conditions hide is simply not shown.
        const QSignalBlocker quiet(this);
        section->evaluateHidden();
        for (FormRow* row : std::as_const(section->rows_)) {
            row->evaluateHidden();
            row->evaluateDisabled();
        }
    }
    if (!section->isHidden())
        emit sectionsInserted({ shownIndex(section) });
    // Rows of earlier sections may name rows of this one.
    for (FormRow* row : section->rows_) {
        // A row without a tag cannot be named by a condition, so it has nothing to trigger.
        if (!row->tag().isEmpty())
            evaluateConditions(row->tag());
    }
    return *this;
}

void Form::remove(FormSection* section)
{
    if (!sections_.contains(section))
        return;
    const bool shown = !section->isHidden();
    // Computed before removal, while the section still stands among the others.
    const int index = shownIndex(section);
    sections_.removeAll(section);
    // Announced before the section goes, so the table lets go of its cells first.
    if (shown)
        emit sectionsRemoved({ index });
    delete section;
}

QList<FormSection*> Form::sections() const
{
    QList<FormSection*> shown;
    for (FormSection* section : sections_) {
        if (!section->isHidden())
            shown << section;
    }
    return shown;
}

FormSection* Form::section(int index) const
{
    const QList<FormSection*> shown = sections();
    // An index out of range gives null.
    return index >= 0 && index < shown.size() ? shown[index] : nullptr;
}

FormSection* Form::sectionBy(const QString& tag) const
{
    for (FormSection* section : sections_) {
        // The first match in list order wins; a later section with the same tag is never found.
        if (section->tag() == tag)
            return section;
    }
    return nullptr;
}

FormRow* Form::rowBy(const QString& tag) const
{
    for (FormSection* section : sections_) {
        for (FormRow* row : section->rows_) {
            if (row->tag() == tag)
                return row;
        }
    }
    return nullptr;
}

QList<FormRow*> Form::allRows() const
{
    QList<FormRow*> rows;
    for (FormSection* section : sections_)
        rows << section->rows_;
    return rows;
}

QStringList Form::validate(bool includeHidden)
{
    QStringList errors;
    for (FormSection* section : sections_) {
        if (section->isHidden() && !includeHidden)
            continue;
        for (FormRow* row : section->rows_) {
            if (row->isHidden() && !includeHidden)
                continue;
            // Messages are gathered in section order, then row order.
            errors << row->validate();
        }
    }
    return errors;
}

void Form::setDelegate(FormViewController* delegate) { delegate_ = delegate; }

// The static_cast relies on setDelegate storing only a FormViewController; the QPointer turns it
// to null once that object is destroyed.
FormViewController* Form::delegate() const { return static_cast<FormViewController*>(delegate_.data()); }

void Form::rowValueHasChanged(FormRow* row)
{
    emit rowValueChanged(row);
    if (!row->tag().isEmpty())
        evaluateConditions(row->tag());
}

void Form::evaluateConditions(const QString& tag)
{
    // Copies: a condition's outcome may not change the lists, but a handler could.
    for (FormSection* section : QList<FormSection*>(sections_)) {
        // Only conditions that list this tag are evaluated again.
        if (section->hiddenCondition() && section->hiddenCondition()->tags.contains(tag))
            section->evaluateHidden();
        for (FormRow* row : QList<FormRow*>(section->rows_)) {
            if (row->hiddenCondition() && row->hiddenCondition()->tags.contains(tag))
                row->evaluateHidden();
            if (row->disabledCondition() && row->disabledCondition()->tags.contains(tag))
                row->evaluateDisabled();
        }
    }
}

// Counts the shown sections ahead of the given one: with A shown, B hidden and C shown, C gets 1.
// A section not in the list gets the count of all shown sections.
int Form::shownIndex(FormSection* section) const
{
    int index = 0;
    for (FormSection* other : sections_) {
        if (other == section)
            return index;
        if (!other->isHidden())
            ++index;
    }
    return index;
}
