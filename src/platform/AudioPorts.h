#pragma once

#include "platform/AudioDevice.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>

// One port of a sound device: the microphones of a laptop's built-in capture device
// ("Internal Microphone", "Headset Microphone"), or its speakers and headphone jack.
struct AudioPort {
    QString name; // the sound server's name for it ("analog-input-internal-mic")
    QString description; // what the musician reads ("Internal Microphone")
    bool builtInMicrophone = false;

    bool operator==(const AudioPort&) const = default;
};

// One of the sound server's devices for one direction (a source or a sink), with its
// ports and the one in use.
struct AudioPortDevice {
    QString name; // the sound server's name for the device
    QString description;
    QList<AudioPort> ports;
    QString activePort; // the name of the port in use; empty when none is
    bool isDefault = false; // the server's default for its direction
    int alsaCard = -1; // the ALSA card and device it drives; -1 when the server names none
    int alsaDevice = -1;

    bool isValid() const { return !name.isEmpty(); }
    bool operator==(const AudioPortDevice&) const = default;
};

// The desktop's input and output devices with their ports, as the sound server (PipeWire
// or PulseAudio) reports them, and the choice of the port in use. A musician switches
// between a laptop's built-in microphone and a headset's, or its speakers and headphones,
// this way. Where no sound server answers there are no devices and so no ports.
//
// Main thread only; `changed` comes on the main thread, completions too.
class AudioPorts : public QObject {
    Q_OBJECT
public:
    enum class Direction { input, output };
    using Completion = std::function<void(bool done, const QString& error)>;

    using QObject::QObject;

    // The server's devices of that direction (the monitors of its outputs left out).
    virtual QList<AudioPortDevice> devices(Direction direction) const = 0;
    // The current default device of that direction (invalid when there is none).
    AudioPortDevice device(Direction direction) const;
    // The server's device that a stream's device reaches (invalid when there is none): the
    // default one for a stream through the server; for a stream straight on a sound card,
    // the device on that card (and on that card device, where the server names one).
    AudioPortDevice deviceFor(Direction direction, const AudioPortDescription& streamDevice) const;
    // Asks the server to use that port of that device. `done` comes later, with the
    // server's answer: false and the reason when it refused (an unknown device or port, no
    // server). A change that took effect is also reported through `changed`.
    virtual void setActivePort(Direction direction, const QString& device, const QString& port, Completion done) = 0;

    // The installed ports (the sound server's, made on first use, unless one was set).
    static AudioPorts& shared();
    // Installs ports for the whole process (nullptr: the sound server's again). The caller
    // keeps ownership.
    static void setShared(AudioPorts* ports);

signals:
    // A device or port changed: another default device, a port chosen or plugged in, the
    // server gone or back.
    void changed();
};
