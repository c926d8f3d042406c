#pragma once

#include "platform/AudioDevice.h"

#include <QHash>
#include <atomic>
#include <optional>
#include <utility>

// An audio device without hardware: whoever holds it runs the render cycles with
// the frame counts, host times and formats of its choice. Used by tests and
// benchmarks; behaves like a real device towards its client.
class DrivenAudioDevice : public AudioDevice {
    Q_OBJECT
public:
    DrivenAudioDevice(
        const AudioStreamDescription& description, const AudioDeviceOptions& options, QObject* parent = nullptr);

    void setPreferredBufferDuration(double seconds) override { preferredBufferDuration_ = seconds; }
    double preferredBufferDuration() const { return preferredBufferDuration_; }
    double sampleRate() const override { return hardwareRate_.load(std::memory_order_relaxed); }
    int maximumFramesPerCallback() const override { return maximumFrames_; }
    double outputLatency() const override { return outputLatency_; }
    double inputLatency() const override { return inputLatency_; }
    double inputSampleRate() const override { return inputRate_; }
    AudioPortDescription currentInputPort() const override;
    AudioPortDescription currentOutputPort() const override;
    QStringList inputDeviceNames() const override { return inputDevices_; }
    QStringList outputDeviceNames() const override { return outputDevices_; }
    bool rescanDevices(QString* error) override;

    bool start(QString* error) override;
    void stop() override { running_ = false; }
    bool isRunning() const override { return running_.load(); }
    bool isInputEnabled() const override { return inputEnabled_.load(std::memory_order_relaxed); }
    bool setInputEnabled(bool enabled, QString* error) override;

    // Hardware side, set by the driver.
    void setHardwareSampleRate(double rate) { hardwareRate_.store(rate, std::memory_order_relaxed); }
    void setMaximumFramesPerCallback(int frames) { maximumFrames_ = frames; }
    void setOutputLatency(double seconds) { outputLatency_ = seconds; }
    void setInputRoute(const AudioPortDescription& port, double rate);
    // The next start() or input switch fails with this reason (empty: succeeds).
    void failNextStart(const QString& reason) { startFailure_ = reason; }
    void failInputSwitch(const QString& reason) { inputSwitchFailure_ = reason; }
    // A microphone that refuses to open (empty: it opens). Turning input on while the
    // stream runs then fails as a real device's duplex reopen does: the stream has
    // been closed for the reopen and stays closed. Starting with input on fails too.
    void refuseInputOpen(const QString& reason) { inputOpenFailure_ = reason; }
    // A microphone that will not open beside the output (empty: it opens), as a real
    // device handles it: a start with input on runs the output alone and says why
    // (inputDropReason); turning input on while running fails with the reason, the output going on.
    void dropInputOnStart(const QString& reason) { inputDropFailure_ = reason; }
    // The microphone left out opens after all, as a sound server's stream that was answered
    // for late does: input on, no reason, deviceChanged.
    void openDroppedInput()
    {
        inputDropFailure_.clear();
        inputDropReason_.clear();
        inputEnabled_.store(true, std::memory_order_relaxed);
        emit deviceChanged();
    }
    QString inputDropReason() const override { return inputDropReason_; }
    // A pair of devices that will not run together: starting with input on while these
    // two are the chosen ones fails with this reason, as a device refuses a pair that cannot
    // run together.
    void refusePairing(const QString& input, const QString& output, const QString& reason)
    {
        refusedPairing_ = { input, output, reason };
    }
    // The audio system lost `frames` of the microphone and tells it (a stalled sound
    // server): silence for them goes to the capture receiver, as the sound server's device
    // hands it over. Like a cycle, from the thread that drives the device.
    void loseCapture(uint64_t hostTime, int frames)
    {
        if (captureReceiver_ && isInputEnabled())
            captureReceiver_(hostTime, frames, nullptr, description_.channels);
    }
    int startCount() const { return startCount_; }
    // The devices on offer; the first of each list is the system's default. While the
    // input list is empty the input port is the one of setInputRoute; an empty output
    // list means there is no output device. One output, "Driven Speaker", until set.
    void setDevices(const QStringList& inputs, const QStringList& outputs);
    // Where a device of those lists meets the sound server (by name; none unless set).
    void setServerRoute(
        const QString& device, AudioPortDescription::ServerRoute route, int card = -1, int cardDevice = -1)
    {
        serverRoutes_.insert(device, { device, AudioPortDescription::Type::Other, route, card, cardDevice });
    }
    // What the next rescan finds (until then the lists stay as they are).
    void setDevicesFoundByRescan(const QStringList& inputs, const QStringList& outputs);
    int rescanCount() const { return rescanCount_; }
    // The stream stops on its own, as when the output device goes away, for that reason (empty:
    // the one setGone gave).
    void interruptStream(const QString& reason = {});
    QString interruptionReason() const override { return interruptionReason_; }
    // Starts fail with this reason while that output is the chosen one (empty: it opens),
    // whether the microphone is on or off: an output that cannot open at all.
    void refuseOutput(const QString& output, const QString& reason) { refusedOutput_ = { output, reason }; }
    // The device is gone (a non-empty reason) or back (empty): while it is gone every
    // start() fails with the reason. When `forGood`, it also says it can never be
    // reopened in this run.
    void setGone(const QString& reason, bool forGood = false)
    {
        goneReason_ = reason;
        goneForGood_ = !reason.isEmpty() && forGood;
    }
    bool canReconnect() const override { return !goneForGood_; }

    // One render cycle of any frame count: the input receiver gets `input` (when input is
    // enabled), then the output renderer fills `output`, in slices of at most
    // maximumFramesPerCallback() frames as a real device hands them. Does nothing while stopped.
    void cycle(uint64_t hostTime, int frames, const float* input, int inputChannels, float* output, int outputChannels);

private:
    AudioPortDescription withServerRoute(const QString& device) const;

    double preferredBufferDuration_ = 0.0;
    std::atomic<double> hardwareRate_;
    std::atomic<bool> inputEnabled_;
    int maximumFrames_ = 4096;
    double outputLatency_ = 0.0;
    double inputLatency_ = 0.0;
    double inputRate_;
    AudioPortDescription inputPort_ { QStringLiteral("Driven Microphone"), AudioPortDescription::Type::BuiltIn };
    QString startFailure_;
    QString inputSwitchFailure_;
    QString inputOpenFailure_;
    QString inputDropFailure_;
    QString inputDropReason_;
    QString goneReason_;
    QString interruptionReason_;
    std::pair<QString, QString> refusedOutput_;
    bool goneForGood_ = false;
    struct RefusedPairing {
        QString input;
        QString output;
        QString reason;
    };
    std::optional<RefusedPairing> refusedPairing_;
    // Read by whoever drives the cycles, on its own thread.
    std::atomic<bool> running_ { false };
    int startCount_ = 0;
    QStringList inputDevices_;
    QStringList outputDevices_ { QStringLiteral("Driven Speaker") };
    QHash<QString, AudioPortDescription> serverRoutes_;
    std::optional<std::pair<QStringList, QStringList>> rescanFinds_;
    int rescanCount_ = 0;
};
