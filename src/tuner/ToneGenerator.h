#pragma once

#include "platform/DisposeBag.h"
#include "platform/ObservableValue.h"
#include "platform/Scheduler.h"
#include "tuner/HexNoteButtonDelegate.h"

#include <QEventPoint>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <chrono>

class HexLabelButton;
class HexNoteButton;
namespace Ui {
class ToneGenerator;
}

// The tone generator's twelve hexagonal note keys (one per pitch class) with octave down,
// octave number, octave up and sustain keys, laid out by the interface file
// ToneGenerator.ui. A key sounds its pitch class in the octave nearest the last note
// (when octave rounding is on), always within F♯0...B7; sustain holds up to six notes;
// a double tap on a key makes its pitch class the temperament key.
//
// The panel takes no touches itself: its owner routes them in through keysTouchesBegan(),
// keysTouchesMoved() and keysTouchesEnded(). Main thread only.
class ToneGenerator : public QWidget, public HexNoteButtonDelegate {
    Q_OBJECT
public:
    explicit ToneGenerator(QWidget* parent = nullptr);
    ~ToneGenerator() override;

    // Outlets of the interface file.
    QWidget* view = nullptr;
    HexNoteButton* note1Button = nullptr;
    HexNoteButton* note2Button = nullptr;
    HexNoteButton* note3Button = nullptr;
    HexNoteButton* note4Button = nullptr;
    HexNoteButton* note5Button = nullptr;
    HexNoteButton* note6Button = nullptr;
    HexNoteButton* note7Button = nullptr;
    HexNoteButton* note8Button = nullptr;
    HexNoteButton* note9Button = nullptr;
    HexNoteButton* note10Button = nullptr;
    HexNoteButton* note11Button = nullptr;
    HexNoteButton* note12Button = nullptr;
    HexLabelButton* octaveMinurButton = nullptr;
    HexLabelButton* octavePlusButton = nullptr;
    HexLabelButton* octaveNumberButton = nullptr;
    HexLabelButton* sustainButton = nullptr;

    // The note keys in pitch-class order, and the function keys (+, −, number, sustain).
    QList<HexNoteButton*> notes;
    QList<HexLabelButton*> octaves;
    ObservableValue<int> currentOctave { 4 };
    // The last accepted press, the reference for the next one.
    int lastNote = 60;
    int lastNoteMod = 0;
    bool isSustaining = false;
    // Sustained notes sounding: the activeNotes of every selected key.
    int notesOn = 0;
    bool firstNote = true;
    DisposeBag disposeBag;

    // Two touch ends on a key closer than this make a double tap.
    static constexpr std::chrono::milliseconds doubleTapInterval { 275 };
    // The highest number of notes sustained at once.
    static constexpr int maximumSustainedNotes = 6;
    // Room left and right of the honeycomb, in points.
    static constexpr qreal sideMargin = 8;

    // Touch routing; each is true when a note key took one of the touches.
    bool keysTouchesBegan(const QList<QEventPoint>& touches, const QList<QEventPoint>& allTouches);
    bool keysTouchesMoved(const QList<QEventPoint>& touches, const QList<QEventPoint>& allTouches);
    bool keysTouchesEnded(const QList<QEventPoint>& touches, const QList<QEventPoint>& allTouches);

    void pressKey(HexNoteButton* key) override;
    void releaseKey(HexNoteButton* key) override;
    // Silences and unselects every key.
    void clearAllNotes();
    // Plays and holds a concert pitch class (C = 0) in the octave from middle C.
    void playNote(int pitchClass);
    void doubleTapKey(HexNoteButton* key);

    void plusOctaveAction();
    void minusOctaveAction();
    void sustainAction();

    // The clock that times the taps: the main scheduler unless a test gives its own.
    void setScheduler(Scheduler& scheduler) { scheduler_ = &scheduler; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setUp();
    void themeKey(HexLabelButton* key);
    void relabelNotes();
    void release(HexNoteButton* key);
    void refuse(HexNoteButton* key, int note);
    void recount();
    void layOutKeys();
    HexLabelButton* functionKeyAt(const QEventPoint& touch, const QList<HexLabelButton*>& keys) const;

    Ui::ToneGenerator* ui_;
    // Where each key sits in the interface file, scaled to the panel's size.
    QHash<QWidget*, QRect> designGeometry_;
    QSize designSize_;
    // The function key a touch began on, for the one-tap actions.
    QHash<QString, QPointer<HexLabelButton>> tapStarts_;
    Scheduler* scheduler_ = &Scheduler::main();
};
