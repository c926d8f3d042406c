#pragma once

#include <QObject>
#include <array>
#include <atomic>
#include <cstddef>

class QSocketNotifier;

// Hands small records from the audio render thread to the main thread.
//
// post() copies the record into a fixed slot and wakes the main thread through an
// eventfd: it never allocates, never blocks and never logs, so the render thread
// may call it. One producer (the render thread) and one consumer (the main thread).
// A full queue refuses the record; the caller decides what that means.
class RealtimeMessageQueue : public QObject {
    Q_OBJECT
public:
    static constexpr std::size_t maxRecordSize = 64;
    static constexpr std::size_t capacity = 32;
    using Handler = void (*)(const void* record, std::size_t size);

    explicit RealtimeMessageQueue(QObject* parent = nullptr);
    ~RealtimeMessageQueue() override;

    // Render thread. Returns false when the record is too large or the queue is full.
    bool post(Handler handler, const void* record, std::size_t size);

    // Main thread: calls the handlers of every record posted so far, in order.
    // Runs by itself from the event loop; tests may call it directly.
    void deliverPending();

private:
    struct Slot {
        Handler handler = nullptr;
        std::size_t size = 0;
        alignas(std::max_align_t) unsigned char bytes[maxRecordSize];
    };

    std::array<Slot, capacity> slots_ {};
    std::atomic<std::size_t> writeIndex_ { 0 };
    std::atomic<std::size_t> readIndex_ { 0 };
    int wakeFd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};
