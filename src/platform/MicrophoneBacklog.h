#pragma once

#include "platform/SampleRing.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

// The microphone's frames on their way from a capture callback (the producer) to the render
// (the consumer), which may run on two threads and on two clocks (a USB microphone beside
// built-in speakers); neither side allocates, locks or waits.
//
// The render takes a chunk of any size up to the largest given at construction. When more
// is waiting than the chunk plus the backlog allowed, the oldest frames are skipped, down to
// half that backlog (so that the next chunks do not skip again at once): whatever happened
// before (a stalled server, a busy machine), the chunk's first frame is never further behind
// the newest captured frame than the backlog plus the chunk. When less is waiting than the
// chunk, silence comes first and the newest frames last. Frames that did not fit (the render
// stopped for longer than the capacity) were newer than all that waits: then what waits is
// dropped too, and silence stands for it. Skips and pads are counted.
//
// That is the patch's side, which hears the newest. The take's side is the capture sink: it
// gets every captured frame once, in capture order, as it comes, on the producer's thread,
// and never a skip or a pad of the render's. Silence reaches it only where the capture's own
// timing shows that time passed without frames: a hole the server reported (pushSilence), or
// a stall after which the frames delivered stay behind the time that passed. A stall is held
// until it settles: a server that kept recording hands its frames over late, at once or
// slowly (in large pieces, a starved client, a graph run at a large quantum), and as long
// as the capture still catches up, what is missing may yet come. Once it has stopped
// catching up, what it never caught up (at its best moment, beside its usual latency) goes
// in as silence where the frames are missing, and the held frames after it.
class MicrophoneBacklog {
public:
    // Producer's thread: `frames` captured frames handed over at `hostTime` (HostClock
    // ticks), or nullptr for silence that stands for frames the capture lost.
    using CaptureSink = void (*)(void* context, uint64_t hostTime, const float* samples, size_t frames);

    // A stall is a pause of at least this long between two pieces of the capture. It
    // settles once the capture has caught up to within smallestGapSeconds of its usual
    // latency, or has caught up nothing more (by catchUpSeconds) for settleSeconds; silence
    // goes in only for frames missing beyond smallestGapSeconds. The usual latency is the
    // least the capture ran behind the clock over the last latencyWindowSeconds or so (so
    // that a microphone on a slower clock is not taken for one that lost frames).
    static constexpr double stallSeconds = 0.15;
    static constexpr double settleSeconds = 0.75;
    static constexpr double catchUpSeconds = 0.005;
    static constexpr double smallestGapSeconds = 0.05;
    static constexpr double latencyWindowSeconds = 2.0;
    // The longest the take's side holds frames while a stall settles.
    static constexpr double longestHoldSeconds = 8.0;

    // `rate`: the capture's frames per second.
    MicrophoneBacklog(int channels, int largestChunkFrames, int capacityFrames, double rate = 44100.0);
    MicrophoneBacklog(const MicrophoneBacklog&) = delete;
    MicrophoneBacklog& operator=(const MicrophoneBacklog&) = delete;

    // Set before the producer runs (nullptr: the capture goes only to the render).
    void setCaptureSink(CaptureSink sink, void* context) noexcept
    {
        captureSink_ = sink;
        captureContext_ = context;
    }

    // Producer: captured frames handed over at `hostTime` (HostClock ticks; 0: not known,
    // no stall is looked for), or silence for frames the capture lost (a hole the server
    // reported). What does not fit the render's side is dropped there.
    void push(const float* samples, size_t frames, uint64_t hostTime = 0) noexcept;
    void pushSilence(size_t frames, uint64_t hostTime = 0) noexcept;
    // Producer: a new capture begins (a stream opened anew): a stall still held is handed
    // over as it stands, and the capture's timing starts afresh.
    void restartCapture() noexcept;

    // Consumer: the frames of one chunk (at most the largest chunk), at most backlogFrames
    // beyond the chunk behind the newest frame; valid until the next call.
    const float* take(int frames, int backlogFrames) noexcept;
    // Consumer: how many frames wait now.
    size_t waitingFrames() const noexcept { return ring_.readable() / channels_; }
    // Consumer: forgets what waits (while the producer does not run).
    void clear() noexcept;
    // How far the first frame of the last chunk was behind the newest frame there was then.
    // Any thread.
    int lagFrames() const noexcept { return lag_.load(std::memory_order_relaxed); }
    // Frames the render skipped, and silent frames it was given for want of captured ones,
    // since the backlog was made. Any thread.
    uint64_t skippedFrames() const noexcept { return skipped_.load(std::memory_order_relaxed); }
    uint64_t paddedFrames() const noexcept { return padded_.load(std::memory_order_relaxed); }
    // Silent frames the capture sink got for time that passed without frames. Any thread.
    uint64_t gapFrames() const noexcept { return gaps_.load(std::memory_order_relaxed); }
    // Of those, the frames of holes the server reported (pushSilence). Any thread.
    uint64_t holeFrames() const noexcept { return holes_.load(std::memory_order_relaxed); }

private:
    // Producer: the render's side.
    void store(const float* samples, size_t frames) noexcept;
    // Producer: the take's side, with the stall held until it settles.
    void capture(const float* samples, size_t frames, uint64_t hostTime) noexcept;
    void hand(uint64_t hostTime, const float* samples, size_t frames) noexcept;
    // Hands over the silence for `missing` frames at the stall's start, then the held frames.
    void settle(uint64_t hostTime, double missing) noexcept;
    // Frames that should have come by then, beyond those handed over and held.
    double behind(uint64_t hostTime) const noexcept;
    // How far behind the capture runs at its best: the least of behind() lately.
    double usualBehind() const noexcept { return std::min(leastBehindNow_, leastBehindBefore_); }
    void noteBehind(uint64_t hostTime) noexcept;
    // Consumer.
    void skip(size_t samples) noexcept;

    size_t channels_;
    double rate_;
    SampleRing ring_;
    std::vector<float> chunk_;
    std::vector<float> silence_;
    std::atomic<int> lag_ { 0 };
    std::atomic<uint64_t> skipped_ { 0 };
    std::atomic<uint64_t> padded_ { 0 };
    std::atomic<uint64_t> gaps_ { 0 };
    std::atomic<uint64_t> holes_ { 0 };
    // Producer: pushes that did not fit whole; the consumer's count of those it has seen.
    std::atomic<unsigned> overflows_ { 0 };
    unsigned overflowsSeen_ = 0;

    // Producer: the capture's timing.
    CaptureSink captureSink_ = nullptr;
    void* captureContext_ = nullptr;
    double ticksPerFrame_;
    uint64_t stallTicks_;
    uint64_t settleTicks_;
    bool timed_ = false; // the capture's start is known
    uint64_t startTicks_ = 0; // when its first frame was captured
    uint64_t lastTicks_ = 0; // when the last piece came
    double handed_ = 0; // frames handed to the sink since the start, silence included
    // The least behind() in the latency window now running and in the one before it.
    double leastBehindNow_ = 0;
    double leastBehindBefore_ = 0;
    uint64_t latencyWindowTicks_;
    uint64_t windowStartTicks_ = 0;
    bool holding_ = false; // a stall not settled yet
    uint64_t stallStartTicks_ = 0;
    double leastMissing_ = 0; // the least missing since the stall ended
    uint64_t caughtUpTicks_ = 0; // when the capture last caught up some of it
    std::vector<float> held_; // the frames since the stall ended
    size_t heldFrames_ = 0;
};
