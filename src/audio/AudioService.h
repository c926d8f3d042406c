#pragma once

#include "audio/DeviceController.h"
#include "audio/FilePlayer.h"
#include "audio/LowSampleRateMonitor.h"
#include "audio/PatchHost.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>

class PdDispatcher;
class TempoSession;

// Owns the sound path, in three parts: the patch host (the engine, "MAIN_TUNER.pd",
// the render path and the tempo session), the device controller (start, stop,
// reconfiguration, the microphone switch) and the low-rate microphone check; file
// playback goes through its FilePlayer. The calls below forward to them.
//
// Every member is called on the main thread except receiveInput and renderOutput,
// which run on the device's render thread (see PatchHost).
class AudioService : public QObject {
    Q_OBJECT
public:
    using InputTap = PatchHost::InputTap;
    using DeviceFactory = DeviceController::DeviceFactory;

    static constexpr int maximumPlaybackSeconds = FilePlayer::maximumPlaybackSeconds;
    static constexpr int playbackChunkFrames = FilePlayer::playbackChunkFrames;
    static constexpr double preferredBufferDuration = DeviceController::preferredBufferDuration;

    static AudioService& sharedInstance();
    // The patch block size (64) and its base-2 logarithm.
    static int blockSize() { return PatchHost::blockSize(); }
    static int blockSizeLog2() { return PatchHost::blockSizeLog2(); }

    PatchHost& patchHost() { return host_; }
    DeviceController& deviceController() { return controller_; }
    // Reports microphones whose rate is too low; the application words the warning.
    LowSampleRateMonitor& lowSampleRateMonitor() { return lowSampleRateMonitor_; }

    // Registers our Pd objects, creates the tempo session at 120 bpm, starts the
    // dispatcher's poll and opens "MAIN_TUNER.pd". Runs once; later calls do nothing.
    void setupPd() { host_.setupPd(); }
    bool isPatchOpen() const { return host_.isPatchOpen(); }
    // Builds the controller (input on or off) and starts audio.
    void setupAudio(bool enableInput) { controller_.setupAudio(enableInput); }
    // (Re)opens the patch's audio at this format and sizes every buffer.
    void configureSampleRate(int sampleRate, int inChannels, int outChannels)
    {
        controller_.configureSampleRate(sampleRate, inChannels, outChannels);
    }
    void startAudio() { controller_.startAudio(); }
    void stopAudio() { controller_.stopAudio(); }
    bool isAudioRunning() const { return controller_.isAudioRunning(); }
    bool isDeviceLost() const { return controller_.isDeviceLost(); }

    void enableInput() { controller_.enableInput(); }
    // For a caller that tells the musician itself (see DeviceController).
    bool enableInput(QString* failure) { return controller_.enableInput(failure); }
    void disableInput() { controller_.disableInput(); }
    // Why the microphone is off though the musician has it on (see DeviceController); empty
    // otherwise. microphoneStateChanged tells of a change.
    QString microphoneDropReason() const { return controller_.microphoneDropReason(); }
    // The audio devices: the musician's choice by name, and a fresh look for devices.
    bool selectInputDevice(const QString& name, QString* failure = nullptr)
    {
        return controller_.selectInputDevice(name, failure);
    }
    bool selectOutputDevice(const QString& name, QString* failure = nullptr)
    {
        return controller_.selectOutputDevice(name, failure);
    }
    void rescanDevices() { controller_.rescanDevices(); }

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

    // Stops the controller and runs a decoded file through the patch off the main
    // thread, block by block in place, logging how long it took. A diagnostic.
    void analyzeAudioFile(const QString& path);

    AudioDevice* getAudioController() const { return controller_.device(); }
    PdDispatcher* dispatcher() const { return host_.dispatcher(); }

    // The microphone tap (one at a time; nullptr removes it). When this returns, the
    // render thread no longer calls the previous tap, so it may be destroyed.
    void setInputTap(InputTap* tap) { host_.setInputTap(tap); }

    // Route changes: the low-rate microphone check (main thread).
    void handleLowSampleRate() { lowSampleRateMonitor_.check(controller_.device()); }
    void applicationWillTerminate() { controller_.applicationWillTerminate(); }

    // Seams for tests and benchmarks. The factory is used by setupAudio (default:
    // PortAudio). A tempo session replaces the current one between two callbacks.
    void setDeviceFactory(DeviceFactory factory) { controller_.setDeviceFactory(std::move(factory)); }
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

    // Host-clock ticks of one block, as configured, and the output latency the running device reports.
    uint32_t tickTime() const { return host_.tickTime(); }
    uint32_t outputLatencyTicks() const { return host_.outputLatencyTicks(); }
    int samplerate() const { return host_.samplerate(); }

signals:
    // The device's stream ended on its own (see DeviceController): a running take ends,
    // and the musician is told. `willRetry`: the device is tried again until it is back.
    void deviceLost(bool willRetry);
    void deviceReturned();
    void microphoneStateChanged();

private:
    AudioService();
    ~AudioService() override;

    // Declared in this order: the controller refers to the host.
    PatchHost host_;
    DeviceController controller_ { host_ };
    LowSampleRateMonitor lowSampleRateMonitor_;
    FilePlayer filePlayer_;
};
