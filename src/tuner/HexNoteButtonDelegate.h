#pragma once

class HexNoteButton;
class QEventPoint;

// How a note key reports touches that slide onto and off it. The tone-key panel is the
// one implementer.
class HexNoteButtonDelegate {
public:
    virtual ~HexNoteButtonDelegate() = default;
    // A tracked touch rolled onto the key.
    virtual void pressKey(HexNoteButton* key) = 0;
    // The key's only tracked touch rolled off it.
    virtual void releaseKey(HexNoteButton* key) = 0;
    // A tracked touch moved within the key.
    virtual void keyTouchMovedInside(HexNoteButton*, const QEventPoint&, int) { }
};
