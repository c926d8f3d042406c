#include "platform/InMemoryAudioPorts.h"

#include <QPointer>

AudioPortDevice InMemoryAudioPorts::device(Direction direction) const
{
    return direction == Direction::input ? input_ : output_;
}

void InMemoryAudioPorts::setActivePort(Direction direction, const QString& device, const QString& port, Completion done)
{
    requests_.append({ direction, device, port });
    QString error = refusal_;
    if (error.isEmpty()) {
        const AudioPortDevice& current = slot(direction);
        const bool known = current.name == device
            && std::any_of(current.ports.begin(), current.ports.end(),
                [&port](const AudioPort& candidate) { return candidate.name == port; });
        if (!known)
            error = QStringLiteral("No such entity");
    }
    QPointer<InMemoryAudioPorts> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, direction, port, error, done = std::move(done)] {
            if (error.isEmpty() && self) {
                self->slot(direction).activePort = port;
                emit self->changed();
            }
            if (done)
                done(error.isEmpty(), error);
        },
        Qt::QueuedConnection);
}

void InMemoryAudioPorts::setDevice(Direction direction, const AudioPortDevice& device)
{
    slot(direction) = device;
    emit changed();
}
