#pragma once

#include "platform/AudioDevice.h"

#include <QElapsedTimer>
#include <QTimer>
#include <atomic>

typedef void PaStream;
typedef int PaError;
struct PaStreamCallbackTimeInfo;
struct PaStreamParameters;

// The audio controller over PortAudio: a float stream with one input and one
// output channel on the chosen devices (the defaults unless the musician chose others). 44100 Hz is asked for; when the
// device does not take it, its own rate is used. Without a microphone the stream runs output only; without an output
// device start() fails with a clear reason. Callbacks bring about the preferred buffer duration (a power of two of
// 64-frame blocks, which devices take as their period), but on a JACK server, whose cycles wait for no client, 256
// frames: a cycle's work stays within its period. A duplex stream is never left to PortAudio's adapting of host
// periods to our buffers, which crashes on ALSA when the input falls behind (see avoidAdaptingDuplex).
//
// A stream can end on its own: PortAudio reports it finished (ALSA: the device went
// away), it stops being active (JACK: the server went away), or its callbacks stop
// coming (a stalled device, or a JACK server starved or suspended). A watchdog on the
// main thread notices each within a fraction of a second, lets the stream go and emits
// interrupted(). Streams are closed on a thread of their own and waited for at most
// closeWaitMs. PortAudio is never entered by two threads at once (its JACK layer crashes
// then): a close left running holds every other open, close and restart back, and a
// start waits for it at most closeWaitMs before it fails ("still closing"; a lost device
// is simply tried again later). A stream whose JACK server is gone is never closed:
// PortAudio's JACK layer waits minutes for it, or stops the process. That layer can
// neither reconnect to a JACK server that went away nor be restarted afterwards
// (PortAudio stops the process when it tries), so after that the device says it cannot
// reconnect; a JACK server that only stalled is reconnected once it runs again.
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

    // A stream whose callbacks stop for this long has ended.
    static constexpr int stallLimitMs = 2000;
    // The watchdog's period.
    static constexpr int watchIntervalMs = 250;
    // The longest wait for a stream to close.
    static constexpr int closeWaitMs = 1000;

    bool start(QString* error) override;
    void stop() override;
    bool isRunning() const override { return stream_ != nullptr; }
    bool canReconnect() const override;
    bool isInputEnabled() const override { return inputEnabled_.load(std::memory_order_relaxed); }
    bool setInputEnabled(bool enabled, QString* error) override;

    // Starts PortAudio once per process, with ALSA's own console noise silenced.
    // Returns false (and a reason) when PortAudio cannot start.
    static bool initializeLibrary(QString* error);
    // Stops PortAudio and starts it again, so that it sees the devices present now.
    // Every stream must be closed first.
    static bool restartLibrary(QString* error);

private:
    struct CallbackTarget;

    static int renderCallback(const void* input, void* output, unsigned long frames,
        const PaStreamCallbackTimeInfo* timeInfo, unsigned long statusFlags, void* user);
    static void streamFinishedCallback(void* user);
    // `stalled`: its callbacks stopped coming, though the stream is still active.
    void streamEndedOnItsOwn(const QString& how, bool stalled = false);
    void watchStream();
    enum class Release {
        closeAndWait, // closed on a thread of its own, waited for at most closeWaitMs
        closeWithoutWaiting, // closed on a thread of its own, not waited for
        abandon, // never closed: its JACK server is gone
    };
    // Lets the stream go: no callback reaches this device any more.
    void releaseStream(Release how);
    // The frames we ask each callback for: the whole 64-frame blocks nearest the preferred
    // buffer duration, as a power of two of them.
    int framesPerBufferFor(double rate) const;
    static constexpr int maximumBlocksPerBuffer = 256;
    // Reopens a duplex stream that PortAudio would adapt (see the definition); updates the
    // stream, the input side (none when it had to go) and the frames per callback.
    PaError avoidAdaptingDuplex(PaStream** stream, const PaStreamParameters** inputs, const PaStreamParameters* outputs,
        double rate, int* frames, void* target);
    // The device to open for a direction: the musician's choice while it is offered,
    // else PortAudio's default (paNoDevice when there is none).
    static int chosenDevice(bool input);
    static AudioPortDescription describedDevice(int device);

    PaStream* stream_ = nullptr;
    CallbackTarget* target_ = nullptr;
    bool streamOnJack_ = false;
    QTimer* watchdog_;
    quint64 lastCycles_ = 0;
    QElapsedTimer sinceLastCycle_;
    std::atomic<bool> stopping_ { false }; // stop() is ending the stream
    double preferredBufferDuration_ = 0.08;
    int framesPerBuffer_ = 0;
    std::atomic<double> streamRate_;
    std::atomic<bool> inputEnabled_;
    bool streamHasInput_ = false;
    double outputLatency_ = 0.0;
    double inputLatency_ = 0.0;
};
