/*
 * Draws a piano keyboard of `octaveCount` octaves plus a closing C key, maps touch points to MIDI
 * notes and keeps the sounding notes in `onKeys`, reporting changes to a delegate. `event` splits
 * each touch event into phases. Touches that begin or move onto a key turn its note on. Ending
 * touches turn their note off and detect double taps. After each phase, `verifyTouches` silences
 * every sounding note that no touch still covers, unless `programmaticNoteOn` set it. In
 * monophonic mode one note sounds at a time, and lifting it passes sound to the highest note still
 * touched. Painting recomputes `oneOctaveSize`, which hit-testing reuses.
 */
#include "tuner/PianoKeyboardView.h"

#include "model/Scale.h"
#include "model/Settings.h"
#include "tuner/ColorExtension.h"
#include "tuner/TouchPhases.h"
#include "ui/BaseButton.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <cstring>

// A name containing '#' marks a pitch class played on a black key; `hasBlackKey` depends on this.
const std::array<const char*, 12> PianoKeyboardView::notesWithSharps
    = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
// An octave is split into 28 slots, four per white key, each mapped to the pitch class a touch in
// the top band hits; for example, slots 3 and 4 are C♯.
const std::array<int, 28> PianoKeyboardView::topKeyNotes
    = { 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 11 };
const std::array<int, 7> PianoKeyboardView::whiteKeyNotes = { 0, 2, 4, 5, 7, 9, 11 };

namespace {

bool hasBlackKey(int pitchClass)
{
    // `pitchClass` must be 0…11, since it indexes the array directly.
    return std::strchr(PianoKeyboardView::notesWithSharps[size_t(pitchClass)], '#') != nullptr;
}

} // namespace

PianoKeyboardView::PianoKeyboardView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_AcceptTouchEvents);
}

PianoKeyboardView::PianoKeyboardView(
    int width, int height, int firstOctave, int octaveCount, bool polyphonic, QWidget* parent)
    : QWidget(parent)
{
    // Debug builds stop on a count below 1; release builds raise it to 1.
    Q_ASSERT(octaveCount >= 1);
    this->octaveCount = std::max(1, octaveCount);
    this->firstOctave = firstOctave;
    setGeometry(0, 0, width, height);
    oneOctaveSize = octaveSizeForFrame();
    setAttribute(Qt::WA_AcceptTouchEvents);
    polyphonicMode_ = polyphonic;
    setAutoFillBackground(false);
}

void PianoKeyboardView::setNoteKey(int pitchClass)
{
    noteKey_ = pitchClass;
    update();
}

void PianoKeyboardView::setPolyphonicMode(bool polyphonic)
{
    polyphonicMode_ = polyphonic;
    // Switching mode sends `noteOff` for each sounding note before the set is cleared.
    const std::set<int> sounding = onKeys;
    for (int note : sounding) {
        if (PianoKeyboardDelegate* listener = delegate())
            listener->noteOff(note);
    }
    onKeys.clear();
    update();
}

void PianoKeyboardView::setDrawLabels(bool draw)
{
    drawLabels_ = draw;
    update();
}

QSizeF PianoKeyboardView::octaveSizeForFrame() const
{
    const int w = width(), h = height(), n = std::max(1, octaveCount);
    // Integer arithmetic: width 700 with 2 octaves gives 700/2 − 700/28 = 350 − 25 = 325 per
    // octave.
    return QSizeF(w / n - w / (7 * n * n), h);
}

// Dividing by the pixel ratio keeps the border `keyBorder` device pixels wide on any screen.
qreal PianoKeyboardView::lineWidth() const { return keyBorder / devicePixelRatioF(); }

std::optional<int> PianoKeyboardView::note(const QPointF& point) const
{
    if (point.x() < 0 || point.y() < 0 || point.x() >= width() || point.y() >= height())
        return std::nullopt;
    // Keyboards touched before their first drawing measure their octaves from the frame.
    const QSizeF octave = oneOctaveSize.width() > 0 ? oneOctaveSize : octaveSizeForFrame();
    const qreal ow = octave.width(), oh = octave.height();
    if (ow <= 0)
        return std::nullopt;
    const qreal kw = ow / 7, sw = ow / 28;
    // Worked case: with `xOffset` 0, octave width 280, key width 40 and slot width 10, x = 55 lies
    // in octave 0; in the top band it hits slot 5 (D), and x = 35 there hits slot 3 (C♯); lower
    // down, x = 55 hits white key 1 (D).
    const int m = int(std::trunc((point.x() - xOffset) / ow));
    // `base` is the C of the touched octave.
    const int base = (m + firstOctave) * 12 + baseMIDINote;
    int note = 0;
    if (m >= octaveCount) {
        // The closing key: a C however far right the touch lies on it.
        note = base;
    } else if (point.y() > oh * topKeyHeightRatio) {
        // The clamp keeps an index that rounds past the octave's edge on its last key.
        const int k = std::clamp(int(std::trunc((point.x() - xOffset - ow * m) / kw)), 0, 6);
        note = base + whiteKeyNotes[size_t(k)];
    } else {
        const int s = std::clamp(int(std::trunc((point.x() - xOffset - ow * m) / sw)), 0, 27);
        note = base + topKeyNotes[size_t(s)];
    }
    // Octaves far enough below MIDI 0 yield no note.
    if (note < 0)
        return std::nullopt;
    return note;
}

std::optional<int> PianoKeyboardView::noteAtTouch(const QEventPoint& touch) const
{
    // Touches arrive in global coordinates and are mapped to the widget's own.
    return note(mapFromGlobal(touch.globalPosition()));
}

QList<int> PianoKeyboardView::notes(const QList<QEventPoint>& touches) const
{
    QList<int> result;
    for (const QEventPoint& touch : touches) {
        // Touches off the keys are dropped, so the result can be shorter than `touches` and can
        // repeat a note.
        if (const std::optional<int> n = noteAtTouch(touch))
            result << *n;
    }
    return result;
}

void PianoKeyboardView::touchOn(int note)
{
    // In monophonic mode every other sounding note, programmatic ones included, is silenced first;
    // the new note itself is skipped, so pressing it again sends no `noteOff`.
    if (!polyphonicMode_) {
        const std::set<int> previous = onKeys;
        for (int other : previous) {
            if (other == note || !onKeys.contains(other))
                continue;
            onKeys.erase(other);
            if (PianoKeyboardDelegate* listener = delegate())
                listener->noteOff(other);
        }
    }
    onKeys.insert(note);
    // `noteOn` is reported even when the note was already sounding.
    if (PianoKeyboardDelegate* listener = delegate())
        listener->noteOn(note);
}

void PianoKeyboardView::touchOff(int note, const QList<QEventPoint>& allTouches)
{
    // A note that is not sounding is ignored, and nothing takes over from it.
    if (!onKeys.contains(note))
        return;
    onKeys.erase(note);
    if (PianoKeyboardDelegate* listener = delegate())
        listener->noteOff(note);
    if (polyphonicMode_)
        return;
    // Worked case: touches on 60 and 67 with 67 sounding; lifting 67 turns it off and turns 60 on.
    std::optional<int> highest;
    for (int other : notes(allTouches)) {
        if (other != note && (!highest || other > *highest))
            highest = other;
    }
    if (highest)
        touchOn(*highest);
}

void PianoKeyboardView::verifyTouches(const QList<QEventPoint>& touches)
{
    const QList<int> touched = notes(touches);
    const std::set<int> sounding = onKeys;
    for (int note : sounding) {
        // Notes turned on by `programmaticNoteOn` survive with no touch on them.
        if (touched.contains(note) || programmaticOnKeys.contains(note))
            continue;
        onKeys.erase(note);
        if (PianoKeyboardDelegate* listener = delegate())
            listener->noteOff(note);
    }
}

void PianoKeyboardView::programmaticNoteOn(int note)
{
    // Programmatic notes are only shown, never reported to the delegate.
    programmaticOnKeys.insert(note);
    onKeys.insert(note);
    update();
}

void PianoKeyboardView::programmaticNoteOff(int note)
{
    programmaticOnKeys.erase(note);
    onKeys.erase(note);
    update();
}

void PianoKeyboardView::allNotesOff()
{
    const std::set<int> sounding = onKeys;
    // The delegate hears `noteOff` for every sounding note, programmatic ones included.
    for (int note : sounding) {
        if (PianoKeyboardDelegate* listener = delegate())
            listener->noteOff(note);
    }
    programmaticOnKeys.clear();
    onKeys.clear();
}

QColor PianoKeyboardView::whiteKeyColor(int whiteKey, int octave) const
{
    const int pitchClass = whiteKeyNotes[size_t(whiteKey)];
    const int note = (octave + firstOctave) * 12 + pitchClass + baseMIDINote;
    // Priority: a sounding note first, then the highlighted pitch class, then the plain key
    // colour.
    if (onKeys.contains(note))
        return keyOnColor;
    // Every octave's key of the `noteKey_` pitch class is highlighted.
    if (pitchClass % 12 == noteKey_)
        return keyNoteColor;
    return whiteKeyOff;
}

QColor PianoKeyboardView::blackKeyColor(int slot, int octave) const
{
    const int pitchClass = topKeyNotes[size_t(slot)];
    if (!hasBlackKey(pitchClass))
        return QColor(Qt::transparent);
    const int note = (octave + firstOctave) * 12 + pitchClass + baseMIDINote;
    if (onKeys.contains(note))
        return keyOnColor;
    if (pitchClass % 12 == noteKey_)
        return keyNoteColor;
    return blackKeyOff;
}

void PianoKeyboardView::touchesBegan(const QList<QEventPoint>& touches, const QList<QEventPoint>& allTouches)
{
    const Scheduler::Duration now = scheduler_->now();
    for (const QEventPoint& touch : touches) {
        const QString key = BaseButton::touchKey(touch);
        // The count grows on each tap that follows the last within the time and distance limits,
        // so a third quick tap counts 3 and does not fire the double tap again.
        const bool repeated = lastTapEnd_ && now - *lastTapEnd_ <= doubleTapInterval
            && QLineF(lastTapPosition_, touch.globalPosition()).length() <= doubleTapDistance;
        tapCounts_[key] = repeated ? lastTapCount_ + 1 : 1;
        const std::optional<int> n = noteAtTouch(touch);
        // -1 marks a touch that is off the keys, so a later move onto any key counts as a change.
        touchNotes_[key] = n.value_or(-1);
        if (n)
            touchOn(*n);
    }
    verifyTouches(allTouches);
    update();
}

void PianoKeyboardView::touchesMoved(const QList<QEventPoint>& touches, const QList<QEventPoint>& allTouches)
{
    for (const QEventPoint& touch : touches) {
        const QString key = BaseButton::touchKey(touch);
        const std::optional<int> n = noteAtTouch(touch);
        const int previous = touchNotes_.value(key, -1);
        touchNotes_[key] = n.value_or(-1);
        // Only entering a different key turns a note on; the note left behind is silenced by
        // `verifyTouches` below.
        if (n && *n != previous) {
            touchOn(*n);
            update();
        }
    }
    verifyTouches(allTouches);
}

void PianoKeyboardView::touchesEnded(const QList<QEventPoint>& touches, const QList<QEventPoint>& allTouches)
{
    const Scheduler::Duration now = scheduler_->now();
    for (const QEventPoint& touch : touches) {
        const QString key = BaseButton::touchKey(touch);
        // A touch with no recorded count gives 0 and never fires a double tap.
        const int tapCount = tapCounts_.take(key);
        touchNotes_.remove(key);
        // Taps that end off the keys still count as the last tap for double-tap timing.
        lastTapEnd_ = now;
        lastTapPosition_ = touch.globalPosition();
        lastTapCount_ = tapCount;
        const std::optional<int> n = noteAtTouch(touch);
        if (!n)
            continue;
        bool shared = false;
        // Another touch on the same note keeps it sounding.
        for (const QEventPoint& other : allTouches) {
            if (BaseButton::touchKey(other) != key && noteAtTouch(other) == n)
                shared = true;
        }
        if (!shared)
            touchOff(*n, allTouches);
        // Only a tap counted exactly 2 reports a double tap.
        if (tapCount == 2) {
            if (PianoKeyboardDelegate* listener = delegate())
                listener->noteDoubleTap(*n);
        }
    }
    verifyTouches(allTouches);
    update();
}

void PianoKeyboardView::touchesCancelled(const QList<QEventPoint>& allTouches)
{
    // Verifying against no touches silences every note except the programmatic ones.
    touchNotes_.clear();
    tapCounts_.clear();
    verifyTouches(allTouches);
}

bool PianoKeyboardView::event(QEvent* event)
{
    // Events that are not touch events go to QWidget unchanged.
    const std::optional<TouchPhases> phases = TouchPhases::from(event);
    if (!phases)
        return QWidget::event(event);
    if (phases->cancelled) {
        // A cancelled touch lies under no note any more.
        touchesCancelled({});
    } else {
        // One event can carry several phases; they are handled in the order began, moved, ended.
        if (!phases->began.isEmpty())
            touchesBegan(phases->began, phases->all);
        if (!phases->moved.isEmpty())
            touchesMoved(phases->moved, phases->all);
        if (!phases->ended.isEmpty())
            touchesEnded(phases->ended, phases->all);
    }
    // The touch event is accepted so the widget keeps receiving the rest of the touch sequence.
    event->accept();
    return true;
}

void PianoKeyboardView::drawKey(QPainter& painter, const QRectF& rect, qreal bottomRadius, const QColor& fill)
{
    QPainterPath key;
    // The radius is clamped so a narrow key cannot overshoot its sides; only the bottom corners
    // are rounded.
    const qreal r = std::min({ bottomRadius, rect.width() / 2, rect.height() / 2 });
    key.moveTo(rect.topLeft());
    key.lineTo(rect.topRight());
    key.lineTo(rect.right(), rect.bottom() - r);
    key.quadTo(rect.bottomRight(), QPointF(rect.right() - r, rect.bottom()));
    key.lineTo(rect.left() + r, rect.bottom());
    key.quadTo(rect.bottomLeft(), QPointF(rect.left(), rect.bottom() - r));
    key.closeSubpath();
    painter.fillPath(key, fill);
    if (fill.alpha() == 0)
        return;
    painter.setPen(QPen(Qt::black, lineWidth()));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(key);
}

void PianoKeyboardView::drawOctave(QPainter& painter, int octave)
{
    oneOctaveSize = octaveSizeForFrame();
    const qreal ow = oneOctaveSize.width(), oh = oneOctaveSize.height();
    const qreal kw = ow / 7, sw = ow / 28;
    // The black fill behind each octave shows through as outlines, because each white key is one
    // pixel narrower and two pixels shorter than its cell.
    painter.fillRect(QRectF(octave * ow, 0, ow, oh), Qt::black);
    for (int i = 0; i < 7; ++i) {
        const QRectF key(octave * ow + xOffset + kw * i, 1, kw - 1, oh - 2);
        drawKey(painter, key, 0, whiteKeyColor(i, octave));
        drawLabel(painter, i, octave, false, false, key);
        drawLabel(painter, i, octave, true, false, key);
    }
    for (int j = 0; j < 28; ++j) {
        if (!hasBlackKey(topKeyNotes[size_t(j)]))
            continue;
        // A black key spans 2.8 slots starting 0.4 slot to the left: with slot width 10, C♯ at
        // slot 3 runs from x 26 to 54, across the white-key boundary at 40.
        const QRectF key(octave * ow + xOffset + sw * (j - 0.4), 1, 2.8 * sw, oh * topKeyHeightRatio);
        drawKey(painter, key, keyCornerRadius, blackKeyColor(j, octave));
        drawLabel(painter, j, octave, false, true, key);
        drawLabel(painter, j, octave, true, true, key);
        // Each black key owns two slots, so the second is skipped and the key is drawn once.
        ++j;
    }
}

void PianoKeyboardView::drawLabel(QPainter& painter, int key, int octave, bool second, bool black, const QRectF& rect)
{
    if (!drawLabels_ || !painter.isActive())
        return;
    const int pitchClass = black ? topKeyNotes[size_t(key)] : whiteKeyNotes[size_t(key)];
    const int note = (octave + firstOctave) * 12 + pitchClass + baseMIDINote;
    // The text contrasts with the on or off colour, not with the key-note highlight.
    const QColor base = onKeys.contains(note) ? keyOnColor : (black ? blackKeyOff : whiteKeyOff);
    QColor textColor = contrastingTextColor(base);
    if (second)
        textColor.setAlphaF(0.5);
    QFont font = painter.font();
    font.setPixelSize(14);
    font.setBold(!second);
    const Note& names = Settings::shared().tuningNotation.value().scale().note(note);
    QString text = second ? names.equivalent : names.name;
    // The C name gets the number octave + `firstOctave` + 1, for example 4 in octave 0 when
    // `firstOctave` is 3.
    if (!second && note % 12 == 0)
        text += QString::number(octave + firstOctave + 1);
    const int flags = Qt::AlignHCenter | Qt::TextWordWrap;
    // The height is measured with wrapping at the key's width, so the text can be anchored to the
    // key's bottom.
    const qreal h = QFontMetricsF(font).boundingRect(QRectF(0, 0, rect.width(), 1e6), flags, text).height();
    painter.save();
    painter.setClipRect(rect);
    painter.setFont(font);
    painter.setPen(textColor);
    painter.drawText(QRectF(rect.left(), rect.bottom() - h - (second ? 26 : 6), rect.width(), h), flags, text);
    painter.restore();
}

void PianoKeyboardView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The octave size is recomputed from the current frame, so a resize takes effect on the next
    // paint.
    oneOctaveSize = octaveSizeForFrame();
    const int n = std::max(1, octaveCount);
    for (int a = 0; a < n; ++a)
        drawOctave(painter, a);
    const qreal ow = oneOctaveSize.width(), oh = oneOctaveSize.height(), kw = ow / 7;
    // The closing key takes the width left after 7n − 1 white-key widths, less one pixel.
    const qreal closingWidth = int(width()) - kw * (7 * n - 1) - 1;
    painter.fillRect(QRectF(n * ow, 0, closingWidth, oh), Qt::black);
    const QRectF closing(n * ow + xOffset, 1, closingWidth, oh - 2);
    // Coloured as white key 0 of octave n, the C above the last octave, matching what `note()`
    // returns for a touch on it.
    drawKey(painter, closing, 0, whiteKeyColor(0, n));
    drawLabel(painter, 0, n, false, false, closing);
    drawLabel(painter, 0, n, true, false, closing);
}
