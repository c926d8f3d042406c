#pragma once

#include "platform/AudioDevice.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>

class QTimer;

// The audio controller as a client of a JACK server, over libjack itself: one input port
// and one output port, named "Veltoro" on the server, wired to the ports of the JACK client
// the musician chose for each direction. The devices offered are the server's clients that
// have ports of that direction, by client name ("system" for the server's own ports, the
// name of a program's client for its ports); the default is the server's physical ports, and
// "jack" (ALSA's JACK device, which older choices name) means them too. The sample rate is
// the server's. The server is the one the musician's environment named when the process
// started (serverName), opened by name and never started by us.
//
// libjack acts on every client of the process at once: once a server has died, any client
// opened anywhere in the process frees every client still allocated, whose close then
// crashes. So ours are the only JACK clients of the application, and every call of ours that
// may wait on a server (opening, wiring, closing a client) runs on one thread for the whole
// process, in turn, where a client is opened only once no other client of ours is allocated.
// The owner's thread waits for such a call only for a bound (openWaitMs, callWaitMs,
// closeWaitMs) and never on a server that did not answer the call before: one that stalls or
// whose shared store is locked holds nobody but this device.
//
// A server that goes away, or stops calling our client for stallLimitMs (stalled, starved),
// ends the stream: interrupted() once, with interruptionReason(); the device then asks every
// retryIntervalMs whether the server takes clients again, and says readyToStart() when it
// does. A start while the server does not answer is refused for now, and readyToStart()
// follows its answer. While it runs, the device follows the server's clients: its lists, and
// a chosen microphone that comes (back) is wired at once.
//
// Thread rules: the device belongs to the thread that made it, which runs a Qt event loop;
// every member is called there and every signal is emitted there, except what AudioDevice
// allows other threads. The process callback calls runCycle only: it never allocates, locks
// or logs.
class JackAudioDevice : public AudioDevice {
    Q_OBJECT
public:
    JackAudioDevice(
        const AudioStreamDescription& description, const AudioDeviceOptions& options, QObject* parent = nullptr);
    ~JackAudioDevice() override;

    // Our client's name on the server.
    static constexpr const char* clientName = "Veltoro";
    // The longest wait of the owner's thread for a server to take a client, to wire it, to list
    // its ports, or to close it.
    static constexpr int openWaitMs = 1500;
    static constexpr int callWaitMs = 1000;
    static constexpr int listWaitMs = 500;
    static constexpr int closeWaitMs = 200;
    // How often a server that went away is asked whether it is back.
    static constexpr int retryIntervalMs = 1000;
    // A running client the server has not called for this long: the server does not answer.
    static constexpr int stallLimitMs = 2000;

    // The JACK server to use: JACK_DEFAULT_SERVER as the process found it, else "default".
    static QString serverName();
    static void setServerName(const QString& name);
    // At the process's end: lets the call under way and the closes asked for end (at most
    // waitMs), then holds every later call into libjack back for good, so that the process
    // never ends inside one it could wait for. libjack keeps a store shared by every JACK
    // program of the user; a process that ends inside an open or close may leave it locked,
    // and every JACK client of the user then waits without end. A call that is stuck (see
    // stuckCallMs) is not waited for: false then (the process ends anyway), as when a call is
    // still under way at the end of the wait.
    static bool endLibjackCalls(int waitMs);
    // A call into libjack under way for stuckCallMs is stuck where no process of the server
    // runs (stopped, or none at all: the call then waits on JACK's store, left locked by a
    // program killed inside it), and after liveCallLimitMs in any case; no call behind a stuck
    // one is waited for. A server that runs answers, however slowly a busy machine lets it:
    // it is never told as one that does not answer.
    static constexpr int stuckCallMs = 2000;
    static constexpr int liveCallLimitMs = 30000;
    static void resumeLibjackCallsForTesting();
    // Calls into libjack not yet returned, closes among them (any device's). A JACK server
    // must not stop before they are done.
    static int pendingClosesForTesting();

    void setPreferredBufferDuration(double seconds) override;
    double sampleRate() const override { return rate_.load(std::memory_order_relaxed); }
    int maximumFramesPerCallback() const override { return sliceFrames_; }
    double outputLatency() const override;
    double inputLatency() const override;
    double inputSampleRate() const override { return sampleRate(); }
    AudioPortDescription currentInputPort() const override;
    AudioPortDescription currentOutputPort() const override;
    QStringList inputDeviceNames() const override { return inputNames_; }
    QStringList outputDeviceNames() const override { return outputNames_; }
    // While running, the running client's own lists; else a look at the server, waited for at
    // most listWaitMs (not at all while an earlier call waits on the server).
    bool rescanDevices(QString* error) override;
    void rescanDevicesLater() override;
    bool lookingForDevices() const override;
    bool listsAwaited() const override;
    bool choiceMeansDefault(const QString& name) const override;

    bool start(QString* error) override;
    void stop() override;
    bool isRunning() const override { return connection_ != nullptr; }
    bool startRefusedForNow() const override { return startRefusedForNow_; }
    bool isInputEnabled() const override { return inputEnabled_.load(std::memory_order_relaxed); }
    bool setInputEnabled(bool enabled, QString* error) override;
    QString inputDropReason() const override { return inputDropReason_; }
    QString interruptionReason() const override { return interruptionReason_; }
    // While a look at the server or a start's open has not come back.
    QString unansweredReason() const override;

    struct Connection;
    struct Look;

private:
    // Opens a client on libjack's thread; `keepClient`: for a start, else for its lists only.
    void beginLook(bool keepClient);
    void lookFinished(const std::shared_ptr<Look>& look);
    void takeLists(Look& look);
    void cancelLook();
    void serverWentAway(quint64 generation);
    void watchCycles();
    // The stream ends on its own: interrupted(), and the server is asked for until it is back.
    void endOnItsOwn(const QString& reason);
    // Lets the running client go: no callback reaches this device once it returns.
    void releaseConnection(bool serverAnswers);
    void graphChanged(quint64 generation);
    void listsFromConnection();
    bool openInput(QString* error);
    void rewireMicrophone();
    // The chosen client for a direction: the musician's while offered, else the one with the
    // physical ports.
    QString chosenClient(bool forInput) const;
    void updateLatencies() const;
    QString notAnswering() const;
    // Why a start cannot go while a call waits on the server: it does not answer once the
    // call is stuck, else it has not answered yet.
    QString waitingOnServer() const;

    Connection* connection_ = nullptr;
    std::shared_ptr<Look> look_;
    bool retrying_ = false; // asks for the server until it answers
    bool retryForStart_ = false; // ...with a client for a start, else for its lists
    QTimer* retryTimer_;
    QTimer* watchdog_;
    QElapsedTimer sinceStart_;
    quint64 lastCycles_ = 0;
    qint64 lastCycleAt_ = 0;
    quint64 generations_ = 0;
    bool startRefusedForNow_ = false;
    QString interruptionReason_;
    std::atomic<double> rate_;
    std::atomic<bool> inputEnabled_;
    double preferredBufferDuration_ = 0.08;
    int sliceFrames_ = 4096;
    QString inputDropReason_;
    QStringList inputNames_;
    QStringList outputNames_;
    // The clients that own the physical ports, as last listed.
    QString physicalCaptureClient_;
    QString physicalPlaybackClient_;
    // The ports our output plays to while running, and the client our microphone is wired to.
    QStringList speakerPorts_;
    QString microphoneClient_;
    mutable double outputLatency_ = 0.0;
    mutable double inputLatency_ = 0.0;
};
