/*
 * Keeps the MIDI notes a key holds under sustain and selects and refills the key from that list;
 * labels the key from the current notation's scale for its note number; and passes the rollover,
 * rollout and move callbacks to a weakly held delegate. Each change to the list goes through one
 * private step that updates the selection and fill.
 */
#include "tuner/HexNoteButton.h"

#include "model/Scale.h"
#include "model/Settings.h"
#include "ui/FittingLabel.h"

HexNoteButton::HexNoteButton(QWidget* parent)
    : HexLabelButton(parent)
{
}

void HexNoteButton::setActiveNotes(const QList<int>& notes)
{
    activeNotes_ = notes;
    activeNotesChanged();
}

void HexNoteButton::appendActiveNote(int note)
{
    // Duplicates are kept, so a note appended twice needs two removals before the key deselects.
    activeNotes_.append(note);
    activeNotesChanged();
}

bool HexNoteButton::removeActiveNote(int note)
{
    const qsizetype index = activeNotes_.indexOf(note);
    if (index >= 0)
        activeNotes_.removeAt(index);
    // The fill is refreshed even when the note was not held.
    activeNotesChanged();
    return index >= 0;
}

void HexNoteButton::activeNotesChanged()
{
    isSelected = !activeNotes_.isEmpty();
    updateFill();
}

void HexNoteButton::setNoteNumber(int note)
{
    noteNumber_ = note;
    // A negative number is stored, but the labels keep their previous text.
    if (note < 0)
        return;
    // The names are read only here, so after a notation change the labels stay as they were until
    // the note number is set again.
    const Note& names = Settings::shared().tuningNotation.value().scale().note(note);
    noteLabel->setText(names.name);
    noteEquivalentLabel->setText(names.equivalent);
}

void HexNoteButton::rollover(const QEventPoint&, int)
{
    // If the delegate has gone, the touch is ignored.
    if (HexNoteButtonDelegate* listener = delegate())
        listener->pressKey(this);
}

void HexNoteButton::rollout(const QEventPoint&, int)
{
    if (HexNoteButtonDelegate* listener = delegate())
        listener->releaseKey(this);
}

void HexNoteButton::touchMovedInside(const QEventPoint& touch, int count)
{
    if (HexNoteButtonDelegate* listener = delegate())
        listener->keyTouchMovedInside(this, touch, count);
}
