#pragma once

#include "model/TempoMarkings.h"
#include "platform/Disposable.h"
#include "platform/DisposeBag.h"
#include "platform/Scheduler.h"
#include "platform/gui/ViewController.h"
#include "ui/MiniControlPlusMinusViewDelegate.h"

#include <QPointer>
#include <functional>
#include <string>

class FittingLabel;
class LongPressRecognizer;
class MiniControlPlusMinusView;
class PlayPauseButton;
class QLabel;
class QPushButton;
class QToolButton;
class SubdivisionView;
class TemposCollectionView;
namespace Ui {
class MetronomeViewController;
}

// The screen of the metronome tab. It edits the metronome's settings (tempo, beats per bar,
// subdivisions and their slots, the downbeat accent, the beat flash), sends each change to
// the patch, starts and stops the metronome through MetronomeManager, and shows what the
// patch reports back: the beat just sounded (flashing part of the screen when the flash is
// on), the tempo it plays and whether it runs. The tempo marking, the tempo stepper and
// the strip follow the patch's tempo report, which comes after every tempo sent.
//
// Every setting it writes goes: set the member, store it, send it, log it.
// Content from the interface file MetronomeViewController.ui. Main thread only.
class MetronomeViewController : public ViewController, public MiniControlPlusMinusViewDelegate {
    Q_OBJECT
public:
    using FormFactory = std::function<QWidget*()>;

    explicit MetronomeViewController(QWidget* parent = nullptr);
    ~MetronomeViewController() override;

    // Outlets of the interface file.
    FittingLabel* beatValueLabel = nullptr;
    QWidget* topControlsView = nullptr;
    QLabel* tempoMarkingLabel = nullptr;
    QLabel* tempoMarkingDescriptionLabel = nullptr;
    QWidget* tempoMarkingView = nullptr;
    MiniControlPlusMinusView* tempoControlView = nullptr;
    MiniControlPlusMinusView* beatsPerMeasureControlView = nullptr;
    MiniControlPlusMinusView* subdivisionPerMeasureControlView = nullptr;
    SubdivisionView* subdivisionView = nullptr;
    PlayPauseButton* metronomeButton = nullptr;
    TemposCollectionView* temposCollectionView = nullptr;
    QWidget* centerView = nullptr;
    QToolButton* previousTempoButton = nullptr;
    QToolButton* nextTempoButton = nullptr;
    QToolButton* settingsButton = nullptr;
    QToolButton* accentButton = nullptr;
    QPushButton* tempoTapButton = nullptr;
    QToolButton* flashButton = nullptr;

    // The marking of the tempo shown; it hears every tempo sent to the patch itself.
    TempoMarkings tempoMarkingsManager;
    DisposeBag disposeBag;

    // The flash ends, the long press and the steppers' repeats are timed on this clock, the
    // main one by default. Set it before the screen loads.
    void setScheduler(Scheduler& scheduler);

    // The metronome settings form; without one the settings button is disabled.
    static void setSettingsForm(FormFactory factory);

    // Set-up pieces, run once by viewDidLoad in this order: theme, tempo, controls, flash.
    void setupControls();
    void applyTheme();
    void bindFlashSetting();
    // Adopts a tempo: marking, stepper and strip show it, then it is stored (not sent).
    void updateTempo(int tempo);
    // Warns that the network tempo session cannot follow a tempo under 20, when the stored
    // tempo is 20 or more and the session is enabled and has peers. Changes nothing.
    void checkLinkTempo(int tempo);

    // Actions.
    void playPauseButton(PlayPauseButton* sender);
    void tempoTapAction(QPushButton* sender);
    void nextTempoMarkingAction(QToolButton* sender);
    void previousTempoMarkingAction(QToolButton* sender);
    void accentButtonAction(QToolButton* sender);
    void flashButtonAction(QToolButton* sender);
    void settingsAction(QToolButton* sender);
    void subdivisionChangedAction(MiniControlPlusMinusView* sender);
    // The long press on the tap button: the card to type a tempo in.
    void enterTempoActionWithSender(LongPressRecognizer* sender);
    void closeViewControllerWithSender(QObject* sender);
    void miniControlValueChanged(MiniControlPlusMinusView* control, int value) override;

    // The patch's reports ("downbeatFromPd", "tempoFromPd", "metronomeStateFromPd"), as
    // the dispatcher delivers them: each is handled on a later turn of the main loop, after
    // the work already waiting, in the order received, and only while the screen exists.
    void receiveFloat(float value, const std::string& source);
    // This screen's share of the beat flash.
    void flashBeat(int beat);

    // The card of the typed tempo, the width of the screen less 16 (at most 400) by 260.
    QSize tempoCardSize() const;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

private:
    void showTempoMarking();

    Ui::MetronomeViewController* ui_;
    Scheduler* scheduler_;
    Disposable flashEnd_;
    LongPressRecognizer* longPress_ = nullptr;
};
