#pragma once

#include "platform/AudioPorts.h"

#include <memory>

// The ports of the sound server over libpulse (PulseAudio itself, or PipeWire's PulseAudio
// interface). It follows the server's sources and sinks, which of them are the defaults,
// and every change of them on a thread of its own and hands each new picture to the main
// thread. It never starts a
// server: with none there are no devices. A server that appears later (announced on the
// session bus) is picked up, and one that goes away and comes back is connected again.
//
// A port counts as the built-in microphone when its name says so ("internal-mic", as
// both servers name a laptop's own microphone: "analog-input-internal-mic"). Ports known
// to be unplugged are left out, unless one is the port in use.
class PulseAudioPorts : public AudioPorts {
    Q_OBJECT
public:
    explicit PulseAudioPorts(QObject* parent = nullptr);
    ~PulseAudioPorts() override;

    QList<AudioPortDevice> devices(Direction direction) const override;
    void setActivePort(Direction direction, const QString& device, const QString& port, Completion done) override;

    struct Connection;

private:
    void connectToServer();
    void receive(const QList<AudioPortDevice>& input, const QList<AudioPortDevice>& output);
    void connectionLost(bool wasReady);

    std::unique_ptr<Connection> connection_;
    QList<AudioPortDevice> input_;
    QList<AudioPortDevice> output_;
};
