#pragma once

#include "audio/AudioService.h"

#include <atomic>
#include <memory>

// The device the audio service makes while this lives (on its audio-control thread), made by
// `factory`, for what a test may read of it from its own thread: the gaps it reported
// (xrunCount() is an atomic). The device lives until audio is set up again or ends; the
// desktop's factory is back when this goes.
class MadeAudioDevice {
public:
    explicit MadeAudioDevice(AudioService::DeviceFactory factory)
    {
        AudioService::sharedInstance().setDeviceFactory(
            [made = made_, factory = std::move(factory)](
                const AudioStreamDescription& description, const AudioDeviceOptions& options) {
                std::unique_ptr<AudioDevice> device = factory(description, options);
                made->store(device.get());
                return device;
            });
    }
    ~MadeAudioDevice() { AudioService::sharedInstance().setDeviceFactory({}); }
    MadeAudioDevice(const MadeAudioDevice&) = delete;
    MadeAudioDevice& operator=(const MadeAudioDevice&) = delete;

    // The last device made (nullptr before the first).
    const AudioDevice* device() const { return made_->load(); }

private:
    std::shared_ptr<std::atomic<const AudioDevice*>> made_ = std::make_shared<std::atomic<const AudioDevice*>>(nullptr);
};
