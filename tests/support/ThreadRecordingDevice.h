#pragma once

#include "platform/DrivenAudioDevice.h"

#include <QStringList>
#include <QThread>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

// A driven device that notes the thread of every call made to it (but the real-time ones,
// sampleRate() and isInputEnabled(), which any thread may make), to check that none runs
// on the window's thread. A test may hold start() on a latch: the call then waits until
// released, as a start waits on a sound server that does not answer.
class ThreadRecordingDevice : public DrivenAudioDevice {
    Q_OBJECT
public:
    struct Call {
        QString member;
        QThread* thread;
    };
    // The calls of every device that writes to it, kept after the devices are gone.
    class Log {
    public:
        void add(const char* member);
        std::vector<Call> calls() const;
        // The members called on this thread.
        QStringList callsOn(const QThread* thread) const;

    private:
        mutable std::mutex mutex_;
        std::vector<Call> calls_;
    };

    ThreadRecordingDevice(
        const AudioStreamDescription& description, const AudioDeviceOptions& options, std::shared_ptr<Log> log);
    ~ThreadRecordingDevice() override;

    // Holds every start() from now until release().
    void holdStarts();
    void release();
    // A start() is being held.
    bool isHoldingAStart() const;

    void setPreferredBufferDuration(double seconds) override;
    int maximumFramesPerCallback() const override;
    double outputLatency() const override;
    double inputLatency() const override;
    double inputSampleRate() const override;
    AudioPortDescription currentInputPort() const override;
    AudioPortDescription currentOutputPort() const override;
    QStringList inputDeviceNames() const override;
    QStringList outputDeviceNames() const override;
    bool rescanDevices(QString* error) override;
    bool start(QString* error) override;
    void stop() override;
    bool isRunning() const override;
    bool canReconnect() const override;
    bool setInputEnabled(bool enabled, QString* error) override;
    QString inputDropReason() const override;

private:
    void note(const char* member) const { log_->add(member); }

    std::shared_ptr<Log> log_;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool holding_ = false;
    bool holdingAStart_ = false;
};
