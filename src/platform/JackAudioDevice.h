#pragma once

#include "platform/AudioDevice.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>

// The audio controller as a client of a JACK server, over libjack itself: one input port
// and one output port, named "Veltoro" on the server, wired to the ports of the JACK client
// the musician chose for each direction. The devices offered are the server's clients that
// have ports of that direction, by client name ("system" for the server's own ports, the
// name of a program's client for its ports), as PortAudio's JACK host API offers them, so
// a stored choice made there keeps working; the default is the server's physical ports.
// The sample rate is the server's. The server is the one the musician's environment named
// when the process started (serverName), opened by name and never started by us.
//
// A server that goes away shuts our client down: interrupted() is emitted once, and a
// worker then asks every retryIntervalMs whether the server takes clients again; when it
// does, readyToStart() follows and start() uses the client that worker opened. Nothing
// that talks to the server waits on the owner's thread for long: a client is opened on a
// worker (start waits for it at most openWaitMs), and clients are closed on one closing
// thread for the whole process, in turn (libjack deadlocks when clients of a dead server
// close side by side), waited for at most closeWaitMs.
//
// Thread rules: the device belongs to the thread that made it, which runs a Qt event
// loop; every member is called there and every signal is emitted there, except what
// AudioDevice allows other threads. The process callback calls runCycle only: it never
// allocates, locks or logs.
class JackAudioDevice : public AudioDevice {
    Q_OBJECT
public:
    JackAudioDevice(
        const AudioStreamDescription& description, const AudioDeviceOptions& options, QObject* parent = nullptr);
    ~JackAudioDevice() override;

    // Our client's name on the server.
    static constexpr const char* clientName = "Veltoro";
    // The longest wait of the owner's thread for a server's answer to an open, a listing
    // of its ports, or a close.
    static constexpr int openWaitMs = 1500;
    static constexpr int listWaitMs = 500;
    static constexpr int closeWaitMs = 200;
    // How often a server that went away is asked whether it is back.
    static constexpr int retryIntervalMs = 1000;

    // The JACK server to use: JACK_DEFAULT_SERVER as the process found it, else "default"
    // (PortAudioDevice::prepareEnvironment remembers it before pointing the variable
    // elsewhere). Set before any device is made.
    static QString serverName();
    static void setServerName(const QString& name);
    // At the process's end: lets the closes asked for end (at most waitMs), then holds every
    // later open and close of a client back for good, so that the process never ends inside
    // one. libjack keeps a store shared by every JACK program of the user; a process that
    // ends inside an open or close may leave it locked, and every JACK client of the user
    // then waits without end. False when an open or close was still under way at the end of
    // the wait (a server that does not answer).
    static bool endLibjackCalls(int waitMs);
    static void resumeLibjackCallsForTesting();
    // Clients whose close has not returned yet (any device's). A JACK server must not stop
    // before they are done.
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
    bool rescanDevices(QString* error) override;

    bool start(QString* error) override;
    void stop() override;
    bool isRunning() const override { return connection_ != nullptr; }
    bool isInputEnabled() const override { return inputEnabled_.load(std::memory_order_relaxed); }
    bool setInputEnabled(bool enabled, QString* error) override;
    QString inputDropReason() const override { return inputDropReason_; }

    struct Connection;
    struct Opening;

private:
    // Opens a client on a worker; `retry` asks again every retryIntervalMs until a server
    // answers. `keepClient`: the client is for a start, else only its port lists are.
    void beginOpening(bool retry, bool keepClient);
    void openingFinished(const std::shared_ptr<Opening>& opening);
    void takeLists(const Opening& opening);
    void cancelOpening();
    void serverWentAway(quint64 generation);
    // Lets the running client go: no callback reaches this device once it returns.
    void releaseConnection(bool serverGone);
    bool openInput(QString* error);
    void closeInput();
    // The chosen client's ports for a direction (the physical ones for the default).
    QStringList chosenPorts(bool forInput) const;
    QString chosenClient(bool forInput) const;
    void updateLatencies() const;

    Connection* connection_ = nullptr;
    std::shared_ptr<Opening> opening_;
    quint64 generations_ = 0;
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
    // The ports our output plays to while running.
    QStringList speakerPorts_;
    mutable double outputLatency_ = 0.0;
    mutable double inputLatency_ = 0.0;
};
