#include "platform/AudioDevice.h"

AudioDevice::AudioDevice(const AudioStreamDescription& description, const AudioDeviceOptions& options, QObject* parent)
    : QObject(parent)
    , description_(description)
    , options_(options)
{
}

AudioDevice::~AudioDevice() = default;

AudioStreamDescription AudioDevice::description() const
{
    AudioStreamDescription current = description_;
    if (options_.useHardwareSampleRate)
        current.sampleRate = sampleRate();
    return current;
}
