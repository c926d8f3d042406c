#pragma once

class RectNoteButton;
class QEventPoint;

// How a rectangular note key reports the touches it tracks.
class RectNoteButtonDelegate {
public:
    virtual ~RectNoteButtonDelegate() = default;
    virtual void noteButtonTouchMoved(RectNoteButton* button, const QEventPoint& touch, int touchCount) = 0;
    virtual void noteButtonRolledOver(RectNoteButton* button, const QEventPoint& touch, int touchCount) = 0;
    virtual void noteButtonRolledOut(RectNoteButton* button, const QEventPoint& touch, int touchCount) = 0;
};
