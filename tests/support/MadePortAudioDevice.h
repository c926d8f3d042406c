#pragma once

#include "audio/AudioService.h"
#include "platform/PortAudioDevice.h"

#include <atomic>
#include <memory>

// The PortAudio device the audio service makes while this lives (on its audio-control
// thread), for what a test may read of it from its own thread: the gaps it reported
// (xrunCount() is an atomic). The device lives until audio is set up again or ends; the
// plain PortAudio factory is back when this goes.
class MadePortAudioDevice {
public:
    MadePortAudioDevice()
    {
        AudioService::sharedInstance().setDeviceFactory(
            [made = made_](const AudioStreamDescription& description, const AudioDeviceOptions& options) {
                auto device = std::make_unique<PortAudioDevice>(description, options);
                made->store(device.get());
                return device;
            });
    }
    ~MadePortAudioDevice()
    {
        AudioService::sharedInstance().setDeviceFactory(
            [](const AudioStreamDescription& description, const AudioDeviceOptions& options) {
                return std::make_unique<PortAudioDevice>(description, options);
            });
    }
    MadePortAudioDevice(const MadePortAudioDevice&) = delete;
    MadePortAudioDevice& operator=(const MadePortAudioDevice&) = delete;

    // The last device made (nullptr before the first).
    const AudioDevice* device() const { return made_->load(); }

private:
    std::shared_ptr<std::atomic<const AudioDevice*>> made_ = std::make_shared<std::atomic<const AudioDevice*>>(nullptr);
};
