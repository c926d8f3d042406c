#pragma once

#include "audio/AudioSnapshot.h"
#include "audio/DeviceController.h"
#include "audio/FilePlayer.h"
#include "audio/LowSampleRateMonitor.h"
#include "audio/PatchHost.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class PdDispatcher;
class QThread;
class TempoSession;

// Owns the sound path, in three parts: the patch host (the engine, "MAIN_TUNER.pd",
// the render path and the tempo session), the device controller (start, stop,
// reconfiguration, the microphone switch) and the low-rate microphone check; file
// playback goes through its FilePlayer.
//
// Every open, start, stop, close, device scan and restart may wait on the audio system (a
// sound server killed, stalled or restarting), so none runs on the window's thread: the
// device controller, its device and their timers live on one thread of their own,
// "audio-control". The requests below are posted to it in order and return at once;
// what the window reads comes from the snapshot that thread publishes after every change,
// and results come back as signals, all on the main thread. Requests waiting while the
// thread is held (a device call that does not return) are kept, a request of the same kind
// as the last one waiting taking its place (the microphone switched on or off are one
// kind: the later says what is wanted), and at most maximumWaitingRequests of them: beyond
// that the oldest that is no set-up goes. Every request that asks for an answer gets one,
// also when a later one took its place or it went: it then tells what the controller holds
// after the request that came after it.
//
// Every member is called on the main thread except receiveInput and renderOutput,
// which run on the device's render thread (see PatchHost).
class AudioService : public QObject {
    Q_OBJECT
public:
    using InputTap = PatchHost::InputTap;
    using DeviceFactory = DeviceController::DeviceFactory;
    using UnpairedChoice = DeviceController::UnpairedChoice;

    static constexpr int maximumPlaybackSeconds = FilePlayer::maximumPlaybackSeconds;
    static constexpr int playbackChunkFrames = FilePlayer::playbackChunkFrames;
    static constexpr double preferredBufferDuration = DeviceController::preferredBufferDuration;
    // How long the end of the application waits for the control thread to stop the device.
    static constexpr int terminateWaitMs = 1000;
    static constexpr int maximumWaitingRequests = 64;

    static AudioService& sharedInstance();
    // The patch block size (64) and its base-2 logarithm.
    static int blockSize() { return PatchHost::blockSize(); }
    static int blockSizeLog2() { return PatchHost::blockSizeLog2(); }

    PatchHost& patchHost() { return host_; }
    // Reports microphones whose rate is too low; the application words the warning.
    LowSampleRateMonitor& lowSampleRateMonitor() { return lowSampleRateMonitor_; }

    // Registers our Pd objects, creates the tempo session at 120 bpm, starts the
    // dispatcher's poll and opens "MAIN_TUNER.pd". Runs once; later calls do nothing.
    void setupPd() { host_.setupPd(); }
    bool isPatchOpen() const { return host_.isPatchOpen(); }

    // Requests, made on the control thread in the order posted. Each returns its number;
    // snapshot().requestsDone reaches it once it is made.
    //
    // Builds the device (input on or off) and starts audio. After applicationWillTerminate,
    // starts the control thread again.
    quint64 setupAudio(bool enableInput);
    // (Re)opens the patch's audio at this format and sizes every buffer.
    quint64 configureSampleRate(int sampleRate, int inChannels, int outChannels);
    quint64 startAudio();
    quint64 stopAudio();
    // Turns the microphone on; one that cannot be opened is told through the alert presenter.
    quint64 enableInput();
    // The same, for a caller that tells the musician itself: inputEnableFinished answers.
    quint64 enableInputAndReport();
    quint64 disableInput();
    // The musician's choice of device for a direction, by name (see DeviceController);
    // deviceSelected answers, after the snapshot shows the outcome (the unpaired choice).
    quint64 selectInputDevice(const QString& name);
    quint64 selectOutputDevice(const QString& name);
    // Has the device layer look for devices again; the snapshot's lists follow.
    quint64 rescanDevices();
    // Publishes a fresh snapshot (it waits behind the requests before it).
    quint64 refreshSnapshot();
    // Used by setupAudio (default: the desktop's device).
    quint64 setDeviceFactory(DeviceFactory factory);
    // Stops the controller and runs a decoded file through the patch off the main
    // thread, block by block in place, logging how long it took. A diagnostic.
    quint64 analyzeAudioFile(const QString& path);
    // Stops the device on the control thread and ends that thread, waiting for it at most
    // terminateWaitMs (a device whose close never returns is left to it). Requests still
    // waiting are dropped; later ones, until setupAudio, too.
    void applicationWillTerminate();
    // Whether an end left the control thread behind inside a device call (it runs on, and
    // still uses the engine and the device layer's shared state).
    bool controlThreadLeftBehind() const { return controlThreadLeftBehind_; }

    // What the window reads (main thread, never waits).
    const AudioSnapshot& snapshot() const { return snapshot_; }
    bool isAudioRunning() const { return snapshot_.audioRunning; }
    bool isDeviceLost() const { return snapshot_.deviceLost; }
    // Why the microphone is off though the musician has it on (see DeviceController); empty
    // otherwise. microphoneStateChanged tells of a change.
    QString microphoneDropReason() const { return snapshot_.microphoneDropReason; }
    const std::optional<UnpairedChoice>& unpairedChoice() const { return snapshot_.unpairedChoice; }
    // Requests posted that the snapshot does not show done yet.
    bool hasPendingRequests() const { return snapshot_.requestsDone < requestsPosted_; }
    // The thread every device call runs on.
    QThread* controlThread() const { return controlThread_; }

    // The user's choice to join the network tempo session (stored; off by default).
    bool isLinkEnabled() const;
    // Enabled, active (audio started) and at least one peer.
    bool isLinkConnected() const;
    // The tempo session, for the tempo-sync settings.
    TempoSession* getLinkRef() const { return host_.tempoSession(); }

    // Decodes a file to mono at the patch's rate on a worker and hands it to the patch's
    // player ("array99"); returns at once (see FilePlayer::play). Every other message to
    // the file player goes through filePlayer() too, so it keeps its place behind the file.
    uint64_t playAudioFile(const QString& path) { return filePlayer_.play(path, host_.samplerate()); }
    FilePlayer& filePlayer() { return filePlayer_; }

    PdDispatcher* dispatcher() const { return host_.dispatcher(); }

    // The microphone tap (one at a time; nullptr removes it). When this returns, the
    // render thread no longer calls the previous tap, so it may be destroyed.
    void setInputTap(InputTap* tap) { host_.setInputTap(tap); }

    // A tempo session replaces the current one between two callbacks.
    void setTempoSession(std::unique_ptr<TempoSession> session);

    // Render thread (registered with the controller; public for benchmarks).
    void receiveInput(uint64_t hostTime, int frames, const float* samples, int channels)
    {
        host_.receiveInput(hostTime, frames, samples, channels);
    }
    void renderOutput(uint64_t hostTime, int frames, float* samples, int channels)
    {
        host_.renderOutput(hostTime, frames, samples, channels);
    }

    // Host-clock ticks of one block, as configured, and the output latency the running
    // device reports; the patch's rate. Any thread.
    uint32_t tickTime() const { return host_.tickTime(); }
    uint32_t outputLatencyTicks() const { return host_.outputLatencyTicks(); }
    int samplerate() const { return host_.samplerate(); }

signals:
    // The device's stream ended on its own (see DeviceController): a running take ends,
    // and the musician is told. `willRetry`: the device is tried again until it is back.
    void deviceLost(bool willRetry);
    void deviceReturned();
    void microphoneStateChanged();
    // The device's route changed (see DeviceController::routeChanged).
    void routeChanged();
    // A new snapshot arrived.
    void snapshotChanged();
    // The outcome of a device choice: `ran` false with the failure when it did not open. A
    // choice that a later one of the same side replaced before it was made is answered after
    // that one, with the device chosen then and whether audio runs.
    void deviceSelected(quint64 request, bool input, const QString& name, bool ran, const QString& failure);
    // The outcome of enableInputAndReport (one replaced by a later switch: the microphone's
    // state after that one).
    void inputEnableFinished(quint64 request, bool enabled, const QString& failure);
    // A rescan was made; the snapshot holds the devices found.
    void devicesRescanned(quint64 request);

private:
    enum class Kind {
        setup,
        configure,
        start,
        stop,
        enableInput,
        enableInputAndReport,
        disableInput,
        selectInput,
        selectOutput,
        rescan,
        refresh,
        factory,
        analyze,
    };
    // Made on the control thread; returns what to do on the main thread once the snapshot
    // after it is applied (a result signal), if anything.
    using Run = std::function<std::function<void()>(DeviceController&, quint64 number)>;
    struct Request {
        Kind kind;
        quint64 number;
        Run run;
        // The answer owed should another request take this one's place (none for a request
        // without a result).
        Run answer;
        // The answers of the requests this one stands for, made after it, oldest first.
        std::vector<std::pair<quint64, Run>> owed;
    };

    AudioService();
    ~AudioService() override;

    // Main thread. `answer`: what a request with a result tells when another takes its place.
    quint64 post(Kind kind, Run run, Run answer = {});
    // A request without a result.
    quint64 postCall(Kind kind, std::function<void(DeviceController&)> call);
    quint64 selectDevice(bool input, const QString& name);
    // Whether a later request takes the place of an earlier one still waiting.
    static bool takesThePlaceOf(Kind later, Kind earlier);
    // `later` takes `earlier`'s place, and owes its answers.
    static void standFor(Request& later, Request&& earlier);
    void startControlThread();
    void endControlThread();
    void applySnapshot(const AudioSnapshot& snapshot);
    void connectController(DeviceController& controller);
    static void endAtExit();

    // Control thread.
    void makeNextRequest(DeviceController& controller, quint64 generation);
    // Publishes the controller's state; `then` runs on the main thread once it is applied.
    void publish(const DeviceController& controller, std::function<void()> then = {});
    void publish(const AudioSnapshot& snapshot, std::function<void()> then);

    PatchHost host_;
    // Owned; lives on controlThread_ and is deleted there.
    DeviceController* controller_ = nullptr;
    QThread* controlThread_ = nullptr;
    bool controlThreadLeftBehind_ = false;
    DeviceFactory factory_;
    LowSampleRateMonitor lowSampleRateMonitor_;
    FilePlayer filePlayer_;

    // Main thread.
    AudioSnapshot snapshot_;
    quint64 requestsPosted_ = 0;

    // Shared by the two threads.
    std::mutex requestsMutex_;
    std::deque<Request> waiting_;
    bool nextScheduled_ = false;
    quint64 generation_ = 0; // one per controller: a request waits for its own
    std::mutex publishMutex_;
    bool publishing_ = true; // false once the service ends

    // Control thread.
    quint64 requestsDone_ = 0;
};
