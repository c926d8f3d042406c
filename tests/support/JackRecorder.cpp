/*
 * Records one JACK input port into a buffer sized once in the constructor, which opens a client
 * without starting a server and activates it. connectFrom() wires a source, and start() and stop()
 * gate process(), which JACK calls each cycle. Each cycle appends frames up to capacity. When the
 * summed xrun count of the server callback and the watched device changed since the previous
 * cycle, it also notes the write position. The counters are atomics that the test thread reads.
 */
#include "support/JackRecorder.h"

#include "platform/AudioDevice.h"

#include <algorithm>
#include <jack/jack.h>

JackRecorder::JackRecorder(const char* clientName, std::size_t capacityFrames)
    : buffer_(capacityFrames, 0.0f)
{
    client_ = jack_client_open(clientName, JackNoStartServer, nullptr);
    if (!client_)
        return;
    sampleRate_ = jack_get_sample_rate(client_);
    port_ = jack_port_register(client_, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    // Any failing step closes the client and leaves it null, so isOpen() is false and
    // connectFrom() refuses.
    if (!port_ || jack_set_process_callback(client_, &JackRecorder::process, this) != 0
        || jack_set_xrun_callback(client_, &JackRecorder::xrun, this) != 0 || jack_activate(client_) != 0) {
        jack_client_close(client_);
        client_ = nullptr;
    }
}

JackRecorder::~JackRecorder()
{
    if (!client_)
        return;
    jack_deactivate(client_);
    jack_client_close(client_);
}

bool JackRecorder::connectFrom(const char* portPattern)
{
    if (!client_)
        return false;
    const char** ports = jack_get_ports(client_, portPattern, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
    const bool wired = ports && ports[0] && jack_connect(client_, ports[0], jack_port_name(port_)) == 0;
    jack_free(ports);
    return wired;
}

void JackRecorder::start()
{
    recording_ = false;
    written_ = 0;
    xrunsNoted_ = 0;
    // Taking the current total as the baseline keeps xruns from before this start out of the
    // recording's list of gaps.
    lastReported_ = reportedXruns();
    recording_ = true;
}

void JackRecorder::stop() { recording_ = false; }

std::vector<float> JackRecorder::frames() const
{
    const std::size_t count = written_.load();
    return { buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(count) };
}

std::vector<std::size_t> JackRecorder::xrunFrames() const
{
    const std::size_t count = xrunsNoted_.load();
    return { xrunFrames_.begin(), xrunFrames_.begin() + static_cast<std::ptrdiff_t>(count) };
}

uint64_t JackRecorder::reportedXruns() const
{
    const AudioDevice* device = device_.load();
    return serverXruns_.load() + (device ? device->xrunCount() : 0);
}

int JackRecorder::xrun(void* argument)
{
    static_cast<JackRecorder*>(argument)->serverXruns_.fetch_add(1);
    return 0;
}

int JackRecorder::process(unsigned int frames, void* argument)
{
    auto* self = static_cast<JackRecorder*>(argument);
    if (!self->recording_.load())
        return 0;
    const std::size_t at = self->written_.load();
    const uint64_t reported = self->reportedXruns();
    // Several xruns between two cycles note a single frame, and once the 4096 slots of xrunFrames_
    // are used, further ones are dropped.
    if (reported != self->lastReported_) {
        self->lastReported_ = reported;
        const std::size_t noted = self->xrunsNoted_.load();
        if (noted < self->xrunFrames_.size()) {
            self->xrunFrames_[noted] = at;
            self->xrunsNoted_.store(noted + 1);
        }
    }
    const auto* in = static_cast<const float*>(jack_port_get_buffer(self->port_, frames));
    // Once the buffer is full, further frames are dropped. With a capacity of 1000 and at at 900,
    // a 256-frame cycle copies 100 and written_ becomes 1000, and later cycles copy none.
    const std::size_t count = std::min<std::size_t>(frames, self->buffer_.size() - at);
    std::copy(in, in + count, self->buffer_.begin() + static_cast<std::ptrdiff_t>(at));
    self->written_.store(at + count);
    return 0;
}
