/*
 * Builds a Backends set in which jack makes a real JackAudioDevice, alsa makes a DrivenAudioDevice
 * with empty device lists that is gone with alsaFailure, and serverExpected always answers false.
 */
#include "support/JackOnlyDesktop.h"

#include "platform/DrivenAudioDevice.h"
#include "platform/JackAudioDevice.h"

DesktopAudioDevice::Backends jackOnlyDesktop(const QString& alsaFailure)
{
    DesktopAudioDevice::Backends backends;
    backends.jack = [](const AudioStreamDescription& d, const AudioDeviceOptions& o) -> std::unique_ptr<AudioDevice> {
        return std::make_unique<JackAudioDevice>(d, o);
    };
    // alsaFailure is captured by value, so each device alsa makes keeps its text after this
    // function has returned.
    backends.alsa
        = [alsaFailure](const AudioStreamDescription& d, const AudioDeviceOptions& o) -> std::unique_ptr<AudioDevice> {
        auto nothing = std::make_unique<DrivenAudioDevice>(d, o);
        nothing->setDevices({}, {});
        nothing->setGone(alsaFailure);
        return nothing;
    };
    backends.serverExpected = [] { return false; };
    return backends;
}
