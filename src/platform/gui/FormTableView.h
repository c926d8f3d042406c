#pragma once

#include "platform/gui/TableView.h"

// The table of a form. A drag that starts on a slider, a switch or a text field of a row
// moves that control (or selects its text) instead of scrolling the list, as in a
// ControlContainableScrollView; a drag on anything else still scrolls.
// The mouse wheel over a value control (slider, spin box, combo box) scrolls the form
// unless that control has the focus: a form scrolled past a slider must not move it.
class FormTableView : public TableView {
    Q_OBJECT
public:
    explicit FormTableView(QWidget* parent = nullptr);
    bool touchesShouldCancelInContentView(QWidget* view) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The value control of one of this table's rows that receiver is or lies in, when the
    // wheel would change it without the musician having chosen it.
    QWidget* unfocusedValueControl(QWidget* receiver) const;
};
