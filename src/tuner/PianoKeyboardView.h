#pragma once

#include "platform/Scheduler.h"
#include "tuner/PianoKeyboardDelegate.h"
#include "ui/WeakDelegate.h"

#include <QColor>
#include <QEventPoint>
#include <QHash>
#include <QWidget>
#include <array>
#include <chrono>
#include <optional>
#include <set>

// A piano keyboard of whole octaves plus one closing white key. It turns touches into
// note-on, note-off and double-tap reports to its delegate and shows which keys sound;
// it knows nothing about audio. Its owner can switch keys on and off in code (sustain),
// mark the keys of one pitch class and have the keys labelled with their note names.
//
// MIDI note of pitch class p in drawn octave a (from the left): (a + firstOctave) × 12 + p + 24.
class PianoKeyboardView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int octaveCount MEMBER octaveCount)
    Q_PROPERTY(int firstOctave MEMBER firstOctave)
    Q_PROPERTY(qreal topKeyHeightRatio MEMBER topKeyHeightRatio)
    Q_PROPERTY(QColor whiteKeyOff MEMBER whiteKeyOff)
    Q_PROPERTY(QColor blackKeyOff MEMBER blackKeyOff)
    Q_PROPERTY(QColor keyOnColor MEMBER keyOnColor)
    Q_PROPERTY(QColor keyNoteColor MEMBER keyNoteColor)
    Q_PROPERTY(qreal keyBorder MEMBER keyBorder)
    Q_PROPERTY(qreal keyCornerRadius MEMBER keyCornerRadius)
    Q_PROPERTY(int noteKey READ noteKey WRITE setNoteKey)
    Q_PROPERTY(bool polyphonicMode READ polyphonicMode WRITE setPolyphonicMode)
    Q_PROPERTY(bool drawLabels READ drawLabels WRITE setDrawLabels)
public:
    explicit PianoKeyboardView(QWidget* parent = nullptr);
    // The sized keyboard: frame (0, 0, width, height); octaveCount must be at least 1.
    PianoKeyboardView(
        int width, int height, int firstOctave, int octaveCount, bool polyphonic, QWidget* parent = nullptr);

    static constexpr int baseMIDINote = 24;
    static const std::array<const char*, 12> notesWithSharps;
    static const std::array<int, 28> topKeyNotes;
    static const std::array<int, 7> whiteKeyNotes;
    // A touch that begins this soon after the last tap ended, this close to it, counts
    // as the same finger's next tap: two make a double tap.
    static constexpr std::chrono::milliseconds doubleTapInterval { 350 };
    static constexpr qreal doubleTapDistance = 30;

    int octaveCount = 2;
    int firstOctave = 4;
    qreal topKeyHeightRatio = 0.55;
    QColor whiteKeyOff = QColor::fromRgbF(1, 1, 1, 1);
    QColor blackKeyOff = QColor::fromRgbF(0, 0, 0, 1);
    QColor keyOnColor = QColor::fromRgbF(1, 0, 0, 1);
    QColor keyNoteColor = QColor::fromRgbF(61 / 255.0, 172 / 255.0, 247 / 255.0, 1);
    // Outline width in device pixels.
    qreal keyBorder = 1;
    // Radius of the black keys' two bottom corners.
    qreal keyCornerRadius = 0;
    QSizeF oneOctaveSize;
    qreal xOffset = 1;
    // MIDI notes shown as sounding, and those among them that code switched on.
    std::set<int> onKeys;
    std::set<int> programmaticOnKeys;

    int noteKey() const { return noteKey_; }
    void setNoteKey(int pitchClass);
    PianoKeyboardDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(PianoKeyboardDelegate* delegate) { delegate_.set(delegate); }
    bool polyphonicMode() const { return polyphonicMode_; }
    // Reports every sounding note off and empties onKeys (programmaticOnKeys stays).
    void setPolyphonicMode(bool polyphonic);
    bool drawLabels() const { return drawLabels_; }
    void setDrawLabels(bool draw);
    // The clock that times the taps: the main scheduler unless a test gives its own.
    void setScheduler(Scheduler& scheduler) { scheduler_ = &scheduler; }

    // Width and height of one octave for the current frame.
    QSizeF octaveSizeForFrame() const;

    std::optional<int> note(const QPointF& point) const;
    // The notes under the touches, in order, touches over no note left out.
    QList<int> notes(const QList<QEventPoint>& touches) const;

    void touchOn(int note);
    void touchOff(int note, const QList<QEventPoint>& allTouches);
    void verifyTouches(const QList<QEventPoint>& touches);
    void programmaticNoteOn(int note);
    void programmaticNoteOff(int note);
    bool isProgrammaticallyOn(int note) const { return programmaticOnKeys.contains(note); }
    // Reports every note of onKeys off and empties both sets; requests no redraw.
    void allNotesOff();

    QColor whiteKeyColor(int whiteKey, int octave) const;
    QColor blackKeyColor(int slot, int octave) const;

    QSize sizeHint() const override { return QSize(1024, 84); }

    // Touch phases, public so owners and tests can feed them directly.
    void touchesBegan(const QList<QEventPoint>& touches, const QList<QEventPoint>& allTouches);
    void touchesMoved(const QList<QEventPoint>& touches, const QList<QEventPoint>& allTouches);
    void touchesEnded(const QList<QEventPoint>& touches, const QList<QEventPoint>& allTouches);
    void touchesCancelled(const QList<QEventPoint>& allTouches);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void drawOctave(QPainter& painter, int octave);
    void drawLabel(QPainter& painter, int key, int octave, bool second, bool black, const QRectF& rect);
    void drawKey(QPainter& painter, const QRectF& rect, qreal bottomRadius, const QColor& fill);
    std::optional<int> noteAtTouch(const QEventPoint& touch) const;
    qreal lineWidth() const;

    int noteKey_ = 0;
    bool polyphonicMode_ = false;
    bool drawLabels_ = false;
    WeakDelegate<PianoKeyboardDelegate> delegate_;
    // The note each tracked touch was last over, and its tap count.
    QHash<QString, int> touchNotes_;
    QHash<QString, int> tapCounts_;
    // The last tap that ended: when, where (global) and its count.
    Scheduler* scheduler_ = &Scheduler::main();
    std::optional<Scheduler::Duration> lastTapEnd_;
    QPointF lastTapPosition_;
    int lastTapCount_ = 0;
};
