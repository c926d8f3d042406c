#pragma once

#include "platform/AudioDevice.h"

#include <atomic>

typedef void PaStream;
struct PaStreamCallbackTimeInfo;

// The audio controller over PortAudio: a float stream with one input and one
// output channel on the chosen devices (the defaults unless the musician chose others). 44100 Hz is asked for; when the
// device does not take it, its own rate is used. Without a microphone the stream runs output only; without an output
// device start() fails with a clear reason.
class PortAudioDevice : public AudioDevice {
    Q_OBJECT
public:
    PortAudioDevice(
        const AudioStreamDescription& description, const AudioDeviceOptions& options, QObject* parent = nullptr);
    ~PortAudioDevice() override;

    void setPreferredBufferDuration(double seconds) override;
    double sampleRate() const override { return streamRate_.load(std::memory_order_relaxed); }
    int maximumFramesPerCallback() const override;
    double outputLatency() const override { return outputLatency_; }
    double inputLatency() const override { return inputLatency_; }
    double inputSampleRate() const override;
    AudioPortDescription currentInputPort() const override;
    AudioPortDescription currentOutputPort() const override;
    QStringList inputDeviceNames() const override;
    QStringList outputDeviceNames() const override;
    bool rescanDevices(QString* error) override;

    bool start(QString* error) override;
    void stop() override;
    bool isRunning() const override { return stream_ != nullptr; }
    bool isInputEnabled() const override { return inputEnabled_.load(std::memory_order_relaxed); }
    bool setInputEnabled(bool enabled, QString* error) override;

    // Starts PortAudio once per process, with ALSA's own console noise silenced.
    // Returns false (and a reason) when PortAudio cannot start.
    static bool initializeLibrary(QString* error);
    // Stops PortAudio and starts it again, so that it sees the devices present now.
    // Every stream must be closed first.
    static bool restartLibrary(QString* error);

private:
    static int renderCallback(const void* input, void* output, unsigned long frames,
        const PaStreamCallbackTimeInfo* timeInfo, unsigned long statusFlags, void* user);
    static void streamFinishedCallback(void* user);
    void streamEndedOnItsOwn();
    int framesPerBufferFor(double rate) const;
    // The device to open for a direction: the musician's choice while it is offered,
    // else PortAudio's default (paNoDevice when there is none).
    static int chosenDevice(bool input);

    PaStream* stream_ = nullptr;
    std::atomic<bool> stopping_ { false }; // stop() is ending the stream
    double preferredBufferDuration_ = 0.08;
    int framesPerBuffer_ = 0;
    std::atomic<double> streamRate_;
    std::atomic<bool> inputEnabled_;
    bool streamHasInput_ = false;
    double outputLatency_ = 0.0;
    double inputLatency_ = 0.0;
};
