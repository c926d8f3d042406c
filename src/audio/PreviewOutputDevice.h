#pragma once

#include "audio/PreviewMixer.h"
#include "platform/AudioDevice.h"

#include <QMetaObject>
#include <atomic>
#include <memory>

class AudioService;

// The output of a preview of a recording (AudioFilePlayer's device in the application): no
// stream of its own, but a slot of the audio service's preview mixer, so the preview plays
// wherever the tuner's stream plays, at its rate. No device call is made here: a start only
// looks at what the audio-control thread last published (AudioService::snapshot).
//
// A start while the stream does not run is refused with the stream's own reason (no output
// device, say), or for the moment (startRefusedForNow, then readyToStart) while the stream
// opens again or a request of the musician's may bring it. A stream that stops or is lost
// while the preview plays, or comes back at another rate, ends the preview as an
// interruption (interrupted, with interruptionReason).
//
// Thread rules: as AudioDevice, owned by the window's thread (where the service's snapshot
// lives); the output renderer runs on the stream's render thread.
class PreviewOutputDevice : public AudioDevice, private PreviewMixer::Source {
    Q_OBJECT
public:
    PreviewOutputDevice(AudioService& service, const AudioStreamDescription& description, QObject* parent = nullptr);
    ~PreviewOutputDevice() override;

    // A device for AudioFilePlayer::setDefaultDeviceFactory: previews through the application's stream.
    static std::unique_ptr<AudioDevice> make(const AudioStreamDescription& description);

    void setPreferredBufferDuration(double) override { }
    double sampleRate() const override { return rate_.load(std::memory_order_relaxed); }
    int maximumFramesPerCallback() const override { return PreviewMixer::chunkFrames; }
    double outputLatency() const override;
    double inputLatency() const override { return 0.0; }
    double inputSampleRate() const override { return 0.0; }
    AudioPortDescription currentInputPort() const override { return {}; }
    AudioPortDescription currentOutputPort() const override;
    QStringList inputDeviceNames() const override { return {}; }
    QStringList outputDeviceNames() const override;
    bool rescanDevices(QString*) override { return true; }

    bool start(QString* error) override;
    bool startRefusedForNow() const override { return refusedForNow_; }
    void stop() override;
    bool isRunning() const override { return slot_ >= 0; }
    QString interruptionReason() const override { return interruptionReason_; }
    bool isInputEnabled() const override { return false; }
    bool setInputEnabled(bool enabled, QString* error) override;

private:
    void renderPreview(int frames, float* samples, int channels) override;
    void previewRateChanged() override;
    static void rateChangedHandler(const void* record, std::size_t size);
    void streamChanged();
    // The stream is off for now but may come back without the musician (it opens again, or a
    // request still waits): a start waits for it.
    bool streamMayComeBack() const;
    // Why the stream does not play, in the musician's words.
    QString streamFailure() const;
    void interrupt(const QString& reason);
    // Takes the stream's current rate and channel count for what is delivered next.
    void followStreamFormat();

    AudioService& service_;
    PreviewMixer& mixer_;
    int slot_ = -1;
    bool refusedForNow_ = false;
    bool startOwed_ = false;
    QString interruptionReason_;
    std::atomic<double> rate_;
    QMetaObject::Connection snapshotConnection_;
};
