#pragma once

#include <QStringList>
#include <atomic>

typedef struct _jack_client jack_client_t;
typedef struct _jack_port jack_port_t;

// A JACK client of the test's own that plays a steady sine from its one output port: a
// microphone at the real pace, which the JACK device offers as a device named after the
// client. It also lists the server's ports, as jack_lsp does.
class JackTone {
public:
    JackTone(const char* clientName, double frequency, float amplitude);
    ~JackTone();
    JackTone(const JackTone&) = delete;
    JackTone& operator=(const JackTone&) = delete;

    bool isOpen() const { return client_ != nullptr; }
    // Wires the tone to every input port whose name matches a pattern (a regular expression,
    // as jack_get_ports takes it) and is not wired yet; the number of such ports wired.
    int connectTo(const char* portPattern);
    // The names of the server's ports that match, inputs or outputs.
    QStringList ports(const char* portPattern, bool inputs) const;

private:
    static int process(unsigned int frames, void* argument);

    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    double step_ = 0.0; // phase per frame, in turns
    double phase_ = 0.0; // JACK's thread only
    float amplitude_ = 0.0f;
};
