#pragma once

#include "audio/PreviewMixer.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class AudioDevice;
class PdDispatcher;
class TempoSession;
struct ring_buffer;

// The Pure Data engine and the render path that drives it: starts the engine and
// opens "MAIN_TUNER.pd", keeps the network tempo session the patch's tempo clock
// follows, sizes the buffers and rings for one format, and runs the patch from the
// device's render callbacks in 64-frame blocks.
//
// Thread rules: receiveInput, receiveCapture and renderOutput run on the render thread: they never
// allocate, never log and take no lock but the engine's. The engine, the patch, the
// dispatcher, the tempo session's replacement and the microphone tap belong to the main
// thread; the format (configure, the render gate, the buffers, the device, processing and
// the tempo session's activity) to the thread that drives the device (the audio-control
// thread in the application). The two meet on a lock of their own, never held while a
// device is waited on, and the render path never takes it. The buffers, the device and the
// tempo session are replaced only while the render gate is closed; a callback that finds
// it closed outputs silence. samplerate() and tickTime() may be read on any thread.
class PatchHost {
public:
    // Receives every frame the microphone captured on the render thread, once and in
    // capture order (interleaved float, `channels` per frame, at `sampleRate`; `samples`
    // nullptr for silence standing for frames the audio system lost), as the device's
    // capture receiver hands them over (see AudioDevice); also while the patch waits to be
    // reconfigured for a new rate or channel count. The tap must be real-time safe: no allocation, no
    // lock, no logging, no blocking. A lock-free ring (libpd's ring_buffer) is the
    // usual way to hand the frames to another thread.
    class InputTap {
    public:
        virtual ~InputTap() = default;
        virtual void audioInput(const float* samples, int frames, int channels, double sampleRate, uint64_t hostTime)
            = 0;
    };

    // Told on the render thread that a callback came in another format than the
    // patch runs at (that callback is silent). Must be real-time safe like a tap.
    class FormatChangeHandler {
    public:
        virtual ~FormatChangeHandler() = default;
        virtual void formatChanged(int inChannels, int outChannels) = 0;
    };

    PatchHost();
    ~PatchHost();
    PatchHost(const PatchHost&) = delete;
    PatchHost& operator=(const PatchHost&) = delete;

    // The patch block size (64) and its base-2 logarithm.
    static int blockSize();
    static int blockSizeLog2();

    // Registers our Pd objects, creates the tempo session at 120 bpm, starts the
    // dispatcher's poll and opens "MAIN_TUNER.pd". Runs once; later calls do nothing.
    void setupPd();
    bool isPatchOpen() const { return patch_ != nullptr; }
    PdDispatcher* dispatcher() const { return dispatcher_; }

    TempoSession* tempoSession() const { return tempoSession_.get(); }
    // Replaces the tempo session between two callbacks; the new one is made active
    // when `active`, or when the one it replaces was (audio runs).
    void setTempoSession(std::unique_ptr<TempoSession> session, bool active);
    void setTempoSessionActive(bool active);
    // Switches the patch's audio processing on or off.
    void setProcessing(bool on);

    // The device whose rate and input switch the render path follows, and who hears
    // of a format change. Both are set only while the render gate is closed.
    void setDevice(const AudioDevice* device) { device_ = device; }
    void setFormatChangeHandler(FormatChangeHandler* handler) { formatChangeHandler_ = handler; }

    // Closes the gate, replaces every buffer with ones sized for this format and the
    // largest callback the device brings, and opens the patch's audio at it. The
    // gate stays closed: openRenderGate lets the callbacks in again.
    void configure(int sampleRate, int inChannels, int outChannels, int maximumFrames, double outputLatencySeconds);
    // The device's output latency, in seconds; block times carry it.
    void setOutputLatency(double seconds);
    void releaseBuffers();
    // Closing waits until no callback is inside any more.
    void closeRenderGate();
    void openRenderGate();

    // The microphone tap (one at a time; nullptr removes it). When this returns, the
    // render thread no longer calls the previous tap, so it may be destroyed.
    void setInputTap(InputTap* tap);

    // Render thread (registered with the device; public for benchmarks): the microphone's
    // frames for the patch (the device's input receiver), and every frame it captured for
    // the tap (its capture receiver; samples nullptr: silence for frames the audio system lost).
    void receiveInput(uint64_t hostTime, int frames, const float* samples, int channels);
    void receiveCapture(uint64_t hostTime, int frames, const float* samples, int channels);
    // The patch's output, with the previews of recordings mixed in after it.
    void renderOutput(uint64_t hostTime, int frames, float* samples, int channels);

    // The previews that play through the stream (see PreviewMixer).
    PreviewMixer& previewMixer() { return previewMixer_; }

    // Host-clock ticks of one block, as configured, and the output latency the device reports.
    uint32_t tickTime() const { return tickTime_.load(std::memory_order_relaxed); }
    uint32_t outputLatencyTicks() const { return outputLatency_.load(); }
    int samplerate() const { return samplerate_.load(std::memory_order_relaxed); }
    int inChannels() const { return inChannels_; }
    int outChannels() const { return outChannels_; }

private:
    void waitForRenderers() const;
    void renderPatch(uint64_t hostTime, int frames, float* samples, int channels);

    // Engine and session.
    void* patch_ = nullptr;
    PdDispatcher* dispatcher_ = nullptr;
    std::unique_ptr<TempoSession> tempoSession_;
    bool tempoSessionActive_ = false; // under control_
    const AudioDevice* device_ = nullptr;
    FormatChangeHandler* formatChangeHandler_ = nullptr;

    // Held by the main thread and the device's thread whenever they change the gate, the
    // buffers or the tempo session (configure holds it across its own steps).
    std::recursive_mutex control_;
    // Format the patch runs at, and the buffers sized for it (written only while the
    // render gate is closed).
    std::atomic<int> samplerate_ { 0 };
    int inChannels_ = 1;
    int outChannels_ = 1;
    int maximumFrames_ = 0;
    std::atomic<uint32_t> tickTime_ { 0 };
    std::vector<float> inBuffer_;
    std::vector<float> copyInBuffer_;
    std::vector<float> copyOutBuffer_;
    ring_buffer* inputRing_ = nullptr;
    ring_buffer* outputRing_ = nullptr;

    // Shared with the render thread.
    std::atomic<bool> gateClosed_ { true };
    std::atomic<int> renderersInside_ { 0 };
    std::atomic<InputTap*> inputTap_ { nullptr };
    // Set again once the device runs: a real device knows its latency only then.
    std::atomic<uint32_t> outputLatency_ { 0 };
    PreviewMixer previewMixer_;
};
