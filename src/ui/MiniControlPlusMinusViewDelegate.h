#pragma once

class MiniControlPlusMinusView;

// Hears each step of a plus-minus control, with its new, already clamped value.
class MiniControlPlusMinusViewDelegate {
public:
    virtual ~MiniControlPlusMinusViewDelegate() = default;
    virtual void miniControlValueChanged(MiniControlPlusMinusView* control, int value) = 0;
};
