#pragma once

#include "model/TunerComponent.h"
#include "tuner/TunerComponentsControlViewSelectionDelegate.h"

#include <QPointer>
#include <QWidget>

class PianoView;
class QVariantAnimation;
class Scheduler;
class ToneGenerator;
namespace Ui {
class TunerComponentsView;
}

// The tuner screen's keyboard area: the hexagonal tone keys or the scrolling piano, one
// at a time with a cross-fade; the choice is kept in the settings. It routes touches to
// the hexagonal keys and plays a reference note for the voice shortcuts. Its content
// comes from the interface file TunerComponentsView.ui. Main thread only.
class TunerComponentsView : public QWidget, public TunerComponentsControlViewSelectionDelegate {
    Q_OBJECT
public:
    explicit TunerComponentsView(QWidget* parent = nullptr);
    ~TunerComponentsView() override;

    // Outlets of the interface file.
    ToneGenerator* toneGeneratorView = nullptr;
    PianoView* pianoView = nullptr;

    TunerComponent component = TunerComponent::ToneGenerator;

    static constexpr int crossFadeMs = 300;

    void showToneGenerator(bool animated, bool keepNotes);
    void showPiano(bool animated, bool keepNotes);
    // Plays and holds a concert pitch class (C = 0) on the keyboard shown.
    void play(int pitchClass);
    // The clock that times the taps on both keyboards: the main scheduler unless a test
    // gives its own.
    void setScheduler(Scheduler& scheduler);

    void tunerComponentsControlViewDidSelect(TunerComponent component, bool animated) override;

    // Whether a keyboard takes touches (the one not shown does not).
    static bool acceptsUserInteraction(const QWidget* view);

protected:
    bool event(QEvent* event) override;

private:
    void switchTo(TunerComponent shown, bool animated, bool keepNotes);
    void clearNotes();

    Ui::TunerComponentsView* ui_;
    QPointer<QVariantAnimation> crossFade_;
};
