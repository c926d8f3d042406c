#pragma once

#include "platform/AudioDevice.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>

class QTimer;

// The audio controller on the desktop's sound server through its own client library
// (libpulse: PulseAudio, or PipeWire's PulseAudio front end), with a playback stream and a
// record stream of its own, float samples at the asked rate (the server resamples).
//
// The playback stream's requests drive the render: libpulse's event loop thread is the
// render thread. The record stream's fragments (about 10 ms) wait in a MicrophoneBacklog
// that the render reads: when it holds more than microphoneBacklogFrames() beyond what a
// render takes, the oldest frames are skipped, so the patch hears the microphone at most
// that many frames plus one request behind the newest captured frame whatever happened
// before (a stalled server, a busy machine); when it holds less, silence fills in. The
// capture receiver (the recorder) gets every fragment as it comes instead, with silence
// only for holes the server reports and for time it let pass without delivering anything
// (PipeWire's clock stands still through a stall), so that a take keeps its timeline.
//
// Threads: the device belongs to the thread that made it, which runs a Qt event loop;
// every public member is called there and every signal comes there. No call waits on the
// server for longer than startWaitMs, and none waits at all on a server that is not ready
// (one that takes the connection and answers nothing included): start() then fails at once
// and the device keeps connecting in the background, telling readyToStart() once it may go.
//
// A stream given up before the server answered for it (a stalled server) is kept until it
// does, then disconnected; the next stream of that direction waits for it, so the server
// never holds more than one playback and one record stream of ours, and the microphone's
// stream follows the switch once the server answers.
//
// The server's death, a stream it ends and a connection that never becomes ready are
// followed by a fresh connection of the device's own: interrupted() once (when it ran),
// then readyToStart() when the server takes clients again. Streams opened on the server's
// default follow a new default device; a sink that comes back from a suspend silent has
// its streams opened again. Gaps the server reports (underflows, overflows) and stalls of
// its requests are counted (xrunCount()).
class PulseAudioDevice : public AudioDevice {
    Q_OBJECT
public:
    PulseAudioDevice(
        const AudioStreamDescription& description, const AudioDeviceOptions& options, QObject* parent = nullptr);
    ~PulseAudioDevice() override;

    // Whether a sound server runs for this user where libpulse looks for one (its address in
    // PULSE_SERVER, client.conf's default-server, the X11 root window, the user's socket, the
    // system's): what the last connect of a device found, a server that takes the connection
    // and answers nothing included, and one that went away less than serverGoneMs ago; until
    // a device's first connect has answered, serverAddressKnown(). Any thread; never blocks.
    static bool serverExpected();
    // Whether PULSE_SERVER is set or $XDG_RUNTIME_DIR/pulse/native exists. Never connects.
    static bool serverAddressKnown();

    void setPreferredBufferDuration(double seconds) override;
    double sampleRate() const override { return description_.sampleRate; }
    int maximumFramesPerCallback() const override { return sliceFrames_; }
    // What the server granted the running streams (0 before they run).
    double outputLatency() const override;
    double inputLatency() const override;
    // The rate of the microphone's device, as the server runs it.
    double inputSampleRate() const override;
    AudioPortDescription currentInputPort() const override;
    AudioPortDescription currentOutputPort() const override;
    // "default" first, then the server's devices by their description (its monitors are no
    // microphones), as the last news from the server told them.
    QStringList inputDeviceNames() const override;
    QStringList outputDeviceNames() const override;
    // Asks the server for its devices again; the lists follow its answer. Always true.
    bool rescanDevices(QString* error) override;

    bool start(QString* error) override;
    void stop() override;
    bool isRunning() const override { return running_; }
    // The last start found the server not ready yet: readyToStart() follows once it is.
    bool startRefusedForNow() const override { return startRefusedForNow_; }
    bool isInputEnabled() const override { return inputEnabled_.load(std::memory_order_relaxed); }
    // Off closes the record stream alone; on opens it beside the running output.
    bool setInputEnabled(bool enabled, QString* error) override;
    QString inputDropReason() const override { return inputDropReason_; }

signals:
    // serverExpected() changed (a server started or went for good); deviceChanged() follows.
    void serverExpectedChanged();

public:
    // How far behind the newest captured frame the microphone's frames may fall, beyond the
    // frames of one request, before the oldest are skipped.
    int microphoneBacklogFrames() const;
    // How far the first frame of the microphone's last chunk was behind the newest frame the
    // server had delivered when the chunk was handed over (0 while none was). Any thread.
    int microphoneLagFrames() const;
    // Since the device was made: the microphone's frames the patch skipped to stay near the
    // newest, the silent frames it was given for want of captured ones, and the silent frames
    // the take got for time that passed without frames (see MicrophoneBacklog). Any thread.
    uint64_t microphoneSkippedFrames() const;
    uint64_t microphonePaddedFrames() const;
    uint64_t microphoneGapFrames() const;
    // Of those, the frames of holes the server itself reported in the record stream.
    uint64_t microphoneHoleFrames() const;

    // The longest a public call waits for the server to answer a new stream.
    static constexpr int startWaitMs = 500;
    // A connection that is not ready in this time is given up and made again.
    static constexpr int connectTimeoutMs = 3000;
    // The longest pause between tries to reach a server that is away.
    static constexpr int longestRetryMs = 2000;
    // A sink that resumed and asks for nothing in this time has its streams opened again.
    static constexpr int resumeCheckMs = 1500;
    // A server that took connections and went away is expected back (serverExpected) until
    // it has stayed away this long.
    static constexpr int serverGoneMs = 10000;

    struct Connection;

private:
    // Owner thread: reactions to what libpulse's thread posted.
    void connectToServer();
    void contextReady(quint64 generation);
    void contextLost(quint64 generation, bool wasReady, bool reached, const QString& why);
    void serverReached(quint64 generation);
    // What the last connect found; serverExpectedChanged() when the answer changes.
    void setServerFound(bool found);
    void streamLost(quint64 serial, const QString& why);
    void microphoneLost(quint64 serial, const QString& why);
    void checkAfterResume(quint64 generation, quint64 writes, quint64 reads);
    // A stream given up before the server answered for it is gone from the server now.
    void streamLeft(quint64 generation, bool input);
    void retryLater();
    // Opens the streams on the ready context; with the loop's lock held.
    bool openStreams(QString* error);
    // The server's name of the device chosen for a direction; empty for its default.
    QByteArray chosenServerName(bool input) const;
    // The chosen device for a direction, or the default's route.
    AudioPortDescription portFor(bool input) const;

    std::unique_ptr<Connection> connection_;
    QTimer* connectTimer_;
    QTimer* retryTimer_;
    int retryMs_ = 0;
    bool silenceTold_ = false; // a server that answers nothing was told since the last answer
    QElapsedTimer goneSince_; // since when a server that was found has not been reached
    // The microphone's counts when the stream started (for the log at its stop).
    uint64_t skippedAtStart_ = 0;
    uint64_t paddedAtStart_ = 0;
    uint64_t gapsAtStart_ = 0;
    bool running_ = false;
    bool startRefusedForNow_ = false;
    std::atomic<bool> inputEnabled_;
    QString inputDropReason_;
    double preferredBufferDuration_ = 0.08;
    int sliceFrames_ = 4096;
};
