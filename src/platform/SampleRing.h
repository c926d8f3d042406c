#pragma once

#include <atomic>
#include <cstddef>
#include <vector>

// A lock-free ring of float samples for one producer thread and one consumer
// thread. Neither side allocates, locks or waits: the producer drops what does not
// fit (and says how much it wrote), the consumer takes what is there.
class SampleRing {
public:
    // The capacity is rounded up to a power of two.
    explicit SampleRing(std::size_t minimumCapacity);
    SampleRing(const SampleRing&) = delete;
    SampleRing& operator=(const SampleRing&) = delete;

    std::size_t capacity() const { return buffer_.size(); }

    // Producer side; returns how many samples were written.
    std::size_t write(const float* samples, std::size_t count) noexcept;
    // Consumer side; returns how many samples were read.
    std::size_t read(float* destination, std::size_t count) noexcept;
    // Consumer side: what read() could take now.
    std::size_t readable() const noexcept;

private:
    std::vector<float> buffer_;
    std::size_t mask_ = 0;
    // Free-running counters; the index is the counter masked.
    alignas(64) std::atomic<std::size_t> written_ { 0 };
    alignas(64) std::atomic<std::size_t> read_ { 0 };
};
