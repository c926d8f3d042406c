#pragma once

#include "audio/PatchHost.h"
#include "platform/AudioDevice.h"

#include <QMetaObject>
#include <QObject>
#include <atomic>
#include <functional>
#include <memory>

// The audio controller's life around a patch host: builds the device, starts and
// stops it with the patch's processing and the tempo session, reopens the patch's
// audio when a callback brings another format, and switches the microphone.
//
// Main thread, except formatChanged, which the host calls on the render thread.
class DeviceController : public QObject, private PatchHost::FormatChangeHandler {
    Q_OBJECT
public:
    using DeviceFactory
        = std::function<std::unique_ptr<AudioDevice>(const AudioStreamDescription&, const AudioDeviceOptions&)>;

    static constexpr double preferredBufferDuration = 0.08;

    explicit DeviceController(PatchHost& host, QObject* parent = nullptr);
    ~DeviceController() override;

    // Used by setupAudio (default: PortAudio).
    void setDeviceFactory(DeviceFactory factory);

    // Builds the device (input on or off) and starts audio.
    void setupAudio(bool enableInput);
    // (Re)opens the patch's audio at this format and sizes every buffer. Leaves the
    // patch's processing and the tempo session off.
    void configureSampleRate(int sampleRate, int inChannels, int outChannels);
    void startAudio();
    void stopAudio();
    bool isAudioRunning() const { return audioRunning_; }

    // Turns the microphone on. When it cannot be opened, output goes on alone, input
    // stays off and the user is told once, through the alert presenter.
    void enableInput();
    void disableInput();

    // From then on no format change is acted on; audio stops.
    void applicationWillTerminate();

    AudioDevice* device() const { return device_.get(); }

signals:
    // The running device's route changed (another device, rate or port).
    void routeChanged();

private:
    struct ReconfigurationRequest {
        int inChannels;
        int outChannels;
        DeviceController* controller;
    };

    void formatChanged(int inChannels, int outChannels) override;
    static void reconfigureOnMainThread(const void* record, std::size_t size);
    void audioRouteChanged();
    void startObserving();
    void stopObserving();
    void reportNonFatal(const QString& text);
    void inputFailedToOpen(const QString& reason);
    void alertInputUnavailable(const QString& reason);

    PatchHost& host_;
    std::unique_ptr<AudioDevice> device_;
    DeviceFactory deviceFactory_;
    bool audioRunning_ = false;

    // Shared with the render thread.
    std::atomic<bool> isReconfiguring_ { false };
    std::atomic<bool> isTerminating_ { false };

    QMetaObject::Connection terminateConnection_;
    QMetaObject::Connection routeConnection_;
};
