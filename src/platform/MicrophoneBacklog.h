#pragma once

#include "platform/SampleRing.h"

#include <atomic>
#include <cstddef>
#include <vector>

// The microphone's frames on their way from a capture callback (the producer) to the render
// (the consumer), which may run on two threads; neither side allocates, locks or waits.
//
// The render takes a chunk of any size up to the largest given at construction. When more
// is waiting than the chunk plus the backlog allowed, the oldest frames are skipped, down to
// half that backlog (so that the next chunks do not skip again at once): whatever happened
// before (a stalled server, a busy machine), the chunk's first frame is never further behind
// the newest captured frame than the backlog plus the chunk. When less is waiting than the
// chunk, silence comes first and the newest frames last. Frames that did not fit (the render
// stopped for longer than the capacity) were newer than all that waits: then what waits is
// dropped too, and silence stands for it.
//
// Skipped frames are not lost: they go, oldest first, to the sink when one is set (the
// recorder keeps every frame the capture delivered, while the patch hears the newest).
class MicrophoneBacklog {
public:
    // Real-time safe: no allocation, lock or wait. `frames` is at most the largest chunk.
    using SkippedSink = void (*)(void* context, const float* samples, size_t frames);

    MicrophoneBacklog(int channels, int largestChunkFrames, int capacityFrames);
    MicrophoneBacklog(const MicrophoneBacklog&) = delete;
    MicrophoneBacklog& operator=(const MicrophoneBacklog&) = delete;

    // Producer: captured frames, or silence for frames the capture lost. What does not fit
    // is dropped.
    void push(const float* samples, size_t frames) noexcept;
    void pushSilence(size_t frames) noexcept;

    // Consumer: the frames of one chunk (at most the largest chunk), at most backlogFrames
    // beyond the chunk behind the newest frame; valid until the next call.
    const float* take(int frames, int backlogFrames) noexcept;
    // Consumer: where the frames take() skips go (nullptr: nowhere). Set before the producer runs.
    void setSkippedSink(SkippedSink sink, void* context) noexcept
    {
        skippedSink_ = sink;
        skippedContext_ = context;
    }
    // Consumer: how many frames wait now.
    size_t waitingFrames() const noexcept { return ring_.readable() / channels_; }
    // Consumer: forgets what waits (while the producer does not run); nothing reaches the sink.
    void clear() noexcept;
    // How far the first frame of the last chunk was behind the newest frame there was then.
    // Any thread.
    int lagFrames() const noexcept { return lag_.load(std::memory_order_relaxed); }

private:
    // `keep`: hand what is skipped to the sink.
    void skip(size_t samples, bool keep) noexcept;

    size_t channels_;
    SampleRing ring_;
    std::vector<float> chunk_;
    std::vector<float> silence_;
    std::atomic<int> lag_ { 0 };
    // Producer: pushes that did not fit whole; the consumer's count of those it has seen.
    std::atomic<unsigned> overflows_ { 0 };
    unsigned overflowsSeen_ = 0;
    SkippedSink skippedSink_ = nullptr;
    void* skippedContext_ = nullptr;
};
