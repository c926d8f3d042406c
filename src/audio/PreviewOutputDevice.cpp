/*
 * Plays a preview through a slot of the preview mixer instead of through a stream of its own, and
 * reads latency, port and device names from the audio service's snapshot. start attaches to the
 * mixer while the snapshot says audio runs. Otherwise it refuses, or marks a start as owed while
 * the stream may come back. streamChanged runs on each snapshot change: it interrupts a playing
 * preview whose stream stopped, or emits readyToStart for an owed start.
 */
#include "audio/PreviewOutputDevice.h"

#include "audio/AudioService.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

AudioDeviceOptions outputOnly()
{
    AudioDeviceOptions options;
    options.inputEnabled = false;
    options.outputEnabled = true;
    options.useHardwareSampleRate = true;
    return options;
}

} // namespace

PreviewOutputDevice::PreviewOutputDevice(
    AudioService& service, const AudioStreamDescription& description, QObject* parent)
    : AudioDevice(description, outputOnly(), parent)
    , service_(service)
    , mixer_(service.patchHost().previewMixer())
    , rate_(description.sampleRate)
{
    followStreamFormat();
    snapshotConnection_ = connect(&service_, &AudioService::snapshotChanged, this, &PreviewOutputDevice::streamChanged);
}

PreviewOutputDevice::~PreviewOutputDevice()
{
    // The connection is removed before stop, so no snapshot change reaches streamChanged during
    // teardown. stop detaches the slot, so after it the render thread no longer calls this object.
    disconnect(snapshotConnection_);
    stop();
}

std::unique_ptr<AudioDevice> PreviewOutputDevice::make(const AudioStreamDescription& description)
{
    return std::make_unique<PreviewOutputDevice>(AudioService::sharedInstance(), description);
}

double PreviewOutputDevice::outputLatency() const { return service_.snapshot().outputLatency; }

AudioPortDescription PreviewOutputDevice::currentOutputPort() const { return service_.snapshot().currentOutputPort; }

QStringList PreviewOutputDevice::outputDeviceNames() const { return service_.snapshot().outputDeviceNames; }

void PreviewOutputDevice::followStreamFormat()
{
    // The rate the stream's device published, else the one the stream was last configured or
    // ran at (an earlier device's, maybe).
    double rate = service_.snapshot().sampleRate;
    if (rate <= 0.0)
        rate = mixer_.streamRate();
    if (rate > 0.0)
        rate_.store(rate, std::memory_order_relaxed);
    // Delivered at the stream's channel count (the renderer is handed the stream's count
    // whatever this says, and would spread or drop channels).
    if (const int channels = mixer_.streamChannels(); channels > 0)
        description_.channels = std::clamp(channels, 1, 2);
}

bool PreviewOutputDevice::streamMayComeBack() const
{
    const AudioSnapshot& snapshot = service_.snapshot();
    return snapshot.deviceReopening || service_.hasPendingRequests();
}

QString PreviewOutputDevice::streamFailure() const
{
    const AudioSnapshot& snapshot = service_.snapshot();
    // The reasons go from the most specific to the most general: the loss's own reason, the
    // output's failure, a missing device, a bare loss, and otherwise the output is simply off.
    if (snapshot.deviceLost && !snapshot.deviceLossReason.isEmpty())
        return snapshot.deviceLossReason;
    if (!snapshot.outputFailure.isEmpty())
        return snapshot.outputFailure;
    if (!snapshot.hasDevice)
        return QStringLiteral("Veltoro's sound output is not set up yet");
    if (snapshot.deviceLost)
        return QStringLiteral("the sound output stopped");
    return QStringLiteral("Veltoro's sound output is off");
}

bool PreviewOutputDevice::start(QString* error)
{
    refusedForNow_ = false;
    startOwed_ = false;
    // A start while already attached succeeds without doing anything, and the flags cleared above
    // drop any owed start.
    if (slot_ >= 0)
        return true;
    if (!service_.snapshot().audioRunning) {
        if (streamMayComeBack()) {
            refusedForNow_ = true;
            startOwed_ = true;
            if (error)
                *error = QStringLiteral("the sound output is opening");
            return false;
        }
        if (error)
            *error = streamFailure();
        return false;
    }
    followStreamFormat();
    // The slot is attached at the rate just followed, and mixInto compares later cycles against
    // that rate.
    slot_ = mixer_.attach(this, sampleRate());
    if (slot_ < 0) {
        if (error)
            *error = QStringLiteral("too many recordings play at once");
        return false;
    }
    interruptionReason_.clear();
    return true;
}

void PreviewOutputDevice::stop()
{
    startOwed_ = false;
    refusedForNow_ = false;
    // slot_ becomes -1 before detach runs, and detach ignores -1, so stopping a device that never
    // started does nothing.
    mixer_.detach(std::exchange(slot_, -1));
}

bool PreviewOutputDevice::setInputEnabled(bool enabled, QString* error)
{
    if (!enabled)
        return true;
    if (error)
        *error = QStringLiteral("a preview has no microphone");
    return false;
}

void PreviewOutputDevice::streamChanged()
{
    const AudioSnapshot& snapshot = service_.snapshot();
    // A playing preview reacts here only to the stream stopping. A change of rate reaches it
    // through previewRateChanged.
    if (slot_ >= 0) {
        if (!snapshot.audioRunning)
            interrupt(streamFailure());
        return;
    }
    if (!snapshot.audioRunning) {
        if (startOwed_ && !streamMayComeBack()) {
            // The stream will not come by itself: the start owed is tried, and told why it fails.
            startOwed_ = false;
            emit readyToStart();
        }
        return;
    }
    followStreamFormat();
    // The owed start is cleared before readyToStart is emitted, so a start made from its handler
    // begins with nothing owed.
    if (std::exchange(startOwed_, false))
        emit readyToStart();
}

void PreviewOutputDevice::interrupt(const QString& reason)
{
    // stop runs first, so isRunning is already false when interrupted is emitted. The reason
    // survives because stop does not clear it.
    stop();
    interruptionReason_ = reason;
    emit interrupted();
}

// Render thread.
void PreviewOutputDevice::renderPreview(int frames, float* samples, int channels)
{
    if (outputRenderer_)
        outputRenderer_(0, frames, samples, channels);
    else
        std::fill(samples, samples + static_cast<std::ptrdiff_t>(frames) * channels, 0.0f);
}

// Render thread.
void PreviewOutputDevice::previewRateChanged()
{
    PreviewOutputDevice* self = this;
    // The render thread touches no main-thread state here. It posts only the pointer's bytes,
    // which the handler copies back.
    postToMain(&PreviewOutputDevice::rateChangedHandler, &self, sizeof self);
}

void PreviewOutputDevice::rateChangedHandler(const void* record, std::size_t)
{
    PreviewOutputDevice* self = nullptr;
    std::memcpy(&self, record, sizeof self);
    // slot_ is checked again on the main thread, so a preview stopped in the meantime is not
    // interrupted.
    if (self->slot_ >= 0)
        self->interrupt(QStringLiteral("the sound output changed its rate"));
}
