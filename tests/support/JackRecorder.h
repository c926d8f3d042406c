#pragma once

#include <atomic>
#include <cstddef>
#include <vector>

typedef struct _jack_client jack_client_t;
typedef struct _jack_port jack_port_t;

// A JACK client of the test's own that records one channel of what another client plays:
// its one input port is wired from the first output port whose name matches a pattern (a
// regular expression, as jack_get_ports takes it), and each cycle's frames are kept, up to
// a capacity fixed at the start, on JACK's thread without allocation.
class JackRecorder {
public:
    JackRecorder(const char* clientName, std::size_t capacityFrames);
    ~JackRecorder();
    JackRecorder(const JackRecorder&) = delete;
    JackRecorder& operator=(const JackRecorder&) = delete;

    bool isOpen() const { return client_ != nullptr; }
    // Wires the first matching output port (in JACK's order) to the recorder; true when wired.
    bool connectFrom(const char* portPattern);
    // Recording starts (from empty) and stops; frames() is stable once stopped.
    void start();
    void stop();
    std::vector<float> frames() const;
    double sampleRate() const { return sampleRate_; }

private:
    static int process(unsigned int frames, void* argument);

    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    std::vector<float> buffer_;
    std::atomic<std::size_t> written_ { 0 };
    std::atomic<bool> recording_ { false };
    double sampleRate_ = 0.0;
};
