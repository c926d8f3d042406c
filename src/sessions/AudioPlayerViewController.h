#pragma once

#include "audio/AudioPlayerService.h"
#include "model/DatabaseObservation.h"
#include "model/SessionStore.h"
#include "platform/Disposable.h"
#include "platform/gui/ActionSheet.h"
#include "platform/gui/ViewController.h"

#include <QPointer>
#include <QSize>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class PlayPauseButton;
class QLabel;
class QPushButton;
class QSlider;
class WaveformView;
namespace Ui {
class AudioPlayerViewController;
}

// The mini player: the custom bar of the popup player bar. It plays its session's
// recording through the patch's file player (the file handed to the audio service, then
// pause, resume, stop, speed, play-head and playing through the tuner as messages), and
// follows the patch's progress with a slider, two time labels and the recording's
// waveform. It hears "playbackPercentFromPd" only while it plays.
//
// A click on the bar outside its buttons opens the popup content (showFullPopup); close
// stops playback and asks the host to dismiss the bar (dismissPopup). It also stops when
// the application enters the background, stops by itself at the end of the file, and
// closes itself when its session is deleted or its observation fails.
//
// Main thread only.
class AudioPlayerViewController : public ViewController {
    Q_OBJECT
public:
    enum class PlaybackState { play, pause, stop };
    enum class TunerState { on, off };
    enum class PlaybackSpeed {
        percent0,
        percent25,
        percent50,
        percent75,
        percent100,
        percent125,
        percent150,
        percent175,
        percent200,
        percent300
    };
    static constexpr std::array allSpeeds { PlaybackSpeed::percent0, PlaybackSpeed::percent25, PlaybackSpeed::percent50,
        PlaybackSpeed::percent75, PlaybackSpeed::percent100, PlaybackSpeed::percent125, PlaybackSpeed::percent150,
        PlaybackSpeed::percent175, PlaybackSpeed::percent200, PlaybackSpeed::percent300 };
    // The speed in percent.
    static int rawValue(PlaybackSpeed speed);
    // Exactly the ten raw values give a case.
    static std::optional<PlaybackSpeed> speed(int rawValue);
    // The value sent to the patch.
    static float floatValue(PlaybackSpeed speed);
    static QString buttonTitle(PlaybackSpeed speed);
    static QString sheetTitle(PlaybackSpeed speed);

    static constexpr int preferredHeight = 52;
    static constexpr qreal playPauseScale = 1.1;

    explicit AudioPlayerViewController(SessionRef session, QWidget* parent = nullptr);
    ~AudioPlayerViewController() override;

    // Set by the host after construction.
    std::function<void()> showFullPopup;
    std::function<void()> dismissPopup;

    PlaybackState state() const { return state_; }
    // Every assignment runs the change handler, also when the value does not change.
    void setState(PlaybackState state);
    TunerState tunerState() const { return tunerState_; }
    PlaybackSpeed speed() const { return speed_; }
    const SessionRef& session() const { return session_; }
    WaveformView* waveform() const { return waveform_; }
    // (main screen width, 52) once loaded.
    QSize preferredContentSize() const { return preferredContentSize_; }
    QSize sizeHint() const override;

    // The slider's value in percent, 0 to 100.
    double progressValue() const;

    // Outlets.
    QSlider* progressView() const;
    QLabel* playbackFilenameLabel() const;
    QLabel* playbackEndTimeLabel() const;
    QLabel* playbackStartTimeLabel() const;
    QWidget* waveformView() const;
    PlayPauseButton* playPauseButton() const;
    QPushButton* closeButton() const;
    QPushButton* speedButton() const;
    QPushButton* tunerButton() const;

    // Actions.
    void playPauseAction();
    void closeAction();
    void speedChangeAction();
    void tunerAction();
    void progressChangedAction();
    void tapAction();
    void applicationDidEnterBackground();
    // The patch's progress, as the dispatcher delivers it.
    void receiveFloat(float value, const std::string& source);
    // Whether a click on this view may open the content: never on a button. (A press that
    // grabs the slider's play-head is a scrub and opens nothing either.)
    bool gestureRecognizerShouldReceiveTouch(const QWidget* view) const;

    // The speed sheet while it is up.
    ActionSheet* speedSheet() const { return speedSheet_; }

protected:
    virtual void setupPlayer();
    virtual void observeSession(const SessionRef& session);

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void stateChanged(PlaybackState previous);
    void applySpeed();
    void applyTunerState();
    // The tuner button's look: lit while the tuner hears the file.
    void showTunerState();
    void updateProgress(float percent);
    // The elapsed and remaining times at a position in percent.
    void showTimes(double percent);
    void setProgressValue(double percent);
    void layoutWaveform();
    bool sessionIsValid() const;
    bool fileExists() const;
    void installTapFilter(QWidget* root);

    std::unique_ptr<Ui::AudioPlayerViewController> ui_;
    PlaybackState state_ = PlaybackState::stop;
    TunerState tunerState_ = TunerState::on;
    WaveformView* waveform_;
    SessionRef session_;
    PlaybackSpeed speed_ = PlaybackSpeed::percent100;
    uint64_t playingFile_ = 0; // the file last handed to the patch

    QSize preferredContentSize_;
    AudioPlayerService::ProgressListener progressListener_;
    DatabaseObservation sessionObservation_;
    Disposable backgroundObserver_;
    bool tapRecognizerInstalled_ = false;
    bool settingProgress_ = false; // values the code sets send nothing
    QPointer<QWidget> pressedView_;
    bool handleGrabbed_ = false;
    QPointer<ActionSheet> speedSheet_;
};
