#pragma once

#include "audio/AudioService.h"
#include "support/Eventually.h"

#include <QObject>
#include <condition_variable>
#include <memory>
#include <mutex>

// Waits until the audio service's control thread has made every request posted so far,
// and handled what the devices told it before them, and the main thread holds the snapshot
// after them (their result signals and alerts have come too). Call with
// ASSERT_NO_FATAL_FAILURE where a failure must end the test.
inline void settleAudio(int timeoutMs = 10000)
{
    AudioService& service = AudioService::sharedInstance();
    const quint64 request = service.refreshSnapshot();
    ASSERT_EVENTUALLY(service.snapshot().requestsDone >= request, timeoutMs);
}

// Holds the audio service's control thread, as a device call that does not return holds
// it, from hold() until release() (or the end of the holder): what is posted to it
// meanwhile waits.
class HeldAudioControl {
public:
    HeldAudioControl() = default;
    HeldAudioControl(const HeldAudioControl&) = delete;
    HeldAudioControl& operator=(const HeldAudioControl&) = delete;
    ~HeldAudioControl() { release(); }

    // Returns once the control thread is held. Call with ASSERT_NO_FATAL_FAILURE.
    void hold()
    {
        auto state = state_;
        state->holding = true;
        auto* holder = new QObject;
        holder->moveToThread(AudioService::sharedInstance().controlThread());
        QMetaObject::invokeMethod(
            holder,
            [state, holder] {
                std::unique_lock lock(state->mutex);
                state->held = true;
                state->released.wait(lock, [&state] { return !state->holding; });
                state->held = false;
                holder->deleteLater();
            },
            Qt::QueuedConnection);
        ASSERT_EVENTUALLY(isHeld(), 10000);
    }
    void release()
    {
        {
            const std::lock_guard lock(state_->mutex);
            state_->holding = false;
        }
        state_->released.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable released;
        bool holding = false;
        bool held = false;
    };
    bool isHeld() const
    {
        const std::lock_guard lock(state_->mutex);
        return state_->held;
    }

    std::shared_ptr<State> state_ = std::make_shared<State>();
};
