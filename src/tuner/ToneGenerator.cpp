/*
 * Drives the twelve hexagonal note keys and four function keys. The owner routes touches into
 * keysTouchesBegan, keysTouchesMoved and keysTouchesEnded, which mark keys down, call pressKey or
 * release, and turn taps on the function keys into octave and sustain actions. pressKey picks each
 * note's octave from lastNote and lastNoteMod, refuses notes out of range or past the sustain
 * limit, and starts tones through the shared tone service. Each key's activeNotes holds its
 * sustained notes, and recount rebuilds notesOn and the service state from them after every
 * change. layOutKeys scales the keys' designer geometry to the panel.
 */
#include "tuner/ToneGenerator.h"

#include "audio/ToneGeneratorService.h"
#include "model/Scale.h"
#include "model/Settings.h"
#include "model/VeltoroAnalytics.h"
#include "platform/gui/ThemeBinding.h"
#include "tuner/HexNoteButton.h"
#include "tuner/TemperamentKeyChange.h"
#include "ui/FittingLabel.h"
#include "ui_ToneGenerator.h"

namespace {

// Logs a click on a tone-generator key as an analytics event under the Tuner screen.
void logToneGeneratorButton(const char* name)
{
    VeltoroAnalytics::shared().log(VeltoroAppEvent::buttonClicked(QString::fromUtf8(name), QStringLiteral("Tuner")));
}

} // namespace

ToneGenerator::ToneGenerator(QWidget* parent)
    : QWidget(parent)
    , ui_(new Ui::ToneGenerator)
{
    ui_->setupUi(this);
    view = ui_->view;
    note1Button = ui_->note1Button;
    note2Button = ui_->note2Button;
    note3Button = ui_->note3Button;
    note4Button = ui_->note4Button;
    note5Button = ui_->note5Button;
    note6Button = ui_->note6Button;
    note7Button = ui_->note7Button;
    note8Button = ui_->note8Button;
    note9Button = ui_->note9Button;
    note10Button = ui_->note10Button;
    note11Button = ui_->note11Button;
    note12Button = ui_->note12Button;
    octaveMinurButton = ui_->octaveMinurButton;
    octavePlusButton = ui_->octavePlusButton;
    octaveNumberButton = ui_->octaveNumberButton;
    sustainButton = ui_->sustainButton;
    // The designer size and every direct BaseButton child's rectangle are captured once, before
    // any resize, so layOutKeys always scales from the unscaled design instead of compounding
    // earlier scaling.
    designSize_ = view->size();
    for (QWidget* key : view->findChildren<BaseButton*>(Qt::FindDirectChildrenOnly))
        designGeometry_.insert(key, key->geometry());
    // setUp runs last because its subscriptions and theming use the outlets assigned above.
    setUp();
}

ToneGenerator::~ToneGenerator()
{
    // Subscriptions are dropped first, so none of their handlers, which write to the keys, can
    // fire while the panel is torn down.
    disposeBag.disposeAll();
    delete ui_;
}

void ToneGenerator::setUp()
{
    ThemeBinding::tintColor(view, QStringLiteral("Global.tintColor"));
    ThemeBinding::backgroundColor(view, QStringLiteral("Global.backgroundColor"));
    view->setAutoFillBackground(true);

    Settings& settings = Settings::shared();
    // distinctUntilChanged keeps a repeated equal value from relabelling or clearing again; a new
    // transposition silences and unselects every key.
    disposeBag.insert(currentOctave.asObservable().distinctUntilChanged().subscribe(
        [this](int octave) { octaveNumberButton->noteLabel->setText(QString::number(octave)); }));
    disposeBag.insert(settings.tuningNotation.asObservable().distinctUntilChanged().subscribe(
        [this](const Notation&) { relabelNotes(); }));
    disposeBag.insert(settings.transposition.asObservable().distinctUntilChanged().subscribe(
        [this](const Instrument&) { clearAllNotes(); }));

    notes = { note1Button, note2Button, note3Button, note4Button, note5Button, note6Button, note7Button, note8Button,
        note9Button, note10Button, note11Button, note12Button };
    // Key i gets note number i, its pitch class in the lowest octave, until a press gives it a
    // real note, so the list must be in pitch-class order.
    for (int i = 0; i < notes.size(); ++i) {
        HexNoteButton* key = notes[i];
        themeKey(key);
        key->setDelegate(this);
        key->setNoteNumber(i);
    }

    octaves = { octavePlusButton, octaveMinurButton, octaveNumberButton, sustainButton };
    for (HexLabelButton* key : octaves)
        themeKey(key);
    // Only the octave-number and sustain keys show a second label; the plus and minus keys hide
    // theirs.
    sustainButton->noteLabel->setText(QStringLiteral("∞"));
    sustainButton->noteEquivalentLabel->setText(QStringLiteral("sustain"));
    octaveNumberButton->noteEquivalentLabel->setText(QStringLiteral("octave"));
    octaveNumberButton->noteLabel->setText(QString::number(currentOctave.value()));
    octaveMinurButton->noteLabel->setText(QStringLiteral("-"));
    octaveMinurButton->noteEquivalentLabel->hide();
    octavePlusButton->noteLabel->setText(QStringLiteral("+"));
    octavePlusButton->noteEquivalentLabel->hide();
    // The desktop has no haptic engine, so nothing stands for the phone's impact generator.
}

// The keys are borderless; updateFill runs right after the colour names change so the key repaints
// with the new fill at once.
void ToneGenerator::themeKey(HexLabelButton* key)
{
    key->fillColor = QStringLiteral("ToneGenerator.noteColor");
    key->selectedFillColor = QStringLiteral("ToneGenerator.noteSelectedColor");
    key->borderLayerColor = Qt::transparent;
    key->borderLayer.strokeColor = Qt::transparent;
    key->updateFill();
    ThemeBinding::textColor(key->noteLabel, QStringLiteral("ToneGenerator.noteTextColor"));
    ThemeBinding::textColor(key->noteEquivalentLabel, QStringLiteral("ToneGenerator.noteEquivalentTextColor"));
}

// Re-applies each key's own note number so it is labelled again under the new notation; keys with
// a negative number are skipped.
void ToneGenerator::relabelNotes()
{
    for (HexNoteButton* key : std::as_const(notes)) {
        if (key->noteNumber() >= 0)
            key->setNoteNumber(key->noteNumber());
    }
}

void ToneGenerator::pressKey(HexNoteButton* key)
{
    Settings& settings = Settings::shared();
    // step is the signed pitch-class distance from the last press. With rounding on, a jump of six
    // or more semitones moves the reference an octave the other way: after E4 (64, mod 4),
    // pressing B gives step 7, lastNote becomes 52 and the note is 59 (B3). Pressing C instead
    // gives step −4 and the note 60.
    const int pitchClass = Scale::pitchClass(key->noteNumber());
    const int step = pitchClass - lastNoteMod;
    // The first press has no earlier note to stay near, so rounding is skipped for it.
    if (settings.bOctaveRounding && !firstNote) {
        if (step >= 6)
            lastNote -= 12;
        else if (step <= -6)
            lastNote += 12;
    }
    firstNote = false;
    // lastNote is raised to at least 12, so repeated octave-down steps cannot drive the reference
    // below the lowest octave.
    while (lastNote < 12)
        lastNote += 12;
    int note = lastNote + step;
    // Notes at 17 or below are refused rather than folded, so the lowest note played is 18, octave
    // 0 by note / 12 − 1. Notes at 108 and above fold down by whole octaves, so the highest is
    // 107.
    if (note <= 17) {
        refuse(key, note);
        return;
    }
    while (note >= 108)
        note -= 12;
    // When the sustain limit is reached, the press is refused before the key takes the note or any
    // tone starts.
    if (notesOn >= maximumSustainedNotes) {
        refuse(key, note);
        return;
    }

    key->setNoteNumber(note);
    lastNoteMod = pitchClass;
    lastNote = note;
    // The octave display follows the pressed note: 60 / 12 − 1 = 4.
    currentOctave.setValue(note / 12 - 1);
    if (key->activeNotes().contains(note)) {
        // A held note: this press takes it back, and the release silences it.
        key->removeActiveNote(note);
        return;
    }
    // Only a sustained note is recorded on the key; without sustain the tone runs until release
    // sends noteOff.
    if (isSustaining)
        key->appendActiveNote(note);
    ToneGeneratorService::shared().noteOn(note);
    // notesOn must be current before the next press checks it against maximumSustainedNotes.
    recount();
}

// Takes the note off the key if it holds it and, once the key holds nothing, shows the key
// unselected and up again; a key that still holds sustained notes keeps its look.
void ToneGenerator::refuse(HexNoteButton* key, int note)
{
    if (key->activeNotes().contains(note))
        key->removeActiveNote(note);
    if (key->activeNotes().isEmpty()) {
        key->isSelected = false;
        key->updateFill();
        key->isDown = false;
        key->updateFill();
    }
}

void ToneGenerator::releaseKey(HexNoteButton* key) { release(key); }

// Uses the key's present note number, so a key pressed again in another octave releases its newest
// note. While sustaining, a note the key holds keeps sounding; otherwise the note is dropped from
// activeNotes and stopped.
void ToneGenerator::release(HexNoteButton* key)
{
    const int note = key->noteNumber();
    if (isSustaining && key->activeNotes().contains(note))
        return;
    if (key->activeNotes().contains(note))
        key->removeActiveNote(note);
    ToneGeneratorService::shared().noteOff(note);
    recount();
}

void ToneGenerator::recount()
{
    // notesOn is rebuilt from scratch rather than adjusted, and only selected keys count. The
    // service is on only while sustaining with at least one held note.
    notesOn = 0;
    for (HexNoteButton* key : std::as_const(notes)) {
        if (key->isSelected)
            notesOn += int(key->activeNotes().size());
    }
    ToneGeneratorService::shared().state
        = isSustaining && notesOn >= 1 ? ToneGeneratorState::on : ToneGeneratorState::off;
}

void ToneGenerator::clearAllNotes()
{
    // Keys are reset before the service is cleared. recount then finds zero notes, and the state
    // is set off once more afterwards.
    notesOn = 0;
    for (HexNoteButton* key : std::as_const(notes)) {
        key->isSelected = false;
        key->isDown = false;
        key->setActiveNotes({});
    }
    ToneGeneratorService::shared().clearAllNotes();
    recount();
    ToneGeneratorService::shared().state = ToneGeneratorState::off;
}

void ToneGenerator::playNote(int pitchClass)
{
    // Starts from a clean slate: sustain on, the reference at middle C (60, pitch class 0) and
    // every key back to its pitch class, so the loop below can find the key whose number is
    // written.
    clearAllNotes();
    isSustaining = true;
    sustainButton->isSelected = true;
    sustainButton->updateFill();
    lastNote = 60;
    lastNoteMod = 0;
    for (int i = 0; i < notes.size(); ++i)
        notes[i]->setNoteNumber(i);

    // This press picks its own octave, so octave rounding is off for it.
    Settings& settings = Settings::shared();
    // Rounding is switched off, and saved to defaults, only around the single pressKey call below,
    // then restored; with rounding on, a step of six or more would move the octave chosen here.
    const bool savedRounding = settings.bOctaveRounding;
    settings.bOctaveRounding = false;
    settings.defaults.set(SettingsKey::bOctaveRounding, settings.bOctaveRounding);

    // The pitch class minus the transposition is brought into 0...11 while lastNote moves an
    // octave the other way each time. With pitch class 0 and transposition 2: written is −2,
    // lastNote becomes 48 and written 10, and pressKey plays 48 + 10 = 58.
    int written = pitchClass - settings.transposition.value().transposition;
    while (written < 0) {
        lastNote -= 12;
        written += 12;
    }
    while (written >= 12) {
        lastNote += 12;
        written -= 12;
    }
    for (HexNoteButton* key : std::as_const(notes)) {
        if (key->noteNumber() == written) {
            pressKey(key);
            break;
        }
    }

    // The saved value goes back into both the live setting and defaults.
    settings.bOctaveRounding = savedRounding;
    settings.defaults.set(SettingsKey::bOctaveRounding, settings.bOctaveRounding);
}

// lastNote moves with the display so the next press lands an octave higher. The display stops at
// 7, and pressKey's fold keeps any note at or below 107.
void ToneGenerator::plusOctaveAction()
{
    currentOctave.setValue(currentOctave.value() + 1);
    lastNote += 12;
    if (currentOctave.value() > 7)
        currentOctave.setValue(7);
}

// The display stops at 0; pressKey's raise of lastNote to at least 12 and its refusal at 17 bound
// the low side.
void ToneGenerator::minusOctaveAction()
{
    currentOctave.setValue(currentOctave.value() - 1);
    lastNote -= 12;
    if (currentOctave.value() < 0)
        currentOctave.setValue(0);
}

// Turning sustain off silences every held note through clearAllNotes.
void ToneGenerator::sustainAction()
{
    isSustaining = !isSustaining;
    sustainButton->isSelected = isSustaining;
    sustainButton->updateFill();
    if (!isSustaining) {
        clearAllNotes();
        logToneGeneratorButton("Stop Sustain Hex Generator");
    } else {
        logToneGeneratorButton("Start Sustain Hex Generator");
    }
}

// A double tap does nothing while the temperament has no key to set.
void ToneGenerator::doubleTapKey(HexNoteButton* key)
{
    if (TemperamentKeyChange::isKeyless())
        return;
    TemperamentKeyChange::apply(Scale::pitchClass(key->noteNumber()));
}

// Returns the first key, in list order, whose shape contains the touch, or nullptr. pointInside
// works in the key's own coordinates, so the global position is mapped first.
HexLabelButton* ToneGenerator::functionKeyAt(const QEventPoint& touch, const QList<HexLabelButton*>& keys) const
{
    for (HexLabelButton* key : keys) {
        if (key->pointInside(key->mapFromGlobal(touch.globalPosition())))
            return key;
    }
    return nullptr;
}

// Each note key under a touch is recorded, shown down and pressed; a key without a delegate only
// shows down. Touches on plus, minus or sustain select that key and remember it by touch id, so
// the end can tell a tap. The octave-number key takes no touches.
bool ToneGenerator::keysTouchesBegan(const QList<QEventPoint>& touches, const QList<QEventPoint>&)
{
    bool handled = false;
    for (const QEventPoint& touch : touches) {
        for (HexNoteButton* key : std::as_const(notes)) {
            if (!key->pointInside(key->mapFromGlobal(touch.globalPosition())))
                continue;
            handled = true;
            key->touches.insert(BaseButton::touchKey(touch), touch);
            key->isDown = true;
            key->updateFill();
            if (key->delegate())
                pressKey(key);
        }
    }
    for (const QEventPoint& touch : touches) {
        if (HexLabelButton* key = functionKeyAt(touch, { octavePlusButton, octaveMinurButton, sustainButton })) {
            key->isSelected = true;
            key->updateFill();
            tapStarts_.insert(BaseButton::touchKey(touch), key);
        }
    }
    return handled;
}

// trackTouch is written before handled, so the short-circuit never skips a key. Plus and minus
// unselect once no moving touch is over them; sustain keeps its selected look while sustaining.
bool ToneGenerator::keysTouchesMoved(const QList<QEventPoint>& touches, const QList<QEventPoint>&)
{
    bool handled = false;
    for (const QEventPoint& touch : touches) {
        for (HexNoteButton* key : std::as_const(notes))
            handled = key->trackTouch(touch) || handled;
    }
    const auto touchedBy = [&touches](HexLabelButton* key) {
        for (const QEventPoint& touch : touches) {
            if (key->pointInside(key->mapFromGlobal(touch.globalPosition())))
                return true;
        }
        return false;
    };
    for (HexLabelButton* key : { octavePlusButton, octaveMinurButton }) {
        if (!touchedBy(key)) {
            key->isSelected = false;
            key->updateFill();
        }
    }
    if (!touchedBy(sustainButton) && !isSustaining) {
        sustainButton->isSelected = false;
        sustainButton->updateFill();
    }
    return handled;
}

// Only note keys that recorded this touch id when it began react to its end.
bool ToneGenerator::keysTouchesEnded(const QList<QEventPoint>& touches, const QList<QEventPoint>&)
{
    bool handled = false;
    for (const QEventPoint& touch : touches) {
        const QString touchKey = BaseButton::touchKey(touch);
        for (HexNoteButton* key : std::as_const(notes)) {
            if (!key->touches.contains(touchKey))
                continue;
            handled = true;
            key->isDown = false;
            key->updateFill();
            key->touches.remove(touchKey);
            if (key->delegate())
                release(key);

            // The first end stores its time. A second end within doubleTapInterval is a double tap
            // and clears the time, so a third quick end starts a new pair. A slower end restarts
            // the timing.
            const Scheduler::Duration now = scheduler_->now();
            if (!key->lastTapEndedTime) {
                key->lastTapEndedTime = now;
            } else if (now - *key->lastTapEndedTime < doubleTapInterval) {
                if (key->delegate())
                    doubleTapKey(key);
                key->lastTapEndedTime.reset();
            } else {
                key->lastTapEndedTime = now;
            }
        }
    }
    for (const QEventPoint& touch : touches) {
        // take removes the entry, so a later touch with the same id does not inherit an old start;
        // the QPointer is null if that key has been destroyed.
        const QPointer<HexLabelButton> started = tapStarts_.take(BaseButton::touchKey(touch));
        for (HexLabelButton* key : { octavePlusButton, octaveMinurButton }) {
            if (key->isSelected && key->pointInside(key->mapFromGlobal(touch.globalPosition()))) {
                key->isSelected = false;
                key->updateFill();
                break;
            }
        }
        // A tap: the touch began and ended on the same function key.
        if (started && functionKeyAt(touch, { started.data() }) == started) {
            if (started == octavePlusButton)
                plusOctaveAction();
            else if (started == octaveMinurButton)
                minusOctaveAction();
            else if (started == sustainButton)
                sustainAction();
        }
    }
    return handled;
}

void ToneGenerator::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The keys are laid out again on every resize, from the stored design geometry.
    layOutKeys();
}

void ToneGenerator::layOutKeys()
{
    // The key container always fills the panel; the keys inside it are placed by scaling their
    // designer rectangles.
    view->setGeometry(rect());
    // With an empty design size the scale below would divide by zero, so the keys stay where they
    // are.
    if (designSize_.isEmpty())
        return;
    // The honeycomb keeps its proportions, as large as fits between side margins (the outer
    // keys never touch the window's edge), centred.
    const qreal room = std::max(1.0, width() - 2 * sideMargin);
    const qreal scale = std::min(room / designSize_.width(), qreal(height()) / designSize_.height());
    const QPointF origin((width() - designSize_.width() * scale) / 2, (height() - designSize_.height() * scale) / 2);
    for (auto it = designGeometry_.cbegin(); it != designGeometry_.cend(); ++it) {
        const QRect design = it.value();
        it.key()->setGeometry(QRectF(origin.x() + design.x() * scale, origin.y() + design.y() * scale,
            design.width() * scale, design.height() * scale)
                                  .toRect());
    }
}
