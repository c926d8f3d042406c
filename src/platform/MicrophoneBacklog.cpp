/*
 * The producer calls push or pushSilence, and each call feeds two sides in turn. store writes into
 * the SampleRing that take later drains. capture times each piece against HostClock and hands it
 * to the sink. capture compares the frames that should have come (behind) with the least lag that
 * recent windows saw (noteBehind), and holds pieces that follow a stall in held_ until settle
 * releases silence and then those frames. On the consumer's side, take first acts on overflows the
 * producer flagged, then trims excess or pads shortfall.
 */
#include "platform/MicrophoneBacklog.h"

#include "platform/HostClock.h"

#include <algorithm>
#include <cstring>
#include <utility>

// Counts and sizes are clamped to at least 1 and a non-positive rate becomes 44100, so no buffer
// is empty and ticksPerFrame_ never divides by zero. held_ holds longestHoldSeconds of frames, for
// example 8 × 48000 frames per channel.
MicrophoneBacklog::MicrophoneBacklog(int channels, int largestChunkFrames, int capacityFrames, double rate)
    : channels_(static_cast<size_t>(std::max(channels, 1)))
    , rate_(rate > 0 ? rate : 44100.0)
    , ring_(static_cast<size_t>(std::max(capacityFrames, 1)) * channels_)
    , chunk_(static_cast<size_t>(std::max(largestChunkFrames, 1)) * channels_)
    , silence_(4096 * channels_, 0.0f)
    , ticksPerFrame_(HostClock::ticksPerSecond() / rate_)
    , stallTicks_(static_cast<uint64_t>(stallSeconds * HostClock::ticksPerSecond()))
    , settleTicks_(static_cast<uint64_t>(settleSeconds * HostClock::ticksPerSecond()))
    , latencyWindowTicks_(static_cast<uint64_t>(latencyWindowSeconds * HostClock::ticksPerSecond()))
    , held_(static_cast<size_t>(longestHoldSeconds * rate_) * channels_)
{
}

void MicrophoneBacklog::push(const float* samples, size_t frames, uint64_t hostTime) noexcept
{
    // The render's side is written before the sink sees the frames.
    store(samples, frames);
    capture(samples, frames, hostTime);
}

void MicrophoneBacklog::pushSilence(size_t frames, uint64_t hostTime) noexcept
{
    store(nullptr, frames);
    // A reported hole counts both as a gap and as a hole, so holeFrames is always part of
    // gapFrames.
    gaps_.fetch_add(frames, std::memory_order_relaxed);
    holes_.fetch_add(frames, std::memory_order_relaxed);
    capture(nullptr, frames, hostTime);
}

void MicrophoneBacklog::store(const float* samples, size_t frames) noexcept
{
    if (samples) {
        // Sizes here are in samples, not frames. A partial write is counted as one overflow, and
        // the release ordering pairs with the acquire load in take.
        if (ring_.write(samples, frames * channels_) < frames * channels_)
            overflows_.fetch_add(1, std::memory_order_release);
        return;
    }
    // Silence is written in pieces of at most silence_.size() samples and stops at the first piece
    // that does not fit whole.
    for (size_t left = frames * channels_; left > 0;) {
        const size_t count = std::min(left, silence_.size());
        if (ring_.write(silence_.data(), count) < count) {
            overflows_.fetch_add(1, std::memory_order_release);
            return;
        }
        left -= count;
    }
}

void MicrophoneBacklog::capture(const float* samples, size_t frames, uint64_t hostTime) noexcept
{
    if (!captureSink_ || frames == 0)
        return;
    // With no time known, the piece goes straight to the sink without stall handling or latency
    // tracking.
    if (hostTime == 0) {
        hand(hostTime, samples, frames);
        return;
    }
    if (!timed_) {
        timed_ = true;
        // The start is placed one piece's length before its arrival, clamped so the unsigned
        // subtraction cannot wrap. With 500 ticks per frame, 480 frames put it 240000 ticks
        // earlier.
        startTicks_
            = hostTime - std::min(hostTime, static_cast<uint64_t>(static_cast<double>(frames) * ticksPerFrame_));
        lastTicks_ = hostTime;
        handed_ = 0;
        leastBehindNow_ = 0;
        leastBehindBefore_ = 0;
        windowStartTicks_ = hostTime;
    } else if (!holding_ && hostTime > lastTicks_ && hostTime - lastTicks_ >= stallTicks_) {
        // Nothing came for a while: held until it is clear whether the frames of that time
        // come late (a server that kept recording) or not at all.
        holding_ = true;
        stallStartTicks_ = lastTicks_;
        caughtUpTicks_ = hostTime;
        // The starting point from which catching up is measured.
        leastMissing_ = behind(hostTime) - usualBehind();
        heldFrames_ = 0;
    }
    lastTicks_ = std::max(lastTicks_, hostTime);
    if (holding_) {
        const size_t room = held_.size() / channels_ - heldFrames_;
        if (frames <= room) {
            float* into = held_.data() + heldFrames_ * channels_;
            if (samples)
                std::memcpy(into, samples, frames * channels_ * sizeof(float));
            else
                std::memset(into, 0, frames * channels_ * sizeof(float));
            heldFrames_ += frames;
            // What is still missing beyond the capture's usual latency, with these frames.
            const double missing = behind(hostTime) - usualBehind();
            // Progress of more than catchUpSeconds (240 frames at 48000 Hz) restarts the settle
            // timer.
            if (missing < leastMissing_ - catchUpSeconds * rate_) {
                leastMissing_ = missing;
                caughtUpTicks_ = hostTime;
            }
            leastMissing_ = std::min(leastMissing_, missing);
            // The stall settles once less than smallestGapSeconds is missing (2400 frames at 48000
            // Hz), or once no progress has come for settleTicks_.
            if (leastMissing_ < smallestGapSeconds * rate_ || hostTime - caughtUpTicks_ >= settleTicks_)
                settle(hostTime, leastMissing_);
            return;
        }
        // No room to wait longer: what is missing now is taken as lost.
        settle(hostTime, leastMissing_);
    }
    hand(hostTime, samples, frames);
    noteBehind(hostTime);
}

void MicrophoneBacklog::settle(uint64_t hostTime, double missing) noexcept
{
    // Shortfalls under smallestGapSeconds count as latency and add no silence. The missing count
    // is truncated to whole frames and stamped at the stall's start.
    if (missing >= smallestGapSeconds * rate_) {
        const auto frames = static_cast<size_t>(missing);
        gaps_.fetch_add(frames, std::memory_order_relaxed);
        hand(stallStartTicks_, nullptr, frames);
    }
    const size_t held = std::exchange(heldFrames_, 0);
    holding_ = false;
    if (held > 0)
        hand(hostTime, held_.data(), held);
    // handed_ now includes both the silence and the held frames, so behind() drops back.
    noteBehind(hostTime);
}

void MicrophoneBacklog::noteBehind(uint64_t hostTime) noexcept
{
    // Unsigned difference, so a hostTime earlier than the window start would wrap around and open
    // a new window.
    if (hostTime - windowStartTicks_ >= latencyWindowTicks_) {
        // A new window: the one before it still counts, so that the latency is always that
        // of at least one whole window.
        windowStartTicks_ = hostTime;
        leastBehindBefore_ = leastBehindNow_;
        leastBehindNow_ = behind(hostTime);
        return;
    }
    leastBehindNow_ = std::min(leastBehindNow_, behind(hostTime));
}

void MicrophoneBacklog::restartCapture() noexcept
{
    const size_t held = std::exchange(heldFrames_, 0);
    if (holding_ && held > 0)
        hand(lastTicks_, held_.data(), held);
    holding_ = false;
    // With timed_ false, the next timed piece sets a new start and resets handed_ and the latency
    // windows.
    timed_ = false;
}

void MicrophoneBacklog::hand(uint64_t hostTime, const float* samples, size_t frames) noexcept
{
    // handed_ is counted before the call, so behind() already includes these frames.
    handed_ += static_cast<double>(frames);
    captureSink_(captureContext_, hostTime, samples, frames);
}

double MicrophoneBacklog::behind(uint64_t hostTime) const noexcept
{
    // For example, 1000000 ticks since the start at 500 ticks per frame give 2000 frames elapsed;
    // with 1500 handed and 200 held, behind() returns 300.
    const double elapsed = static_cast<double>(hostTime - std::min(hostTime, startTicks_)) / ticksPerFrame_;
    return elapsed - handed_ - static_cast<double>(heldFrames_);
}

void MicrophoneBacklog::skip(size_t samples) noexcept
{
    while (samples > 0) {
        // chunk_ serves only as scratch space for the discarded samples.
        const size_t read = ring_.read(chunk_.data(), std::min(samples, chunk_.size()));
        if (read == 0)
            return;
        samples -= read;
    }
}

const float* MicrophoneBacklog::take(int frames, int backlogFrames) noexcept
{
    const size_t wanted = std::min(static_cast<size_t>(std::max(frames, 0)) * channels_, chunk_.size());
    const size_t backlog = static_cast<size_t>(std::max(backlogFrames, 0)) * channels_;
    const unsigned overflows = overflows_.load(std::memory_order_acquire);
    // Everything still waiting is older than frames that were lost, so all of it is dropped.
    if (overflows != overflowsSeen_) {
        // Newer frames were lost: all that waits is older than they were.
        overflowsSeen_ = overflows;
        const size_t waiting = ring_.readable();
        skipped_.fetch_add(waiting / channels_, std::memory_order_relaxed);
        skip(waiting);
    }
    size_t available = ring_.readable();
    if (available > wanted + backlog) {
        // Stereo, a 512-frame chunk and a 1000-frame backlog: with 5000 samples available, 2976
        // are skipped, which leaves 2024 samples, that is 512 + 500 frames.
        size_t excess = available - wanted - backlog / 2;
        excess -= excess % channels_;
        skipped_.fetch_add(excess / channels_, std::memory_order_relaxed);
        skip(excess);
        available = ring_.readable();
    }
    // When samples are short, the lag is the chunk itself, because padding comes first.
    lag_.store(static_cast<int>(std::max(available, wanted) / channels_), std::memory_order_relaxed);
    if (available >= wanted) {
        ring_.read(chunk_.data(), wanted);
    } else {
        const size_t missing = wanted - available;
        padded_.fetch_add(missing / channels_, std::memory_order_relaxed);
        // Silence fills the front and the newest frames end the chunk.
        std::memset(chunk_.data(), 0, missing * sizeof(float));
        ring_.read(chunk_.data() + missing, available);
    }
    return chunk_.data();
}

// Only the ring is emptied; the counters and the capture's timing are kept.
void MicrophoneBacklog::clear() noexcept { skip(ring_.readable()); }
