#pragma once

#include "platform/AudioPorts.h"

#include <QPointer>

// The ports of the sound server over libpulse (PulseAudio itself, or PipeWire's PulseAudio
// interface), read and chosen through the sound-server device's own connection
// (PulseAudioDevice): one client of ours on the server. It follows the server's sources and
// sinks, which of them are the defaults, and every change of them as that device reads
// them, and hands each new picture to the thread it lives on. With no such device, or no
// server, there are no devices and a choice is refused; the device's reconnects to a server
// that went away and came back bring the devices back.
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

    // The sound-server device's side: its connection to the server, which the port lists
    // read and choose through. The oldest connection still made serves them (the audio device's,
    // not a preview's beside it).
    class Server {
    public:
        virtual ~Server() = default;
        // Asks the server for the port; `done` is answered on `answerTo`'s thread (not at all
        // once that is gone), also when the server goes before it answers. Called with the
        // lists' own lock held: it may take its event loop's lock, never the other way round.
        virtual void setPort(Direction direction, const QString& device, const QString& port, Completion done,
            QPointer<PulseAudioPorts> answerTo)
            = 0;
    };
    // From the device's own thread, never with its event loop's lock held.
    static void serverConnected(Server* server);
    static void serverGone(Server* server);
    // The server's devices as the connection read them last (none: the server went away).
    static void serverDevices(
        Server* server, const QList<AudioPortDevice>& input, const QList<AudioPortDevice>& output);
    // Answers a choice on the lists' thread (nothing when they are gone). Any thread.
    static void answer(const QPointer<PulseAudioPorts>& to, Completion done, bool ok, const QString& error);

private:
    // With the lists' lock held: every list gets the devices, on its own thread.
    static void tellEveryList();
    void receive(const QList<AudioPortDevice>& input, const QList<AudioPortDevice>& output);

    QList<AudioPortDevice> input_;
    QList<AudioPortDevice> output_;
};
