/*
 * Every overridden member first records its name and the calling thread in the shared Log, then
 * forwards to DrivenAudioDevice, so a call is recorded even if it later blocks or fails. The Log
 * has its own mutex because several devices and threads may write to it at once. The device's
 * mutex guards only the hold flags. A test calls holdStarts(), lets start() run on another thread,
 * polls isHoldingAStart(), and then calls release() to let the start go on.
 */
#include "support/ThreadRecordingDevice.h"

ThreadRecordingDevice::ThreadRecordingDevice(
    const AudioStreamDescription& description, const AudioDeviceOptions& options, std::shared_ptr<Log> log)
    : DrivenAudioDevice(description, options)
    , log_(std::move(log))
{
    // The constructor and destructor are noted too, so a test can see which thread made and
    // destroyed the device.
    note("ThreadRecordingDevice");
}

ThreadRecordingDevice::~ThreadRecordingDevice() { note("~ThreadRecordingDevice"); }

void ThreadRecordingDevice::Log::add(const char* member)
{
    const std::lock_guard lock(mutex_);
    // QThread::currentThread() is read here, inside add(), so the thread recorded is the one that
    // made the device call.
    calls_.push_back({ QString::fromLatin1(member), QThread::currentThread() });
}

std::vector<ThreadRecordingDevice::Call> ThreadRecordingDevice::Log::calls() const
{
    const std::lock_guard lock(mutex_);
    // This returns a copy taken under the lock, so a reader can walk it while devices keep adding
    // calls.
    return calls_;
}

QStringList ThreadRecordingDevice::Log::callsOn(const QThread* thread) const
{
    QStringList members;
    // This filters the copy from calls(), so the lock is taken once and is not held while the list
    // is built.
    for (const Call& call : calls())
        if (call.thread == thread)
            members << call.member;
    return members;
}

void ThreadRecordingDevice::holdStarts()
{
    const std::lock_guard lock(mutex_);
    holding_ = true;
}

void ThreadRecordingDevice::release()
{
    {
        const std::lock_guard lock(mutex_);
        // The flag is cleared under the lock before notifying, so a start() that wakes is sure to
        // see !holding_ and leave its wait.
        holding_ = false;
    }
    released_.notify_all();
}

bool ThreadRecordingDevice::isHoldingAStart() const
{
    const std::lock_guard lock(mutex_);
    return holdingAStart_;
}

void ThreadRecordingDevice::setPreferredBufferDuration(double seconds)
{
    note("setPreferredBufferDuration");
    DrivenAudioDevice::setPreferredBufferDuration(seconds);
}

int ThreadRecordingDevice::maximumFramesPerCallback() const
{
    note("maximumFramesPerCallback");
    return DrivenAudioDevice::maximumFramesPerCallback();
}

double ThreadRecordingDevice::outputLatency() const
{
    note("outputLatency");
    return DrivenAudioDevice::outputLatency();
}

double ThreadRecordingDevice::inputLatency() const
{
    note("inputLatency");
    return DrivenAudioDevice::inputLatency();
}

double ThreadRecordingDevice::inputSampleRate() const
{
    note("inputSampleRate");
    return DrivenAudioDevice::inputSampleRate();
}

AudioPortDescription ThreadRecordingDevice::currentInputPort() const
{
    note("currentInputPort");
    return DrivenAudioDevice::currentInputPort();
}

AudioPortDescription ThreadRecordingDevice::currentOutputPort() const
{
    note("currentOutputPort");
    return DrivenAudioDevice::currentOutputPort();
}

QStringList ThreadRecordingDevice::inputDeviceNames() const
{
    note("inputDeviceNames");
    return DrivenAudioDevice::inputDeviceNames();
}

QStringList ThreadRecordingDevice::outputDeviceNames() const
{
    note("outputDeviceNames");
    return DrivenAudioDevice::outputDeviceNames();
}

bool ThreadRecordingDevice::rescanDevices(QString* error)
{
    note("rescanDevices");
    return DrivenAudioDevice::rescanDevices(error);
}

bool ThreadRecordingDevice::start(QString* error)
{
    note("start");
    {
        std::unique_lock lock(mutex_);
        // holdingAStart_ follows holding_ only for the length of the wait, so isHoldingAStart() is
        // true only while a start() is actually blocked. When nothing is held, the wait returns at
        // once and the flag goes from false to false.
        holdingAStart_ = holding_;
        released_.wait(lock, [this] { return !holding_; });
        holdingAStart_ = false;
    }
    // The base start runs after the lock is dropped, so a slow start never blocks release() or
    // isHoldingAStart() on another thread.
    return DrivenAudioDevice::start(error);
}

void ThreadRecordingDevice::stop()
{
    note("stop");
    DrivenAudioDevice::stop();
}

bool ThreadRecordingDevice::isRunning() const
{
    note("isRunning");
    return DrivenAudioDevice::isRunning();
}

bool ThreadRecordingDevice::canReconnect() const
{
    note("canReconnect");
    return DrivenAudioDevice::canReconnect();
}

bool ThreadRecordingDevice::setInputEnabled(bool enabled, QString* error)
{
    note("setInputEnabled");
    return DrivenAudioDevice::setInputEnabled(enabled, error);
}

QString ThreadRecordingDevice::inputDropReason() const
{
    note("inputDropReason");
    return DrivenAudioDevice::inputDropReason();
}
