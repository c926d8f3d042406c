#pragma once

#include "platform/gui/FormSection.h"
#include "platform/gui/TableViewIndexPath.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

class FormViewController;

// A form: sections of rows (owned), rows found by tag, validation, and the conditions that
// hide rows and sections, re-evaluated when a row they name changes. It tells its screen
// which shown sections and rows come and go.
class Form : public QObject {
    Q_OBJECT
public:
    explicit Form(QObject* parent = nullptr);

    // Takes ownership; the section's and its rows' conditions are evaluated now.
    Form& append(FormSection* section);
    Form& operator<<(FormSection* section) { return append(section); }
    void remove(FormSection* section);

    // The shown sections; allSections() includes the hidden.
    QList<FormSection*> sections() const;
    QList<FormSection*> allSections() const { return sections_; }
    FormSection* section(int index) const;
    FormSection* sectionBy(const QString& tag) const;

    // A row by its tag, shown or hidden; null when none has it.
    FormRow* rowBy(const QString& tag) const;
    template <typename Row> Row* rowBy(const QString& tag) const { return dynamic_cast<Row*>(rowBy(tag)); }
    QList<FormRow*> allRows() const;

    // Validates the shown rows of the shown sections (every row with includeHidden) and
    // returns every message.
    QStringList validate(bool includeHidden = false);

    // The screen showing the form, if any.
    FormViewController* delegate() const;
    void setDelegate(FormViewController* delegate);

    // From rows: a value changed; the conditions naming it are evaluated again.
    void rowValueHasChanged(FormRow* row);

signals:
    // Shown sections and rows that came or went, by their index among the shown ones.
    void sectionsInserted(const QList<int>& sections);
    void sectionsRemoved(const QList<int>& sections);
    void rowsInserted(const QList<TableIndexPath>& rows);
    void rowsRemoved(const QList<TableIndexPath>& rows);
    void rowValueChanged(FormRow* row);

private:
    friend class FormSection;
    void evaluateConditions(const QString& tag);
    int shownIndex(FormSection* section) const;

    QList<FormSection*> sections_;
    QPointer<QObject> delegate_; // a FormViewController
};
