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

AudioPortDevice AudioPorts::device(Direction direction) const
{
    for (const AudioPortDevice& candidate : devices(direction))
        if (candidate.isDefault)
            return candidate;
    return {};
}

AudioPortDevice AudioPorts::deviceFor(Direction direction, const AudioPortDescription& streamDevice) const
{
    using Route = AudioPortDescription::ServerRoute;
    switch (streamDevice.route) {
    case Route::none:
        return {};
    case Route::serverDefault:
        return device(direction);
    case Route::soundCard:
        break;
    }
    // A card's devices: the one on the stream's card device, else the only one on the card
    // whose device the server does not name.
    AudioPortDevice onCard;
    int candidates = 0;
    for (const AudioPortDevice& candidate : devices(direction)) {
        if (candidate.alsaCard != streamDevice.card)
            continue;
        if (candidate.alsaDevice == streamDevice.cardDevice)
            return candidate;
        if (candidate.alsaDevice < 0) {
            onCard = candidate;
            ++candidates;
        }
    }
    return candidates == 1 ? onCard : AudioPortDevice {};
}
