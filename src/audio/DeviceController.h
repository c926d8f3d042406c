#pragma once

#include "audio/PatchHost.h"
#include "platform/AudioDevice.h"

#include <QMetaObject>
#include <QObject>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// The audio controller's life around a patch host: builds the device, starts and
// stops it with the patch's processing and the tempo session, reopens the patch's
// audio when a callback brings another format, and switches the microphone.
//
// A device whose stream ends on its own (unplugged, its sound server gone) is lost:
// the patch stops, deviceLost is emitted, and the stream is opened again every
// reopenIntervalMs, and whenever an earlier stream's close ends, until the device is back
// (deviceReturned), unless the device layer says it can never reconnect in this run. A start
// that finds no output at all is told, and tried again every reopenIntervalMs (and at every
// route change) until an output is there; its alert is taken back once the sound plays. A
// musician's request that reopens the stream
// (Output Only on or off, a device chosen, a start) while an earlier close still runs is
// kept and made once the device says it may start (readyToStart): quietly when that comes
// within quietReopenMs, else told as a loss and its return. No call here waits on a close
// for more than the device's own short limit.
//
// One thread (the audio-control thread in the application; a test's own thread in the tests),
// except formatChanged, which the host calls on the render thread.
class DeviceController : public QObject, private PatchHost::FormatChangeHandler {
    Q_OBJECT
public:
    using DeviceFactory
        = std::function<std::unique_ptr<AudioDevice>(const AudioStreamDescription&, const AudioDeviceOptions&)>;

    static constexpr double preferredBufferDuration = 0.08;
    // How often a lost device, or a start that found no output, is tried again.
    static constexpr int reopenIntervalMs = 2000;
    // How long a stream closed for a musician's request (a device chosen, the microphone
    // switched) may wait quietly for an earlier close to end.
    static constexpr int quietReopenMs = 500;
    // How long after a start a stored microphone that is not in use is looked at again before
    // it is told, and how often, while the route is still settling.
    static constexpr int microphoneSettleMs = 1000;
    static constexpr int maximumMicrophoneSettles = 10;

    explicit DeviceController(PatchHost& host, QObject* parent = nullptr);
    ~DeviceController() override;

    // Used by setupAudio; an empty one is the desktop's device (makeDesktopAudioDevice).
    void setDeviceFactory(DeviceFactory factory);
    // How often a lost device, or a start that found no output, is tried again
    // (reopenIntervalMs unless set).
    void setReopenInterval(int milliseconds)
    {
        reopenTimer_->setInterval(milliseconds);
        startRetryTimer_->setInterval(milliseconds);
    }

    // Builds the device (input on or off) and starts audio.
    void setupAudio(bool enableInput);
    // (Re)opens the patch's audio at this format and sizes every buffer. Leaves the
    // patch's processing and the tempo session off.
    void configureSampleRate(int sampleRate, int inChannels, int outChannels);
    void startAudio();
    void stopAudio();
    bool isAudioRunning() const { return audioRunning_; }
    // Whether the chosen microphone is still to be checked once the route settles.
    bool microphoneCheckPending() const;
    // The device's stream ended on its own and has not come back yet.
    bool isDeviceLost() const { return deviceLost_; }
    // Why, in the musician's words, as the device or the failed reopen said it (empty when it
    // did not say).
    const QString& lossReason() const { return lossReason_; }
    // Why the output is off though audio was asked for (a start that found no device, or a
    // stream that could not open again), as the device said it; empty once audio runs.
    const QString& outputFailure() const { return outputFailure_; }

    // Turns the microphone on. When it cannot be opened, output goes on alone, input
    // stays off and the user is told once, through the alert presenter. When the stream
    // cannot start again at all, that is told as the output's failure, not the microphone's.
    // While an earlier close runs the microphone stays asked for and opens once it has ended.
    void enableInput();
    // The same, for a caller that tells the user itself: false and the reason when the
    // microphone could not be opened (output goes on alone, input stays off, no alert); true
    // when it opened or waits for a close, and when the output itself failed (told here).
    bool enableInput(QString* failure);
    // Turns the microphone off; a device closes it (the stream reopens on the output alone).
    void disableInput();
    // Why the microphone is off though the musician has it on: it could not be opened, and
    // the output runs alone (empty while it runs, or is off by the musician's choice).
    const QString& microphoneDropReason() const { return microphoneDropReason_; }

    // A device chosen for one direction that would not open with the other direction's
    // device (a microphone and an output that cannot run together). The stream went on with the
    // devices it had; the choice is kept here, so that choosing another device for the
    // other side tries the two together at once.
    struct UnpairedChoice {
        bool input = false;
        QString device; // the chosen one
        QString otherDevice; // the other side's device it was tried with
        QString reason;
    };

    // The musician's choice of device for a direction, by name (empty for the default):
    // remembered by the device layer and applied by reopening a running stream. A choice
    // waiting on this side's device (an unpaired choice of the other side) is tried with
    // it first. When the chosen device does not open, the previous choice comes back, the
    // choice stays as the unpaired one and the failure is reported; false then, with the
    // reason when asked for. While the microphone is left out (microphoneDropReason), the
    // microphone chosen is tried with the output as it runs, and stays the choice either way.
    bool selectInputDevice(const QString& name, QString* failure = nullptr);
    bool selectOutputDevice(const QString& name, QString* failure = nullptr);
    // The choice that could not pair, until a choice for either side opens.
    const std::optional<UnpairedChoice>& unpairedChoice() const { return unpaired_; }
    // Has the device layer look for devices again (a running stream goes on). A microphone
    // left out is tried again then: the one chosen may have come meanwhile.
    void rescanDevices();

    // From then on no format change is acted on; audio stops.
    void applicationWillTerminate();

    AudioDevice* device() const { return device_.get(); }

signals:
    // The device's route changed: another device, rate or port, the microphone turned
    // on or off, or the stream opened again.
    void routeChanged();
    // The running stream ended on its own. `willRetry` is false when the device layer
    // cannot reconnect to it in this run (the application must start again).
    void deviceLost(bool willRetry);
    // A lost device runs again.
    void deviceReturned();
    // microphoneDropReason changed.
    void microphoneStateChanged();

private:
    struct ReconfigurationRequest {
        int inChannels;
        int outChannels;
        DeviceController* controller;
    };

    void formatChanged(int inChannels, int outChannels) override;
    static void reconfigureOnControlThread(const void* record, std::size_t size);
    void audioRouteChanged();
    // Restarts a stream that plays elsewhere than the output choice goes now
    // (AudioDevice::routeOutdated).
    void followOutputChoice();
    void startObserving();
    void stopObserving();
    void reportNonFatal(const QString& text);
    void inputFailedToOpen(const QString& reason);
    // A stream left closed while audio runs (a reopen that failed) opens again on the output
    // alone; when even that fails, audio stops.
    void bringOutputBack();
    bool selectDevice(bool input, const QString& name, QString* failure);
    bool reopen(QString* error);
    // With the stream stopped and the microphone on: whether the chosen output opens without it.
    bool outputOpensAlone();
    void alertInputUnavailable(const QString& reason);
    void alertOutputUnavailable(const QString& reason);
    // What a switch of the microphone on came to.
    enum class InputSwitch { opened, waiting, microphoneFailed, outputFailed };
    InputSwitch switchInputOn(QString* failure);
    // The stream should run but a start was refused only for the moment (an earlier close
    // still runs): it is opened as asked once it may (waitForReopen). False otherwise.
    bool waitIfRefusedForNow();
    // A stored microphone that is not there: the device runs the default, and that is told
    // once per missing microphone, once the route has settled (tellMissingMicrophone).
    void checkChosenMicrophone();
    void tellMissingMicrophone();
    // The microphone told missing is in use now: its alert is taken back.
    void takeBackMissingMicrophone();
    void streamEndedOnItsOwn();
    // The stream is closed and cannot open yet (an earlier one still closes): tried again
    // as a lost device is, told as one only if the first try fails.
    // `firstStart`: nothing played since the start was asked for, so the wait is no loss.
    void waitForReopen(bool firstStart = false);
    void tryReopen();
    // Starts the stream unless it runs.
    bool startDevice(QString* error);
    // A start found no output at all: told (once per reason), and tried again until one is
    // there (retryFailedStart); takeBackStartFailure once the sound plays.
    void startFailedOutright(const QString& error, bool firstTry);
    void retryFailedStart();
    void takeBackStartFailure();
    void audioStarted();
    // After a start: a microphone the device had to leave out is told (once per reason).
    void checkInputAfterStart();
    // The microphone runs after all: why it did not, and its alert, are taken back.
    void takeBackMicrophoneUnavailable();
    void setMicrophoneDropReason(const QString& reason);

    PatchHost& host_;
    std::unique_ptr<AudioDevice> device_;
    DeviceFactory deviceFactory_;
    bool audioRunning_ = false;
    bool deviceLost_ = false;
    // The last start failed outright (no device to play on): tried again on every turn of
    // startRetryTimer_ and at every route change.
    bool startFailed_ = false;
    QString startFailureTold_; // the reason of the alert on screen, until the sound plays
    bool lossTold_ = false;
    bool firstStartWaits_ = false; // see waitForReopen // deviceLost was emitted for the loss under way
    QTimer* reopenTimer_;
    QTimer* quietReopenTimer_; // see waitForReopen
    QTimer* microphoneCheckTimer_; // see checkChosenMicrophone
    QTimer* startRetryTimer_; // see startFailedOutright
    int microphoneSettles_ = 0;
    QString missingMicrophoneTold_;
    QString lossReason_;
    QString outputFailure_;
    std::optional<UnpairedChoice> unpaired_;
    QString microphoneDropReason_;

    // Shared with the render thread.
    std::atomic<bool> isReconfiguring_ { false };
    std::atomic<bool> isTerminating_ { false };

    QMetaObject::Connection terminateConnection_;
};
