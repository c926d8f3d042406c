#include "platform/MicrophoneBacklog.h"

#include <algorithm>
#include <cstring>

MicrophoneBacklog::MicrophoneBacklog(int channels, int largestChunkFrames, int capacityFrames)
    : channels_(static_cast<size_t>(std::max(channels, 1)))
    , ring_(static_cast<size_t>(std::max(capacityFrames, 1)) * channels_)
    , chunk_(static_cast<size_t>(std::max(largestChunkFrames, 1)) * channels_)
    , silence_(4096 * channels_, 0.0f)
{
}

void MicrophoneBacklog::push(const float* samples, size_t frames) noexcept
{
    if (ring_.write(samples, frames * channels_) < frames * channels_)
        overflows_.fetch_add(1, std::memory_order_release);
}

void MicrophoneBacklog::pushSilence(size_t frames) noexcept
{
    for (size_t left = frames * channels_; left > 0;) {
        const size_t count = std::min(left, silence_.size());
        if (ring_.write(silence_.data(), count) < count) {
            overflows_.fetch_add(1, std::memory_order_release);
            return;
        }
        left -= count;
    }
}

void MicrophoneBacklog::skip(size_t samples, bool keep) noexcept
{
    while (samples > 0) {
        const size_t read = ring_.read(chunk_.data(), std::min(samples, chunk_.size()));
        if (read == 0)
            return;
        if (keep && skippedSink_ && read >= channels_)
            skippedSink_(skippedContext_, chunk_.data(), read / channels_);
        samples -= read;
    }
}

const float* MicrophoneBacklog::take(int frames, int backlogFrames) noexcept
{
    const size_t wanted = std::min(static_cast<size_t>(std::max(frames, 0)) * channels_, chunk_.size());
    const size_t backlog = static_cast<size_t>(std::max(backlogFrames, 0)) * channels_;
    const unsigned overflows = overflows_.load(std::memory_order_acquire);
    if (overflows != overflowsSeen_) {
        // Newer frames were lost: all that waits is older than they were.
        overflowsSeen_ = overflows;
        skip(ring_.readable(), true);
    }
    size_t available = ring_.readable();
    if (available > wanted + backlog) {
        size_t excess = available - wanted - backlog / 2;
        skip(excess - excess % channels_, true);
        available = ring_.readable();
    }
    lag_.store(static_cast<int>(std::max(available, wanted) / channels_), std::memory_order_relaxed);
    if (available >= wanted) {
        ring_.read(chunk_.data(), wanted);
    } else {
        const size_t missing = wanted - available;
        std::memset(chunk_.data(), 0, missing * sizeof(float));
        ring_.read(chunk_.data() + missing, available);
    }
    return chunk_.data();
}

void MicrophoneBacklog::clear() noexcept { skip(ring_.readable(), false); }
