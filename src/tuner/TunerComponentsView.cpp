/*
 * Switches the keyboard area between the piano and the hexagonal tone keys by cross-fading their
 * opacity, and lets only the shown one take mouse input. The constructor reads the stored choice
 * and shows it at once. Every later switch goes through switchTo, which writes the choice back to
 * the settings, fades, restacks the two views and, unless told to keep them, silences the notes
 * held on both keyboards. Touch events on this widget are split by phase and passed to the tone
 * keys while they take input, and every touch event is accepted so the rest of the touch comes
 * back here.
 */
#include "tuner/TunerComponentsView.h"

#include "audio/ToneGeneratorService.h"
#include "model/Settings.h"
#include "tuner/HexNoteButton.h"
#include "tuner/PianoKeyboardView.h"
#include "tuner/PianoView.h"
#include "tuner/ToneGenerator.h"
#include "tuner/TouchPhases.h"
#include "ui/ViewAlpha.h"
#include "ui_TunerComponentsView.h"

#include <QVariantAnimation>

TunerComponentsView::TunerComponentsView(QWidget* parent)
    : QWidget(parent)
    , ui_(new Ui::TunerComponentsView)
{
    // setupUi must run first: the outlet pointers copied below come from the generated form.
    ui_->setupUi(this);
    toneGeneratorView = ui_->toneGeneratorView;
    pianoView = ui_->pianoView;
    // Without this attribute Qt delivers no touch events to the widget, and event() would never
    // route any to the keys.
    setAttribute(Qt::WA_AcceptTouchEvents);

    Settings& settings = Settings::shared();
    component = settings.tunerComponent;
    settings.defaults.set(SettingsKey::tunerComponent, component.rawValue());
    // The first show is not animated, so the opacities are set at once to 1 and 0, and any held
    // notes are cleared.
    if (component == TunerComponent::Piano)
        showPiano(false, false);
    else
        showToneGenerator(false, false);
}

TunerComponentsView::~TunerComponentsView() { delete ui_; }

bool TunerComponentsView::acceptsUserInteraction(const QWidget* view)
{
    // A keyboard takes input exactly when it is not transparent for mouse events, the flag
    // switchTo sets on the hidden one and clears on the shown one.
    return !view->testAttribute(Qt::WA_TransparentForMouseEvents);
}

void TunerComponentsView::showToneGenerator(bool animated, bool keepNotes)
{
    switchTo(TunerComponent::ToneGenerator, animated, keepNotes);
}

void TunerComponentsView::showPiano(bool animated, bool keepNotes)
{
    switchTo(TunerComponent::Piano, animated, keepNotes);
}

void TunerComponentsView::switchTo(TunerComponent shown, bool animated, bool keepNotes)
{
    component = shown;
    Settings& settings = Settings::shared();
    settings.tunerComponent = shown;
    settings.defaults.set(SettingsKey::tunerComponent, shown.rawValue());

    // The cast gives both branches of the conditional one type; outgoing is always the other of
    // the two views.
    QWidget* incoming = shown == TunerComponent::Piano ? static_cast<QWidget*>(pianoView) : toneGeneratorView;
    QWidget* outgoing = shown == TunerComponent::Piano ? static_cast<QWidget*>(toneGeneratorView) : pianoView;
    // A running fade is stopped before a new one starts, so two animations never write the same
    // alphas; the QPointer is null once a finished fade has deleted itself.
    if (crossFade_)
        crossFade_->stop();
    if (animated) {
        auto* fade = new QVariantAnimation(this);
        fade->setDuration(crossFadeMs);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        // The fade starts from the current alphas, so an interrupted switch goes on smoothly:
        // incoming at 0.4 reaches 0.7 at t = 0.5 and 1 at the end, while outgoing at 0.6 falls to
        // 0.3, then 0.
        const qreal incomingFrom = ViewAlpha::get(incoming), outgoingFrom = ViewAlpha::get(outgoing);
        connect(fade, &QVariantAnimation::valueChanged, this,
            [incoming, outgoing, incomingFrom, outgoingFrom](const QVariant& value) {
                const qreal t = value.toReal();
                ViewAlpha::set(incoming, incomingFrom + (1 - incomingFrom) * t);
                ViewAlpha::set(outgoing, outgoingFrom * (1 - t));
            });
        crossFade_ = fade;
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
        ViewAlpha::set(incoming, 1);
        ViewAlpha::set(outgoing, 0);
    }
    // The input flags change at once, not when the fade ends, so during the fade only the incoming
    // keyboard takes touches.
    outgoing->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    incoming->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    // The shown keyboard lies on top, so the hidden one never covers it.
    incoming->raise();

    if (!keepNotes)
        clearNotes();
}

void TunerComponentsView::clearNotes()
{
    // Silences the piano's keys and the shared tone service, refreshes and repaints the piano,
    // then clears the hexagonal keys.
    pianoView->keyboard()->allNotesOff();
    ToneGeneratorService::shared().clearAllNotes();
    pianoView->updateToneGeneratorState();
    pianoView->keyboard()->update();
    toneGeneratorView->clearAllNotes();
}

// On the piano the note is pitchClass + 60 − transposition: pitch class 0 with transposition −2
// gives 62, with 0 it gives 60.
void TunerComponentsView::play(int pitchClass)
{
    // The pitch class is the concert pitch's; the piano's keys are written notes, which
    // sound the transposition higher, as the hexagonal keys' are.
    if (component == TunerComponent::Piano)
        pianoView->playNote(pitchClass + 60 - Settings::shared().transposition.value().transposition);
    else
        toneGeneratorView->playNote(pitchClass);
}

void TunerComponentsView::setScheduler(Scheduler& scheduler)
{
    toneGeneratorView->setScheduler(scheduler);
    pianoView->setScheduler(scheduler);
}

// A selection from the strip never keeps notes: whatever sounds is cleared on every switch.
void TunerComponentsView::tunerComponentsControlViewDidSelect(TunerComponent selected, bool animated)
{
    if (selected == TunerComponent::Piano)
        showPiano(animated, false);
    else
        showToneGenerator(animated, false);
}

bool TunerComponentsView::event(QEvent* event)
{
    // A non-touch event, or any event while the tone keys are hidden, gets the default handling.
    const std::optional<TouchPhases> phases = TouchPhases::from(event);
    if (!phases || !acceptsUserInteraction(toneGeneratorView))
        return QWidget::event(event);
    // Each handler is called before the "|| handled", so every phase present is passed on even
    // when an earlier one already handled its touches.
    bool handled = false;
    if (!phases->began.isEmpty())
        handled = toneGeneratorView->keysTouchesBegan(phases->began, phases->all) || handled;
    if (!phases->moved.isEmpty())
        handled = toneGeneratorView->keysTouchesMoved(phases->moved, phases->all) || handled;
    if (!phases->ended.isEmpty())
        handled = toneGeneratorView->keysTouchesEnded(phases->ended, phases->all) || handled;
    if (phases->cancelled) {
        // A cancelled touch ends on every key that holds it.
        QList<QEventPoint> held;
        // The touch points of all keys are gathered and passed as both the ended and the whole
        // set.
        for (HexNoteButton* key : std::as_const(toneGeneratorView->notes))
            held << key->touches.values();
        handled = toneGeneratorView->keysTouchesEnded(held, held) || handled;
    }
    // Unhandled touches also get the default handling, yet the event still counts as handled.
    if (!handled)
        QWidget::event(event);
    // The rest of the touch (moves, the release) must come back here to reach the keys.
    event->accept();
    return true;
}
