#pragma once

#include "tuner/HexLabelButton.h"
#include "tuner/HexNoteButtonDelegate.h"
#include "ui/WeakDelegate.h"

#include <QList>

// A note key of the tone-key panel: a hexagonal label key that knows which MIDI note it
// last sounded and which notes it holds under sustain.
class HexNoteButton : public HexLabelButton {
    Q_OBJECT
public:
    explicit HexNoteButton(QWidget* parent = nullptr);

    // Held weakly.
    HexNoteButtonDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(HexNoteButtonDelegate* delegate) { delegate_.set(delegate); }

    // The MIDI notes this key holds under sustain. Every change selects the key exactly
    // while the list is not empty and updates the fill.
    const QList<int>& activeNotes() const { return activeNotes_; }
    void setActiveNotes(const QList<int>& notes);
    void appendActiveNote(int note);
    // Removes the first occurrence; false when the note was not held.
    bool removeActiveNote(int note);

    // −1 until set. A value of 0 or more relabels the key with the names of its pitch
    // class in the current notation; a negative one relabels nothing.
    int noteNumber() const { return noteNumber_; }
    void setNoteNumber(int note);

    void rollover(const QEventPoint& touch, int count) override;
    void rollout(const QEventPoint& touch, int count) override;
    void touchMovedInside(const QEventPoint& touch, int count) override;

private:
    void activeNotesChanged();

    WeakDelegate<HexNoteButtonDelegate> delegate_;
    QList<int> activeNotes_;
    int noteNumber_ = -1;
};
