#pragma once

#include "support/SoundServer.h"

// The sound server as PipeWire with its PulseAudio front end (see SoundServer): pipewire,
// wireplumber and pipewire-pulse on a session bus of their own (dbus-daemon), with the
// null sinks "spk", "spk2" and "micsink" made by support.null-audio-sink nodes in a
// pipewire.conf.d drop-in, and the source "mic" remapped from the monitor of "micsink"
// through the front end. Suspend and kill reach all of its daemons.
class PipeWireServer : public SoundServer {
public:
    // pipewire, wireplumber, pipewire-pulse, dbus-daemon and the pulseaudio-utils clients
    // are installed.
    static bool available();

    // Starts the bus and the daemons and waits until the server takes clients.
    PipeWireServer();
    ~PipeWireServer() override;

    QString name() const override { return QStringLiteral("PipeWire"); }
    // Runs the graph at that quantum (in frames of the graph's rate) from now on, as a
    // machine's configuration or a client that asks for it does; 0 lets the graph choose
    // again. True when PipeWire took the setting.
    bool forceQuantum(int frames);

protected:
    bool launch() override;
    QList<QProcess*> daemons() override { return { &pulse_, &sessionManager_, &pipewire_ }; }

private:
    QProcess bus_;
    QProcess pipewire_;
    QProcess sessionManager_;
    QProcess pulse_;
};
