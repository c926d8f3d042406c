#include "platform/DrivenAudioDevice.h"

DrivenAudioDevice::DrivenAudioDevice(
    const AudioStreamDescription& description, const AudioDeviceOptions& options, QObject* parent)
    : AudioDevice(description, options, parent)
    , hardwareRate_(description.sampleRate)
    , inputEnabled_(options.inputEnabled)
    , inputRate_(description.sampleRate)
{
}

bool DrivenAudioDevice::start(QString* error)
{
    if (!startFailure_.isEmpty()) {
        if (error)
            *error = startFailure_;
        startFailure_.clear();
        return false;
    }
    if (isInputEnabled() && !inputOpenFailure_.isEmpty()) {
        if (error)
            *error = inputOpenFailure_;
        return false;
    }
    running_ = true;
    ++startCount_;
    return true;
}

bool DrivenAudioDevice::setInputEnabled(bool enabled, QString* error)
{
    if (!inputSwitchFailure_.isEmpty()) {
        if (error)
            *error = inputSwitchFailure_;
        inputSwitchFailure_.clear();
        return false;
    }
    if (enabled && running_ && !isInputEnabled() && !inputOpenFailure_.isEmpty()) {
        running_ = false;
        inputEnabled_.store(true, std::memory_order_relaxed);
        if (error)
            *error = inputOpenFailure_;
        return false;
    }
    inputEnabled_.store(enabled, std::memory_order_relaxed);
    return true;
}

void DrivenAudioDevice::setInputRoute(const AudioPortDescription& port, double rate)
{
    inputPort_ = port;
    inputRate_ = rate;
    emit deviceChanged();
}

void DrivenAudioDevice::cycle(
    uint64_t hostTime, int frames, const float* input, int inputChannels, float* output, int outputChannels)
{
    if (!running_)
        return;
    if (isInputEnabled() && inputReceiver_ && input)
        inputReceiver_(hostTime, frames, input, inputChannels);
    if (outputRenderer_ && output)
        outputRenderer_(hostTime, frames, output, outputChannels);
}

void DrivenAudioDevice::interruptStream()
{
    if (!running_)
        return;
    running_ = false;
    emit interrupted();
}
