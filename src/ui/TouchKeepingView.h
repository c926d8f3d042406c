#pragma once

// Marks a widget whose touches a ControlContainableScrollView around it never cancels when
// a drag begins: the piano keyboard, whose keys must keep sounding while a finger moves.
// A marker only; derive from it beside the widget base class.
class TouchKeepingView {
public:
    virtual ~TouchKeepingView() = default;
};
