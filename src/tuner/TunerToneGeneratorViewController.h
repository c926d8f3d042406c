#pragma once

#include "audio/TuningManager.h"
#include "platform/DisposeBag.h"
#include "platform/Scheduler.h"
#include "platform/gui/ViewController.h"
#include "tuner/TunerComponentsControlViewDelegate.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class FormCardScreen;
class PlayPauseButton;

class QLabel;
class TunerComponentsControlView;
class TunerComponentsView;
class TunerView;
namespace Ui {
class TunerToneGeneratorViewController;
}

// The screen of the tuner tab: the detected note (name, accidental and octave apart), the
// cents offset and the frequency, the settings strip with the tuning indicator, the
// metronome button and, below, the tone generator (built into toneGeneratorContainer).
// It dims the read-outs while input is off, flashes on the metronome's beats when the
// settings ask for it and mirrors the metronome state the patch reports.
// Content from the interface file TunerToneGeneratorViewController.ui. Main thread only.
class TunerToneGeneratorViewController : public ViewController, public TunerComponentsControlViewDelegate {
    Q_OBJECT
public:
    using FormFactory = std::function<QWidget*()>;

    explicit TunerToneGeneratorViewController(QWidget* parent = nullptr);
    ~TunerToneGeneratorViewController() override;

    // Outlets of the interface file.
    QWidget* pitchView = nullptr;
    QWidget* centsView = nullptr;
    QWidget* hertzView = nullptr;
    TunerView* tunerView = nullptr;
    QWidget* tunerTopView = nullptr;
    QLabel* centsLabel = nullptr;
    QLabel* centsSecondaryLabel = nullptr;
    QLabel* hertzLabel = nullptr;
    QLabel* hertzSecondaryLabel = nullptr;
    QLabel* noteNameLabel = nullptr;
    QLabel* noteAccidentalLabel = nullptr;
    QLabel* noteOctaveLabel = nullptr;
    // Below the read-outs: why the tuner hears nothing when the microphone could not be
    // opened (hidden otherwise).
    QLabel* microphoneStateLabel = nullptr;
    PlayPauseButton* metronomeButton = nullptr;
    // Where the tone generator's switcher and keys go.
    QWidget* toneGeneratorContainer = nullptr;
    TunerComponentsControlView* tunerComponentsControlView = nullptr;
    TunerComponentsView* tunerComponentsView = nullptr;

    int currentNoteNumber = 0;
    DisposeBag disposeBag;

    // The views whose background flashes on a beat, the screen itself first; the tone
    // generator adds its own when it is built into the screen.
    QList<QPointer<QWidget>> beatFlashViews;

    // The read-outs come through a 1/15 s throttle, the flash ends after 0.1 s, on this
    // clock (the main one by default); the tuning indicator and the keyboards' taps take it too.
    void setScheduler(Scheduler& scheduler);

    // The tuner and tone-generator settings forms. Without a form the buttons that open
    // it are disabled. A form that is a screen opens at the root of a navigation screen in
    // the card, so its option lists push inside the card; the close button is its
    // navigation item's left button. Any other widget opens in a FormCardScreen.
    static void setTunerSettingsForm(FormFactory factory);
    static void setToneGeneratorSettingsForm(FormFactory factory);
    void showTunerSettings();
    void showToneGeneratorSettings();
    void closeTunerSettingsViewController();
    void closeToneGeneratorSettingsViewController();
    // The settings presented now (the navigation screen or the FormCardScreen in the
    // card), if any; not one on its way out.
    ViewController* presentedSettings() const;
    // The card the forms are presented in: the screen's width less 16, at most 400, by
    // 0.7 of its height, corners of 12.
    static PresentationStyle settingsPresentationStyle(QSize screenSize);

    void playPauseButton(PlayPauseButton* button);
    // A reference note for the voice shortcuts: pitch class 0...11 (C = 0), on the keyboard
    // shown, unfolding the keyboard area first when it is folded.
    void playNote(int pitchClass);
    // The keyboard area is shown only while the strip is expanded.
    void tunerComponentsControlViewDidChange(TunerComponentsControlViewState state) override;
    void flashBeat(int beat);
    void updateNoteLabels();

    // The note name split at its sharp or flat sign: {name without the sign, sign}.
    static std::pair<QString, QString> splitAccidental(const QString& name);
    // The cents read-out for a value: one decimal, a plus sign above zero, "0.0" at zero.
    static QString centsText(float cents);

protected:
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

private:
    void setupBindings();
    void followMetronome();
    void showReading(const TuningManager::Reading& reading);
    void updateCents(float cents);
    void setDimmed(bool audioIn);
    // Dims the read-outs and tells why while the tuner cannot hear.
    void showInputState();
    void updateFormButtons();
    void presentSettings(const FormFactory& factory, const QString& showEvent, const QString& closeEvent);
    void closeSettings(const QString& closeEvent);

    Ui::TunerToneGeneratorViewController* ui_;
    Scheduler* scheduler_;
    Disposable flashEnd_;
    std::optional<TuningManager::Reading> shownReading_; // the reading the read-outs show
};
