#pragma once

// What a piano keyboard reports; the delegate decides what a note does.
class PianoKeyboardDelegate {
public:
    virtual ~PianoKeyboardDelegate() = default;
    virtual void noteOn(int note) = 0;
    virtual void noteOff(int note) = 0;
    virtual void noteDoubleTap(int note) = 0;
};
