#pragma once

#include "platform/gui/FormRow.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class Form;

// A section of a form: a header and a footer title, a tag, a hidden condition and its rows
// (owned). rows() are the shown ones; allRows() includes the hidden.
class FormSection : public QObject {
    Q_OBJECT
public:
    explicit FormSection(const QString& headerTitle = {}, std::function<void(FormSection*)> initializer = {});

    QString headerTitle() const { return headerTitle_; }
    void setHeaderTitle(const QString& title) { headerTitle_ = title; }
    QString footerTitle() const { return footerTitle_; }
    void setFooterTitle(const QString& title) { footerTitle_ = title; }
    QString tag() const { return tag_; }
    void setTag(const QString& tag) { tag_ = tag; }

    Form* form() const;

    // Takes ownership; the row's conditions are evaluated when the section is in a form.
    FormSection& append(FormRow* row);
    FormSection& operator<<(FormRow* row) { return append(row); }
    // Removes and deletes the row.
    void remove(FormRow* row);

    QList<FormRow*> rows() const;
    QList<FormRow*> allRows() const { return rows_; }
    FormRow* row(int index) const;

    void setHidden(const FormCondition& condition);
    void setHidden(bool hidden) { setHidden(FormCondition::constant(hidden)); }
    const std::optional<FormCondition>& hiddenCondition() const { return hiddenCondition_; }
    bool isHidden() const { return hidden_; }
    void evaluateHidden();

    // For rows: shows or hides one, telling the form which shown row came or went.
    void setRowHidden(FormRow* row, bool hidden);

private:
    friend class Form;
    QString headerTitle_;
    QString footerTitle_;
    QString tag_;
    QList<FormRow*> rows_;
    std::optional<FormCondition> hiddenCondition_;
    bool hidden_ = false;
};
