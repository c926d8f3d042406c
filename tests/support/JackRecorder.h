#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

class AudioDevice;
typedef struct _jack_client jack_client_t;
typedef struct _jack_port jack_port_t;

// A JACK client of the test's own that records one channel of what another client plays:
// its one input port is wired from the first output port whose name matches a pattern (a
// regular expression, as jack_get_ports takes it), and each cycle's frames are kept, up to
// a capacity fixed at the start, on JACK's thread without allocation.
//
// It also notes where in the recording the machine may have made a gap: the first frame of
// each cycle by which the server reported an xrun (its xrun callback) or a watched device
// counted one (AudioDevice::xrunCount), so that a gap there is not taken for ours.
class JackRecorder {
public:
    JackRecorder(const char* clientName, std::size_t capacityFrames);
    ~JackRecorder();
    JackRecorder(const JackRecorder&) = delete;
    JackRecorder& operator=(const JackRecorder&) = delete;

    bool isOpen() const { return client_ != nullptr; }
    // Wires the first matching output port (in JACK's order) to the recorder; true when wired.
    bool connectFrom(const char* portPattern);
    // The device whose reported xruns are noted too; set while not recording. It must
    // outlive the recording.
    void watchXruns(const AudioDevice* device) { device_.store(device); }
    // Recording starts (from empty) and stops; frames() and xrunFrames() are stable once stopped.
    void start();
    void stop();
    std::vector<float> frames() const;
    std::size_t framesRecorded() const { return written_.load(); }
    // The frames of the recording at which an xrun was reported, in order.
    std::vector<std::size_t> xrunFrames() const;
    // The xruns the server reported since the recorder opened.
    uint64_t serverXruns() const { return serverXruns_.load(); }
    double sampleRate() const { return sampleRate_; }

private:
    static int process(unsigned int frames, void* argument);
    static int xrun(void* argument);
    uint64_t reportedXruns() const;

    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    std::vector<float> buffer_;
    std::atomic<std::size_t> written_ { 0 };
    std::atomic<bool> recording_ { false };
    double sampleRate_ = 0.0;
    std::atomic<const AudioDevice*> device_ { nullptr };
    std::atomic<uint64_t> serverXruns_ { 0 };
    // JACK's thread only while recording.
    uint64_t lastReported_ = 0;
    std::vector<std::size_t> xrunFrames_ = std::vector<std::size_t>(4096);
    std::atomic<std::size_t> xrunsNoted_ { 0 };
};
