#pragma once

#include <QPushButton>

// The about card's social and rating buttons: a plain push button of its own type, so
// interface files and style sheets can single it out.
class RotatingButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;
};
