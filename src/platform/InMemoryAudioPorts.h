#pragma once

#include "platform/AudioPorts.h"

#include <QHash>
#include <QString>

// Ports without a sound server: whoever holds it sets the devices and what a choice
// answers. A choice is answered on a later turn of the main loop, as a server's is; an
// accepted one then makes its port the active one and reports the change.
class InMemoryAudioPorts : public AudioPorts {
    Q_OBJECT
public:
    struct Request {
        Direction direction;
        QString device;
        QString port;
    };

    using AudioPorts::AudioPorts;

    QList<AudioPortDevice> devices(Direction direction) const override;
    void setActivePort(Direction direction, const QString& device, const QString& port, Completion done) override;

    // Makes a device the only one of a direction, and the default (an invalid one: none),
    // and reports the change.
    void setDevice(Direction direction, const AudioPortDevice& device);
    // Replaces the devices of a direction (their own isDefault says which is the default)
    // and reports the change.
    void setDevices(Direction direction, const QList<AudioPortDevice>& devices);
    // The server refuses every later choice with this reason (empty: it accepts them).
    void refuseChoices(const QString& reason) { refusal_ = reason; }
    const QList<Request>& requests() const { return requests_; }

private:
    QList<AudioPortDevice>& slot(Direction direction) { return direction == Direction::input ? input_ : output_; }

    QList<AudioPortDevice> input_;
    QList<AudioPortDevice> output_;
    QString refusal_;
    QList<Request> requests_;
};
