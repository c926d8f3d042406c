/*
 * Stands in for a real audio device whose render cycles the caller drives. start() checks the
 * failures a test has armed, in a fixed order, and setInputEnabled() reproduces a duplex device's
 * outcomes. The port getters resolve the preferred names against the offered lists. A rescan swaps
 * in the lists armed by setDevicesFoundByRescan and restarts a running stream. The failures from
 * failNextStart and failInputSwitch fire once and clear; the others hold until set again.
 */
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
    // A gone device is checked first, so while it is gone an armed one-shot start failure stays
    // unspent for a later start.
    if (!goneReason_.isEmpty()) {
        if (error)
            *error = goneReason_;
        return false;
    }
    if (!startFailure_.isEmpty()) {
        if (error)
            *error = startFailure_;
        startFailure_.clear();
        return false;
    }
    // An empty reason means no output is refused; the match is on the resolved output name,
    // whether input is on or off.
    if (!refusedOutput_.second.isEmpty() && currentOutputPort().name == refusedOutput_.first) {
        if (error)
            *error = refusedOutput_.second;
        return false;
    }
    if (isInputEnabled() && !inputOpenFailure_.isEmpty()) {
        if (error)
            *error = inputOpenFailure_;
        return false;
    }
    // A refused pair only blocks starts with input on, and only while both resolved names match.
    if (isInputEnabled() && refusedPairing_ && currentInputPort().name == refusedPairing_->input
        && currentOutputPort().name == refusedPairing_->output) {
        if (error)
            *error = refusedPairing_->reason;
        return false;
    }
    // With a drop failure armed, the start succeeds with input switched off and the reason kept
    // for inputDropReason().
    inputDropReason_.clear();
    if (isInputEnabled() && !inputDropFailure_.isEmpty()) {
        inputEnabled_.store(false, std::memory_order_relaxed);
        inputDropReason_ = inputDropFailure_;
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
    // The output keeps running here; the switch fails, the reason is reported and deviceChanged
    // signals the new reason.
    if (enabled && running_ && !isInputEnabled() && !inputDropFailure_.isEmpty()) {
        inputDropReason_ = inputDropFailure_;
        if (error)
            *error = inputDropFailure_;
        emit deviceChanged();
        return false;
    }
    // Like a failed duplex reopen, the stream ends stopped but input stays flagged on, so the next
    // start() fails at the input-open check.
    if (enabled && running_ && !isInputEnabled() && !inputOpenFailure_.isEmpty()) {
        running_ = false;
        inputEnabled_.store(true, std::memory_order_relaxed);
        if (error)
            *error = inputOpenFailure_;
        return false;
    }
    const bool changed = enabled != isInputEnabled();
    inputEnabled_.store(enabled, std::memory_order_relaxed);
    if (changed)
        emit deviceChanged();
    return true;
}

AudioPortDescription DrivenAudioDevice::currentInputPort() const
{
    // With no input list, the port comes from setInputRoute, or the built-in default.
    if (inputDevices_.isEmpty())
        return inputPort_;
    const QString chosen = resolvedDevice(preferredInputDevice(), inputDevices_);
    // When the preference resolves to nothing, the first entry, the system's default, is used.
    return withServerRoute(chosen.isEmpty() ? inputDevices_.first() : chosen);
}

AudioPortDescription DrivenAudioDevice::currentOutputPort() const
{
    if (outputDevices_.isEmpty())
        return {};
    const QString chosen = resolvedDevice(preferredOutputDevice(), outputDevices_);
    return withServerRoute(chosen.isEmpty() ? outputDevices_.first() : chosen);
}

AudioPortDescription DrivenAudioDevice::withServerRoute(const QString& device) const
{
    // An unset route yields a default description, so the name and type are always filled in here.
    AudioPortDescription port = serverRoutes_.value(device);
    port.name = device;
    port.type = AudioPortDescription::Type::Other;
    return port;
}

void DrivenAudioDevice::setDevices(const QStringList& inputs, const QStringList& outputs)
{
    inputDevices_ = inputs;
    outputDevices_ = outputs;
}

void DrivenAudioDevice::setDevicesFoundByRescan(const QStringList& inputs, const QStringList& outputs)
{
    rescanFinds_ = std::make_pair(inputs, outputs);
}

bool DrivenAudioDevice::rescanDevices(QString* error)
{
    ++rescanCount_;
    if (rescanFinds_) {
        setDevices(rescanFinds_->first, rescanFinds_->second);
        rescanFinds_.reset();
    }
    // A rescan restarts a running stream (none of the desktop's devices does: a stand-in for a
    // look that costs the stream a reopen, and a way for tests to make one at a chosen moment).
    if (running_) {
        // Cleared first so that a failed restart leaves the stream stopped, and deviceChanged
        // follows only a successful one.
        running_ = false;
        if (!start(error))
            return false;
        emit deviceChanged();
    }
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
    // The input buffer is withheld while input is off, so the receiver never sees samples from a
    // closed microphone.
    runCycle(hostTime, frames, isInputEnabled() ? input : nullptr, inputChannels, output, outputChannels, sampleRate(),
        maximumFrames_);
}

void DrivenAudioDevice::interruptStream(const QString& reason)
{
    // A stopped device emits nothing, so repeated interruptions signal once.
    if (!running_)
        return;
    // An empty reason takes the one from setGone, which may itself be empty.
    interruptionReason_ = reason.isEmpty() ? goneReason_ : reason;
    running_ = false;
    emit interrupted();
}
