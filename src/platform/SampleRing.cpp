/*
 * A lock-free ring for one producer and one consumer. Two free-running counters, each stored by
 * its own side with release and read by the other with acquire, index a power-of-two buffer
 * through a mask. Each transfer is split into two copies where it wraps.
 */
#include "platform/SampleRing.h"

#include <algorithm>
#include <cstring>

namespace {
std::size_t powerOfTwoAtLeast(std::size_t n)
{
    std::size_t p = 1;
    // For example, 100 becomes 128, so masking can stand in for a modulo.
    while (p < n)
        p <<= 1;
    return p;
}
}

SampleRing::SampleRing(std::size_t minimumCapacity)
    : buffer_(powerOfTwoAtLeast(std::max<std::size_t>(minimumCapacity, 2)))
    , mask_(buffer_.size() - 1)
{
}

std::size_t SampleRing::write(const float* samples, std::size_t count) noexcept
{
    const std::size_t head = written_.load(std::memory_order_relaxed);
    const std::size_t tail = read_.load(std::memory_order_acquire);
    // Free space is capacity minus what is unread; the unsigned difference stays correct after the
    // counters wrap.
    const std::size_t n = std::min(count, buffer_.size() - (head - tail));
    const std::size_t start = head & mask_;
    // Capacity 8, head 14, tail 10: four slots are free and start is 6, so the first 2 samples go
    // to slots 6 and 7 and the other 2 to slots 0 and 1.
    const std::size_t first = std::min(n, buffer_.size() - start);
    std::memcpy(buffer_.data() + start, samples, first * sizeof(float));
    std::memcpy(buffer_.data(), samples + first, (n - first) * sizeof(float));
    written_.store(head + n, std::memory_order_release);
    return n;
}

std::size_t SampleRing::read(float* destination, std::size_t count) noexcept
{
    const std::size_t tail = read_.load(std::memory_order_relaxed);
    const std::size_t head = written_.load(std::memory_order_acquire);
    // Takes at most what the producer has published, so an empty ring yields 0 and both copies
    // move nothing.
    const std::size_t n = std::min(count, head - tail);
    const std::size_t start = tail & mask_;
    const std::size_t first = std::min(n, buffer_.size() - start);
    std::memcpy(destination, buffer_.data() + start, first * sizeof(float));
    std::memcpy(destination + first, buffer_.data(), (n - first) * sizeof(float));
    read_.store(tail + n, std::memory_order_release);
    return n;
}

std::size_t SampleRing::readable() const noexcept
{
    // Only the consumer stores read_, so its own relaxed load is current here.
    return written_.load(std::memory_order_acquire) - read_.load(std::memory_order_relaxed);
}
