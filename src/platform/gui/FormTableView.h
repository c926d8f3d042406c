#pragma once

#include "platform/gui/TableView.h"

// The table of a form. A drag that starts on a slider, a switch or a text field of a row
// moves that control (or selects its text) instead of scrolling the list, as in a
// ControlContainableScrollView; a drag on anything else still scrolls.
class FormTableView : public TableView {
    Q_OBJECT
public:
    explicit FormTableView(QWidget* parent = nullptr);
    bool touchesShouldCancelInContentView(QWidget* view) const override;
};
