#pragma once

#include "platform/gui/Form.h"
#include "platform/gui/FormTableView.h"
#include "platform/gui/TableViewDataSource.h"
#include "platform/gui/ViewController.h"

#include <QAbstractButton>
#include <QPointer>

class QLineEdit;
class NavigationItem;

// The screen of a form: its table shows the form's shown sections and rows (each row's own
// cell, at the cell's fixed height or the table's default), without separators. Header and
// footer views and heights can be overridden; by default a section's header and footer
// titles show as plain labels, as tall as they need. The table follows the form: sections
// and rows that are shown or hidden come and go.
class FormViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    explicit FormViewController(QWidget* parent = nullptr);
    ~FormViewController() override;

    // Takes ownership; the old form is deleted once the table has let go of it.
    Form* form() const { return form_; }
    void setForm(Form* form);

    FormTableView* tableView() const { return tableView_; }
    NavigationItem* navigationItem();

    // Refreshes the cell of every shown row.
    void reload();

    // A row's text field started or stopped editing.
    virtual void textInputDidBeginEditing(FormRow* row, QLineEdit* field);
    virtual void textInputDidEndEditing(FormRow* row, QLineEdit* field);
    // Return (or Enter on the keypad) in a row's text field: clicks the default button,
    // when there is one.
    virtual void textInputDidReturn(FormRow* row, QLineEdit* field);

    // The form's default action, as a prompt's: the button Return in a text field presses
    // (a new-folder form's "Create"). None at first.
    void setDefaultButton(QAbstractButton* button) { defaultButton_ = button; }

    // For screens where the keyboard comes up at once: the first text field of the shown
    // rows takes the focus when the screen has first appeared.
    void setFocusesFirstTextField(bool focuses) { focusesFirstTextField_ = focuses; }
    // Gives the focus to the first text field of the shown rows; false when there is none.
    bool focusFirstTextField();

    // The height a section view asks for at the table's width (headers' automatic height).
    qreal fittingHeight(QWidget* view) const;

    // TableViewDataSource
    int numberOfSections(TableView* tableView) override;
    int numberOfRows(TableView* tableView, int section) override;
    TableViewCell* cellForRow(TableView* tableView, const TableIndexPath& indexPath) override;

    // TableViewDelegate
    qreal heightForRow(TableView* tableView, const TableIndexPath& indexPath) override;
    qreal heightForHeader(TableView* tableView, int section) override;
    qreal heightForFooter(TableView* tableView, int section) override;
    QWidget* viewForHeader(TableView* tableView, int section) override;
    QWidget* viewForFooter(TableView* tableView, int section) override;
    void didSelectRow(TableView* tableView, const TableIndexPath& indexPath) override;

    FormRow* rowAt(const TableIndexPath& indexPath) const;

protected:
    void viewDidAppear(bool animated) override;

private:
    void formChanged();

    FormTableView* tableView_;
    QPointer<Form> form_;
    QPointer<QAbstractButton> defaultButton_;
    bool focusesFirstTextField_ = false;
};
