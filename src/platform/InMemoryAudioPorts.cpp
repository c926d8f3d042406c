/*
 * Keeps one device list per direction in memory and answers port choices as a server would. Every
 * choice is recorded, checked against the current lists or refused with the set reason, and
 * answered on a later turn of the main loop.
 */
#include "platform/InMemoryAudioPorts.h"

#include <QPointer>
#include <algorithm>

QList<AudioPortDevice> InMemoryAudioPorts::devices(Direction direction) const
{
    return direction == Direction::input ? input_ : output_;
}

void InMemoryAudioPorts::setActivePort(Direction direction, const QString& device, const QString& port, Completion done)
{
    requests_.append({ direction, device, port });
    // A set refusal wins, and the lookup is skipped.
    QString error = refusal_;
    if (error.isEmpty()) {
        const QList<AudioPortDevice>& current = slot(direction);
        // Known only when a device of that name offers a port of that name. For a device "a" with
        // ports "x" and "y", a choice of "a"/"z" fails.
        const bool known = std::any_of(current.begin(), current.end(), [&](const AudioPortDevice& candidate) {
            return candidate.name == device
                && std::any_of(candidate.ports.begin(), candidate.ports.end(),
                    [&port](const AudioPort& offered) { return offered.name == port; });
        });
        if (!known)
            error = QStringLiteral("No such entity");
    }
    QPointer<InMemoryAudioPorts> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, direction, device, port, error, done = std::move(done)] {
            // The lists are walked again at answer time, so a device replaced meanwhile gets no
            // active port, yet the change is still reported.
            if (error.isEmpty() && self) {
                for (AudioPortDevice& candidate : self->slot(direction))
                    if (candidate.name == device)
                        candidate.activePort = port;
                emit self->changed();
            }
            if (done)
                done(error.isEmpty(), error);
        },
        Qt::QueuedConnection);
}

void InMemoryAudioPorts::setDevice(Direction direction, const AudioPortDevice& device)
{
    QList<AudioPortDevice> devices;
    if (device.isValid()) {
        devices.append(device);
        // The lone device is made the default whatever its own flag says.
        devices.front().isDefault = true;
    }
    setDevices(direction, devices);
}

void InMemoryAudioPorts::setDevices(Direction direction, const QList<AudioPortDevice>& devices)
{
    slot(direction) = devices;
    emit changed();
}
