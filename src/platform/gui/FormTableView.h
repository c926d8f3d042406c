#pragma once

#include "platform/gui/TableView.h"

#include <QPointer>

// The table of a form. A drag that starts on a slider, a switch or a text field of a row
// moves that control (or selects its text) instead of scrolling the list, as in a
// ControlContainableScrollView; a drag on anything else still scrolls.
// A value control (slider, spin box, combo box) takes the wheel and the keys only while it
// has the focus the musician gave it, by a click, Tab, Backtab or a shortcut: the wheel
// over any other one scrolls the form, and keys meant for one focused some other way go to
// the form (an arrow key that moves the focus on from a switch, say). A form scrolled past
// a slider must not move it.
class FormTableView : public TableView {
    Q_OBJECT
public:
    explicit FormTableView(QWidget* parent = nullptr);
    bool touchesShouldCancelInContentView(QWidget* view) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The value control of one of this table's rows that receiver is or lies in.
    QWidget* valueControl(QWidget* receiver) const;
    // Whether the control has the focus and the musician gave it.
    bool isChosen(const QWidget* control) const;
    void focusChanged(QWidget* receiver, Qt::FocusReason reason);

    // The value control the musician last gave the focus to.
    QPointer<QWidget> chosen_;
    // The key whose press is being handled anywhere in the application (0: none).
    int keyInHand_ = 0;
};
