#pragma once

#include "ui/WeakDelegate.h"

#include <QPushButton>

// The state of one subdivision slot; the raw value is what the patch receives.
enum class SubdivisionButtonState { off = 0, normal = 1, accent = 2 };

// Told of every state a slot cycles to.
class SubdivisionButtonDelegate {
public:
    virtual ~SubdivisionButtonDelegate() = default;
    // state: the raw value of the new state; index: the slot number, 1 to 8.
    virtual void sendState(int state, int index) = 0;
};

// One slot of the subdivision row: a rounded button whose border shows its state
// (clear when off, the text colour when normal, the tint colour when accented).
class SubdivisionButton : public QPushButton {
    Q_OBJECT
public:
    static constexpr qreal borderWidth = 2.0;
    static constexpr qreal highlightedBorderWidth = 4.0;
    static constexpr qreal cornerRadius = 12.0;

    explicit SubdivisionButton(QWidget* parent = nullptr);

    WeakDelegate<SubdivisionButtonDelegate> delegate;
    int subdivisionNumber = 0;
    SubdivisionButtonState subDivisionState = SubdivisionButtonState::normal;

    // Shows the current state's border colour, following theme changes.
    void updateBorder();
    // normal -> accent -> off -> normal, then tells the delegate.
    void cycleState();
};
