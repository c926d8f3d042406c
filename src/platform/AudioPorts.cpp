#include "platform/AudioPorts.h"

#include "platform/PulseAudioPorts.h"

namespace {

AudioPorts* installedPorts = nullptr;

} // namespace

AudioPorts& AudioPorts::shared()
{
    if (installedPorts)
        return *installedPorts;
    // Made on first use and kept: it holds the connection to the sound server.
    static PulseAudioPorts* server = new PulseAudioPorts;
    return *server;
}

void AudioPorts::setShared(AudioPorts* ports) { installedPorts = ports; }
