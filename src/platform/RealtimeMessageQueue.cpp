/*
 * A single-producer, single-consumer queue of fixed-size records. post copies a record into a
 * slot, advances the write counter, then signals an eventfd. The eventfd's socket notifier runs
 * deliverPending on the queue's thread, which drains the slots in order.
 */
#include "platform/RealtimeMessageQueue.h"

#include <QSocketNotifier>
#include <cstring>
#include <sys/eventfd.h>
#include <unistd.h>

RealtimeMessageQueue::RealtimeMessageQueue(QObject* parent)
    : QObject(parent)
{
    // Without an eventfd nothing wakes the consumer; records then wait for a direct
    // deliverPending.
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ >= 0) {
        notifier_ = new QSocketNotifier(wakeFd_, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] {
            uint64_t count = 0;
            // The read resets the eventfd counter, so many posts since the last wake cost one
            // delivery pass that drains them all.
            [[maybe_unused]] ssize_t n = read(wakeFd_, &count, sizeof count);
            deliverPending();
        });
    }
}

RealtimeMessageQueue::~RealtimeMessageQueue()
{
    delete notifier_;
    if (wakeFd_ >= 0)
        close(wakeFd_);
}

bool RealtimeMessageQueue::post(Handler handler, const void* record, std::size_t size)
{
    if (!handler || size > maxRecordSize)
        return false;
    const std::size_t writeAt = writeIndex_.load(std::memory_order_relaxed);
    const std::size_t readAt = readIndex_.load(std::memory_order_acquire);
    // Free-running counters: with capacity 32, writeAt 40 and readAt 8 mean the queue is full.
    if (writeAt - readAt >= capacity)
        return false;
    Slot& slot = slots_[writeAt % capacity];
    slot.handler = handler;
    slot.size = size;
    if (size)
        std::memcpy(slot.bytes, record, size);
    // Release publishes the slot's contents before the consumer can see the new index.
    writeIndex_.store(writeAt + 1, std::memory_order_release);
    if (wakeFd_ >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = write(wakeFd_, &one, sizeof one);
    }
    return true;
}

void RealtimeMessageQueue::deliverPending()
{
    for (;;) {
        const std::size_t readAt = readIndex_.load(std::memory_order_relaxed);
        if (readAt == writeIndex_.load(std::memory_order_acquire))
            return;
        // Copy out first: the handler may run an event loop that delivers again.
        Slot slot = slots_[readAt % capacity];
        // The slot is released before the handler runs, so the producer may reuse it meanwhile.
        readIndex_.store(readAt + 1, std::memory_order_release);
        slot.handler(slot.bytes, slot.size);
    }
}
