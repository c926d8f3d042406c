#pragma once

#include <array>
#include <atomic>

// The previews of recordings, mixed into the main stream's output after the patch has
// rendered it: they play wherever the tuner plays (JACK, a card the stream holds, the sound
// server) without a device of their own. A fixed set of slots, each one a source that renders
// at the stream's rate.
//
// Thread rules: attach and detach on the sources' thread (the window's); mixInto on the render
// thread, where it neither allocates nor locks nor logs. detach waits until the render thread
// has let go of the slot, which takes no longer than one source's render.
class PreviewMixer {
public:
    static constexpr int slotCount = 4;
    // A source renders at most this many frames a call.
    static constexpr int chunkFrames = 256;
    // Channels past these get nothing of a preview.
    static constexpr int maximumChannels = 8;

    class Source {
    public:
        virtual ~Source() = default;
        // Render thread: fills `frames` frames of `channels` interleaved channels.
        virtual void renderPreview(int frames, float* samples, int channels) = 0;
        // Render thread: the stream runs at another rate than the source was attached at. Told
        // once; the slot stays silent until it is detached.
        virtual void previewRateChanged() = 0;
    };

    PreviewMixer() = default;
    PreviewMixer(const PreviewMixer&) = delete;
    PreviewMixer& operator=(const PreviewMixer&) = delete;

    // The slot the source plays in from the next render cycle on, rendering at `rate`; -1 when
    // every slot is taken.
    int attach(Source* source, double rate);
    // The source plays no more; when this returns the render thread no longer calls it.
    void detach(int slot);

    // Render thread: adds every playing source to `samples`, the stream's output at `rate`.
    void mixInto(float* samples, int frames, int channels, double rate);

    // Control thread, while no cycle runs (the render gate closed): the stream is (re)configured
    // for this rate and channel count. A stream opened again, at another device maybe, has run
    // no cycle yet: the format of the last one belongs to the stream before.
    void setStreamFormat(double rate, int channels);
    // The stream's rate and channel count as configured, or as its last cycle since ran (0
    // before either). Any thread.
    double streamRate() const { return streamRate_.load(std::memory_order_relaxed); }
    int streamChannels() const { return streamChannels_.load(std::memory_order_relaxed); }
    // Render cycles mixed so far (any thread).
    unsigned long cycles() const { return cycles_.load(std::memory_order_relaxed); }

private:
    enum State : int { vacant, claimed, playing, rateChanged, leaving };
    struct Slot {
        std::atomic<int> state { vacant };
        std::atomic<bool> inside { false }; // the render thread uses the slot
        Source* source = nullptr; // set while claimed, read while playing
        double rate = 0.0;
    };

    std::array<Slot, slotCount> slots_ {};
    float scratch_[chunkFrames * maximumChannels] {};
    std::atomic<double> streamRate_ { 0.0 };
    std::atomic<int> streamChannels_ { 0 };
    std::atomic<unsigned long> cycles_ { 0 };
};
