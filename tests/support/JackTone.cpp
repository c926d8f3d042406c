/*
 * Opens a JACK client without starting a server, registers one output port and activates
 * process(). JACK calls process() each cycle to fill that port with amplitude times the sine of a
 * running phase. connectTo() and ports() query the server's list of ports.
 */
#include "support/JackTone.h"

#include <cmath>
#include <jack/jack.h>
#include <numbers>

JackTone::JackTone(const char* clientName, double frequency, float amplitude)
    : amplitude_(amplitude)
{
    client_ = jack_client_open(clientName, JackNoStartServer, nullptr);
    if (!client_)
        return;
    // The phase advances in turns per frame: 441 Hz at 44100 Hz gives 0.01, which is one period
    // per 100 frames.
    step_ = frequency / jack_get_sample_rate(client_);
    port_ = jack_port_register(client_, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    if (!port_ || jack_set_process_callback(client_, &JackTone::process, this) != 0 || jack_activate(client_) != 0) {
        jack_client_close(client_);
        client_ = nullptr;
    }
}

JackTone::~JackTone()
{
    if (!client_)
        return;
    jack_deactivate(client_);
    jack_client_close(client_);
}

int JackTone::connectTo(const char* portPattern)
{
    if (!client_)
        return 0;
    const char** found = jack_get_ports(client_, portPattern, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput);
    int wired = 0;
    for (int i = 0; found && found[i]; ++i) {
        // Ports the tone already feeds are skipped, so repeated calls count only new connections.
        if (jack_port_connected_to(port_, found[i]))
            continue;
        if (jack_connect(client_, jack_port_name(port_), found[i]) == 0)
            ++wired;
    }
    jack_free(found);
    return wired;
}

QStringList JackTone::ports(const char* portPattern, bool inputs) const
{
    QStringList names;
    if (!client_)
        return names;
    const char** found
        = jack_get_ports(client_, portPattern, JACK_DEFAULT_AUDIO_TYPE, inputs ? JackPortIsInput : JackPortIsOutput);
    for (int i = 0; found && found[i]; ++i)
        names << QString::fromUtf8(found[i]);
    jack_free(found);
    return names;
}

int JackTone::process(unsigned int frames, void* argument)
{
    auto* self = static_cast<JackTone*>(argument);
    auto* out = static_cast<float*>(jack_port_get_buffer(self->port_, frames));
    for (unsigned int i = 0; i < frames; ++i) {
        out[i] = self->amplitude_ * static_cast<float>(std::sin(2.0 * std::numbers::pi * self->phase_));
        self->phase_ += self->step_;
        // Wrapping the phase into [0, 1) keeps it small, so its precision does not drop as playing
        // goes on.
        self->phase_ -= std::floor(self->phase_);
    }
    return 0;
}
