#pragma once

#include "platform/AudioDevice.h"

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class PdDispatcher;
class TempoSession;
struct ring_buffer;

// Owns the sound path: starts the Pure Data engine and opens "MAIN_TUNER.pd", builds
// the audio controller, and drives the patch from the controller's render callbacks
// in 64-frame blocks, keeping the network tempo session in step.
//
// Every member is called on the main thread. The render callbacks (receiveInput,
// renderOutput) run on the device's render thread: they never allocate, never log,
// and take no lock but the engine's. Buffers are replaced on the main thread only
// while the render gate is closed; a callback that finds it closed outputs silence.
class AudioService : public QObject {
    Q_OBJECT
public:
    // Receives the microphone frames on the render thread, as the device delivered
    // them (interleaved float, `channels` per frame), once per render callback and
    // before the patch sees them. The tap must be real-time safe: no allocation, no
    // lock, no logging, no blocking. A lock-free ring (libpd's ring_buffer) is the
    // usual way to hand the frames to another thread.
    class InputTap {
    public:
        virtual ~InputTap() = default;
        virtual void audioInput(const float* samples, int frames, int channels, double sampleRate, uint64_t hostTime)
            = 0;
    };

    using DeviceFactory
        = std::function<std::unique_ptr<AudioDevice>(const AudioStreamDescription&, const AudioDeviceOptions&)>;

    // Longest file that playAudioFile hands to the patch; longer files are cut there.
    static constexpr int maximumPlaybackSeconds = 20 * 60;
    // Samples per write into "array99"; the engine's lock is released between writes.
    static constexpr int playbackChunkFrames = 16384;
    static constexpr double preferredBufferDuration = 0.08;

    static AudioService& sharedInstance();
    // The patch block size (64) and its base-2 logarithm.
    static int blockSize();
    static int blockSizeLog2();

    // Registers our Pd objects, creates the tempo session at 120 bpm, starts the
    // dispatcher's poll and opens "MAIN_TUNER.pd". Runs once; later calls do nothing.
    void setupPd();
    bool isPatchOpen() const { return patch_ != nullptr; }
    // Builds the controller (input on or off) and starts audio.
    void setupAudio(bool enableInput);
    // (Re)opens the patch's audio at this format and sizes every buffer.
    void configureSampleRate(int sampleRate, int inChannels, int outChannels);
    void startAudio();
    void stopAudio();
    bool isAudioRunning() const { return audioRunning_; }

    void enableInput();
    void disableInput();

    // The user's choice to join the network tempo session (stored; off by default).
    bool isLinkEnabled() const;
    // Enabled, active (audio started) and at least one peer.
    bool isLinkConnected() const;
    // The tempo session, for the tempo-sync settings.
    TempoSession* getLinkRef() const { return tempoSession_.get(); }

    // Decodes a file to mono and hands it to the patch's player ("array99").
    // A file that cannot be decoded is logged and nothing is sent.
    void playAudioFile(const QString& path);

    // Stops the controller and runs a decoded file through the patch off the main
    // thread, block by block in place, logging how long it took. A diagnostic.
    void analyzeAudioFile(const QString& path);

    AudioDevice* getAudioController() const { return controller_.get(); }
    PdDispatcher* dispatcher() const { return dispatcher_; }

    // The microphone tap (one at a time; nullptr removes it). When this returns, the
    // render thread no longer calls the previous tap, so it may be destroyed.
    void setInputTap(InputTap* tap);

    // Route changes: the low-rate microphone check (main thread).
    void handleLowSampleRate();
    void applicationWillTerminate();

    // Seams for tests and benchmarks. The factory is used by setupAudio (default:
    // PortAudio). A tempo session replaces the current one while audio is stopped.
    void setDeviceFactory(DeviceFactory factory);
    void setTempoSession(std::unique_ptr<TempoSession> session);

    // Render thread (registered with the controller; public for benchmarks).
    void receiveInput(uint64_t hostTime, int frames, const float* samples, int channels);
    void renderOutput(uint64_t hostTime, int frames, float* samples, int channels);

    // Host-clock ticks of one block, as configured, and the output latency the running device reports.
    uint32_t tickTime() const { return tickTime_; }
    uint32_t outputLatencyTicks() const { return outputLatency_.load(); }
    int samplerate() const { return samplerate_; }

private:
    struct ReconfigurationRequest {
        int inChannels;
        int outChannels;
        AudioService* service;
    };

    AudioService();
    ~AudioService() override;

    void requestReconfiguration(int inChannels, int outChannels);
    static void reconfigureOnMainThread(const void* record, std::size_t size);
    void audioRouteChanged();
    void startObserving();
    void stopObserving();
    void closeRenderGate();
    void openRenderGate();
    void releaseBuffers();
    void updateOutputLatency();
    void reportNonFatal(const QString& text);

    // Engine and session.
    void* patch_ = nullptr;
    PdDispatcher* dispatcher_ = nullptr;
    std::unique_ptr<TempoSession> tempoSession_;
    std::unique_ptr<AudioDevice> controller_;
    DeviceFactory deviceFactory_;
    bool audioRunning_ = false;

    // Format the patch runs at, and the buffers sized for it (main thread writes
    // them only while the render gate is closed).
    int samplerate_ = 0;
    int inChannels_ = 1;
    int outChannels_ = 1;
    int maximumFrames_ = 0;
    uint32_t tickTime_ = 0;
    std::vector<float> inBuffer_;
    std::vector<float> copyInBuffer_;
    std::vector<float> copyOutBuffer_;
    ring_buffer* inputRing_ = nullptr;
    ring_buffer* outputRing_ = nullptr;

    // Shared with the render thread.
    std::atomic<bool> isReconfiguring_ { false };
    std::atomic<bool> isTerminating_ { false };
    std::atomic<bool> gateClosed_ { true };
    std::atomic<int> renderersInside_ { 0 };
    std::atomic<InputTap*> inputTap_ { nullptr };
    // Set again once the device runs: a real device knows its latency only then.
    std::atomic<uint32_t> outputLatency_ { 0 };

    AudioPortDescription lastInputPortDescription_;
    QMetaObject::Connection terminateConnection_;
    QMetaObject::Connection routeConnection_;
};
