#include "platform/AudioDevice.h"

#include "platform/HostClock.h"
#include "platform/UserDefaults.h"

#include <QRegularExpression>
#include <algorithm>
#include <cstring>

namespace {

const QString inputDeviceKey = QStringLiteral("audioInputDevice");
const QString outputDeviceKey = QStringLiteral("audioOutputDevice");

} // namespace

AudioPortDescription AudioPortDescription::fromAlsaName(const QString& name)
{
    AudioPortDescription port;
    port.name = name;
    static const QStringList throughServer { QStringLiteral("default"), QStringLiteral("pulse"),
        QStringLiteral("pipewire") };
    if (throughServer.contains(name)) {
        port.route = ServerRoute::serverDefault;
        return port;
    }
    static const QRegularExpression card(QStringLiteral("\\(hw:(\\d+),(\\d+)\\)$"));
    const QRegularExpressionMatch match = card.match(name);
    if (match.hasMatch()) {
        port.route = ServerRoute::soundCard;
        port.card = match.captured(1).toInt();
        port.cardDevice = match.captured(2).toInt();
    }
    return port;
}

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

QString AudioDevice::preferredInputDevice()
{
    return UserDefaults::standard().string(inputDeviceKey).value_or(QString());
}

QString AudioDevice::preferredOutputDevice()
{
    return UserDefaults::standard().string(outputDeviceKey).value_or(QString());
}

void AudioDevice::setPreferredInputDevice(const QString& name)
{
    if (name.isEmpty())
        UserDefaults::standard().remove(inputDeviceKey);
    else
        UserDefaults::standard().setString(inputDeviceKey, name);
}

void AudioDevice::setPreferredOutputDevice(const QString& name)
{
    if (name.isEmpty())
        UserDefaults::standard().remove(outputDeviceKey);
    else
        UserDefaults::standard().setString(outputDeviceKey, name);
}

QString AudioDevice::resolvedDevice(const QString& preferred, const QStringList& offered)
{
    return !preferred.isEmpty() && offered.contains(preferred) ? preferred : QString();
}

void AudioDevice::runCycle(uint64_t hostTime, int frames, const float* input, int inputChannels, float* output,
    int outputChannels, double rate, int sliceFrames)
{
    const int slice = std::max(sliceFrames, 1);
    const double ticksPerFrame = rate > 0.0 ? HostClock::ticksPerSecond() / rate : 0.0;
    for (int done = 0; done < frames;) {
        const int count = std::min(slice, frames - done);
        const uint64_t time = hostTime + static_cast<uint64_t>(static_cast<double>(done) * ticksPerFrame);
        if (input && inputReceiver_)
            inputReceiver_(time, count, input + static_cast<std::ptrdiff_t>(done) * inputChannels, inputChannels);
        if (output) {
            float* out = output + static_cast<std::ptrdiff_t>(done) * outputChannels;
            if (outputRenderer_)
                outputRenderer_(time, count, out, outputChannels);
            else
                std::memset(out, 0, static_cast<size_t>(count) * static_cast<size_t>(outputChannels) * sizeof(float));
        }
        done += count;
    }
}
