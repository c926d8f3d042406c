#pragma once

#include "platform/AudioDevice.h"

#include <QElapsedTimer>
#include <QTimer>
#include <atomic>
#include <functional>
#include <optional>

typedef void PaStream;
typedef int PaError;
struct PaStreamCallbackTimeInfo;
struct PaStreamParameters;

// The audio controller over PortAudio: a float stream with one input and one output
// channel on the chosen devices (the defaults unless the musician chose others). 44100 Hz
// is asked for; when the device does not take it, its own rate is used. Without an output
// device start() fails with a clear reason. A microphone that is not there, or that will
// not open beside the output, leaves the output running alone, and inputDropReason() says
// why. The microphone is always looked for on the output's host API (PortAudio opens no
// stream across two): a chosen one that is not there gives way to that host API's default,
// and the microphones offered are that host API's. Turning input off closes the capture:
// the stream reopens on the output alone, at the same latency. A stream asks PortAudio for
// no buffer size and a device buffer of the preferred duration, with or without the
// microphone: PortAudio then never adapts the device's periods to a buffer of ours, which
// crashes on ALSA when the input falls behind (see openStream). On a JACK server, whose
// cycles wait for no client, it asks for 256 frames, so a cycle's work stays within its
// period. The device's periods, of whatever size, reach the receiver and the renderer in
// slices of at most maximumFramesPerCallback() frames (runCycle).
//
// A stream can end on its own: PortAudio reports it finished (ALSA: the device went
// away), it stops being active (JACK: the server went away), or its callbacks stop
// coming (a stalled device, a sound server that was killed, or a JACK server starved or
// suspended). A watchdog on the device's own thread notices each within a few seconds, lets the
// stream go and emits interrupted(). Streams are closed on a thread of their own and
// waited for at most closeWaitMs, so the device's thread never waits on one for long. PortAudio is
// never entered by two threads at once (its JACK layer crashes then): a close left running
// holds every other open, close and restart back, and a start waits for it at most
// closeWaitMs before it fails ("still closing"; closeEnded() tells when to try again). A
// close of an ALSA stream that has run for hungCloseMs is let go for good (a sound server
// that was killed leaves it waiting forever in the ALSA plugin): the stream and its
// callback target are never freed, and new streams open beside it, though PortAudio cannot
// be restarted until it returns. PortAudio is only restarted once every close has ended,
// and a stream is never closed on the caller's thread. A stream whose JACK server is gone
// is never closed: PortAudio's JACK layer waits minutes for it, or stops the process. That
// layer can neither reconnect to a JACK server that went away nor be restarted afterwards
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
    // The longest wait of the caller's thread for a stream to close, or for a close to end.
    static constexpr int closeWaitMs = 100;
    // A close of an ALSA stream that runs this long is let go for good (see above).
    // Shorter than a lost device's reopen interval, so that its first reopen finds the close
    // of the stream it lost let go, if that hangs.
    static constexpr int hungCloseMs = 1500;

    bool start(QString* error) override;
    void stop() override;
    bool isRunning() const override { return stream_ != nullptr; }
    bool startRefusedForNow() const override { return startRefusedForNow_; }
    bool canReconnect() const override;
    bool isInputEnabled() const override { return inputEnabled_.load(std::memory_order_relaxed); }
    bool setInputEnabled(bool enabled, QString* error) override;
    QString inputDropReason() const override { return inputDropReason_; }

    // Sets the environment PortAudio is to find; from main(), before any other thread runs.
    static void prepareEnvironment();
    // Starts PortAudio once per process, with ALSA's own console noise silenced.
    // Returns false (and a reason) when PortAudio cannot start.
    static bool initializeLibrary(QString* error);
    // Stops PortAudio and starts it again, so that it sees the devices present now.
    // Every stream must be stopped first; a close still running is waited for at most
    // closeWaitMs (else false, "still closing", and closeEnded() follows once it ends).
    static bool restartLibrary(QString* error);
    // Why a restart cannot go now, if it cannot: a JACK server went away or a close never
    // returned (not in this run, then), or a close still runs.
    static std::optional<QString> restartRefusal();

    // Test seams: runs on each closing thread as its close begins, inside the stream-calls
    // gate (to make a close hang), and the closing threads that have not ended yet.
    static void setBeforeCloseForTesting(std::function<void()> hook);
    static int closingThreadsForTesting();

signals:
    // A stream's close has ended (any device's): a start or restart refused as "still
    // closing" can go now.
    void closeEnded();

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
    // On its closing thread: closes a stream let go, and frees its target once PortAudio
    // has closed it.
    static void closeLetGoStream(PaStream* stream, CallbackTarget* target, bool onJack);
    // The whole 64-frame blocks nearest the preferred buffer duration, as a power of two of
    // them: the slices of the render cycles.
    int framesPerBufferFor(double rate) const;
    static constexpr int maximumBlocksPerBuffer = 256;
    // Opens a stream in the form that PortAudio never adapts (see the definition).
    PaError openStream(PaStream** stream, const PaStreamParameters* inputs, const PaStreamParameters* outputs,
        double rate, bool onJack, CallbackTarget* target) const;
    // The device to open for a direction: the musician's choice while it is offered (a
    // microphone on the output's host API), else the default (for a microphone, that of the
    // output's host API); paNoDevice when there is none.
    static int chosenDevice(bool input);
    static AudioPortDescription describedDevice(int device);

    PaStream* stream_ = nullptr;
    CallbackTarget* target_ = nullptr;
    bool streamOnJack_ = false;
    QTimer* watchdog_;
    quint64 lastCycles_ = 0;
    QElapsedTimer sinceLastCycle_;
    std::atomic<bool> stopping_ { false }; // stop() is ending the stream
    bool startRefusedForNow_ = false; // the last start waited for a close or the sound server
    double preferredBufferDuration_ = 0.08;
    int sliceFrames_ = 4096;
    std::atomic<double> streamRate_;
    std::atomic<bool> inputEnabled_;
    bool streamHasInput_ = false;
    int openedInput_ = -1; // the running stream's microphone (paNoDevice)
    QString inputDropReason_;
    double outputLatency_ = 0.0;
    double inputLatency_ = 0.0;
};
