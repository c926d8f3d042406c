#include "platform/AudioDevice.h"

#include "platform/UserDefaults.h"

#include <QRegularExpression>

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
