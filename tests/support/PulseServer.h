#pragma once

#include "support/SoundServer.h"

// The sound server as PulseAudio itself (see SoundServer): one daemon whose script loads
// the null sinks "spk", "spk2" and "micsink" and the source "mic" remapped from the
// monitor of "micsink".
class PulseServer : public SoundServer {
public:
    // pulseaudio, pacat, parec and pactl (Debian's pulseaudio and pulseaudio-utils) are
    // installed.
    static bool available();

    // Starts the daemon and waits until it takes clients.
    PulseServer();
    ~PulseServer() override;

    QString name() const override { return QStringLiteral("PulseAudio"); }
    // An ALSA configuration whose `default` device is this server (for ALSA_CONFIG_PATH
    // after the system's alsa.conf).
    static const char* alsaConfiguration();

protected:
    bool launch() override;
    QList<QProcess*> daemons() override { return { &daemon_ }; }

private:
    QProcess daemon_;
};
