// The stand-in card's PCM (see tests/support/StandInPcm.h): ALSA's ioplug plugin "veltoro_standin",
// paced by the monotonic clock. Its poll descriptors are a timer that fires once a period and a
// descriptor that stays readable while the PCM is in trouble (suspended, overrun, disconnected),
// as the kernel's poll of a card's PCM returns at once then; its position stands still there, as
// a card's does.
#include "support/StandInPcm.h"

#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {

// Shared with the test through veltoro_standin_controls(). Every open PCM reads the test's
// requests from it and adds to its counters.
StandInPcmControls controls;
// The thread that last asked for the output's position: the one that plays it.
std::atomic<pthread_t> outputsThread {};

void noteCaptureCallOnTheOutputsThread(snd_pcm_ioplug_t* io)
{
    // Counts capture starts and stops made on the thread that last asked for the playback
    // position, so a test can see capture being driven from the output's thread.
    if (io->stream == SND_PCM_STREAM_CAPTURE && pthread_equal(outputsThread.load(), pthread_self()))
        ++controls.captureStartsAndStopsOnTheOutputsThread;
}

uint64_t nowNanoseconds()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000ULL + static_cast<uint64_t>(now.tv_nsec);
}

// Per-PCM state. It is reached through io.private_data from open until close deletes it.
struct StandIn {
    snd_pcm_ioplug_t io {};
    int timerFd = -1;
    int troubleFd = -1;
    // The last value of controls.change acted on, so each request is applied once per change
    // rather than on every call.
    unsigned seenChange = 0;
    uint64_t startedAt = 0; // the clock when the position was last at `base`
    // The running position is base plus the frames elapsed since startedAt.
    uint64_t base = 0;
    uint64_t position = 0; // frames the card played or captured since the start
    bool troubled = false;

    bool playback() const { return io.stream == SND_PCM_STREAM_PLAYBACK; }

    void setTrouble(bool on)
    {
        troubled = on;
        // Writing to the eventfd makes it readable. One read empties its whole counter, so poll
        // sees the trouble begin and end.
        if (on) {
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = ::write(troubleFd, &one, sizeof one);
        } else {
            uint64_t drained = 0;
            [[maybe_unused]] const ssize_t read = ::read(troubleFd, &drained, sizeof drained);
        }
    }

    // What the test asked of the card, once.
    void follow()
    {
        const unsigned change = controls.change.load();
        if (change == seenChange)
            return;
        seenChange = change;
        const auto state = static_cast<snd_pcm_state_t>(controls.wanted.load());
        // A request is applied only to a running PCM and only when it names a state other than
        // running. Otherwise it is marked as seen and dropped.
        if (state == SND_PCM_STATE_RUNNING || io.state != SND_PCM_STATE_RUNNING)
            return;
        // After the state change, raising trouble wakes any poll waiting on this PCM with an
        // error.
        snd_pcm_ioplug_set_state(&io, state);
        setTrouble(true);
    }

    void restartClock()
    {
        startedAt = nowNanoseconds();
        base = position;
    }

    void armTimer(bool on)
    {
        itimerspec spec {};
        if (on && io.rate > 0) {
            // The period length in nanoseconds. For example, 1024 frames at 44100 Hz gives 1024e9
            // / 44100, about 23219954 ns, which is split into seconds and nanoseconds below.
            const uint64_t period = static_cast<uint64_t>(io.period_size) * 1000000000ULL / io.rate;
            spec.it_interval.tv_sec = static_cast<time_t>(period / 1000000000ULL);
            spec.it_interval.tv_nsec = static_cast<long>(period % 1000000000ULL);
            // The first expiry comes after one period, and the timer then repeats every period.
            spec.it_value = spec.it_interval;
        }
        // When on is false or the rate is zero, the spec stays all zero, which disarms the timer.
        timerfd_settime(timerFd, 0, &spec, nullptr);
    }
};

StandIn* of(snd_pcm_ioplug_t* io) { return static_cast<StandIn*>(io->private_data); }

int start(snd_pcm_ioplug_t* io)
{
    noteCaptureCallOnTheOutputsThread(io);
    StandIn* self = of(io);
    // Counting restarts from the current position at the moment of the start.
    self->restartClock();
    self->armTimer(true);
    return 0;
}

int stop(snd_pcm_ioplug_t* io)
{
    noteCaptureCallOnTheOutputsThread(io);
    // Only the timer stops. The position is kept.
    of(io)->armTimer(false);
    return 0;
}

snd_pcm_sframes_t pointer(snd_pcm_ioplug_t* io)
{
    StandIn* self = of(io);
    if (self->playback()) {
        // Each playback call records its thread as the output's thread.
        outputsThread = pthread_self();
        // While the test holds, the playback pointer call blocks in 1 ms sleeps and reports
        // holding, so a test can freeze the output's thread at a known point.
        while (controls.hold.load()) {
            controls.holding = true;
            usleep(1000);
        }
        controls.holding = false;
    }
    self->follow();
    if (io->state == SND_PCM_STATE_RUNNING) {
        // The frames due since the last clock restart. For example, 0.5 s at 44100 Hz adds 22050
        // frames to base.
        const uint64_t due = self->base + (nowNanoseconds() - self->startedAt) * io->rate / 1000000000ULL;
        const snd_pcm_uframes_t avail = snd_pcm_ioplug_avail(io, io->hw_ptr, io->appl_ptr);
        // What the application gave (playback) or the room left for what is captured.
        const uint64_t limit = self->position + (io->buffer_size - avail);
        // With a 4096-frame buffer and 1024 frames available, the position may move at most 3072
        // frames past where it is.
        if (due > limit)
            return -EPIPE; // an underrun or an overrun, as a card has them
        // The position moves only while the PCM is running, so it stands still in every other
        // state.
        self->position = due;
    }
    // Reported as an offset into the ring buffer. A position of 5000 frames with a 4096-frame
    // buffer reads as 904.
    return static_cast<snd_pcm_sframes_t>(self->position % io->buffer_size);
}

snd_pcm_sframes_t transfer(
    snd_pcm_ioplug_t* io, const snd_pcm_channel_area_t* areas, snd_pcm_uframes_t offset, snd_pcm_uframes_t size)
{
    if (of(io)->playback()) {
        // Playback samples are only counted, never read.
        controls.playbackFrames += static_cast<long>(size);
    } else {
        // Capture writes silence into the interleaved float buffer, starting offset times channels
        // floats in.
        auto* samples = static_cast<float*>(areas[0].addr) + offset * io->channels;
        for (snd_pcm_uframes_t i = 0; i < size * io->channels; ++i)
            samples[i] = 0.0f;
        controls.captureFrames += static_cast<long>(size);
    }
    return static_cast<snd_pcm_sframes_t>(size);
}

int prepare(snd_pcm_ioplug_t* io)
{
    StandIn* self = of(io);
    ++controls.prepares;
    // Every prepare is counted, even a refused one. A card the test removed, or a disconnected
    // PCM, answers ENODEV.
    if (!controls.present.load() || io->state == SND_PCM_STATE_DISCONNECTED)
        return -ENODEV;
    // Clearing trouble lets poll stop reporting errors once the PCM is recovered. The position
    // then restarts at zero.
    self->setTrouble(false);
    self->armTimer(false);
    self->position = 0;
    return 0;
}

int resume(snd_pcm_ioplug_t* io)
{
    StandIn* self = of(io);
    ++controls.resumes;
    // ENOSYS tells the caller that resume is unsupported, so it must prepare instead.
    if (!controls.resumable.load())
        return -ENOSYS;
    if (controls.resumeRefusals.load() > 0) {
        // Each refusal uses up one of the test's resumeRefusals and answers EAGAIN, so the caller
        // has to retry.
        --controls.resumeRefusals;
        ++controls.refusedResumes;
        return -EAGAIN;
    }
    self->setTrouble(false);
    // The PCM goes back to running with its clock restarted from the kept position, so time spent
    // suspended is not counted as frames due.
    snd_pcm_ioplug_set_state(io, SND_PCM_STATE_RUNNING);
    self->restartClock();
    return 0;
}

int pollCount(snd_pcm_ioplug_t*) { return 2; }

int pollDescriptors(snd_pcm_ioplug_t* io, pollfd* fds, unsigned space)
{
    // Both descriptors are always handed out together, and an array with room for fewer is
    // refused.
    if (space < 2)
        return -EINVAL;
    StandIn* self = of(io);
    fds[0] = { self->timerFd, POLLIN, 0 };
    fds[1] = { self->troubleFd, POLLIN, 0 };
    return 2;
}

int pollRevents(snd_pcm_ioplug_t* io, pollfd* fds, unsigned count, unsigned short* revents)
{
    StandIn* self = of(io);
    // Each revents call counts as one wake-up for its direction.
    ++(self->playback() ? controls.playbackWakeUps : controls.captureWakeUps);
    // Requests are picked up here too, so a PCM waiting in poll sees them without a pointer call.
    self->follow();
    *revents = 0;
    if (count >= 1 && (fds[0].revents & POLLIN)) {
        uint64_t expirations = 0;
        // Reading the timer clears its expiry count, so it stays unreadable until the next period.
        [[maybe_unused]] const ssize_t read = ::read(self->timerFd, &expirations, sizeof expirations);
        *revents = self->playback() ? POLLOUT : POLLIN;
    }
    // Trouble or an error state replaces any readiness with POLLERR.
    if (self->troubled || io->state == SND_PCM_STATE_SUSPENDED || io->state == SND_PCM_STATE_DISCONNECTED
        || io->state == SND_PCM_STATE_XRUN)
        *revents = POLLERR;
    return 0;
}

int close(snd_pcm_ioplug_t* io)
{
    StandIn* self = of(io);
    ++controls.closes;
    // Only capture PCMs are counted in openCaptures, as on open.
    if (!self->playback())
        --controls.openCaptures;
    ::close(self->timerFd);
    ::close(self->troubleFd);
    delete self;
    return 0;
}

// Built once at load. Every callback not set here stays null.
const snd_pcm_ioplug_callback_t callbacks = [] {
    snd_pcm_ioplug_callback_t table {};
    table.start = start;
    table.stop = stop;
    table.pointer = pointer;
    table.transfer = transfer;
    table.close = close;
    table.prepare = prepare;
    table.resume = resume;
    table.poll_descriptors_count = pollCount;
    table.poll_descriptors = pollDescriptors;
    table.poll_revents = pollRevents;
    return table;
}();

int limits(snd_pcm_ioplug_t* io)
{
    static const unsigned access[] = { SND_PCM_ACCESS_RW_INTERLEAVED };
    static const unsigned formats[] = { SND_PCM_FORMAT_FLOAT };
    int error = 0;
    // Allows only interleaved float, 1 to 2 channels, 44100 Hz, period bytes from 256 to 131072,
    // and 2 to 64 periods. The first constraint that fails returns its error.
    if ((error = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_ACCESS, 1, access)) < 0
        || (error = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_FORMAT, 1, formats)) < 0
        || (error = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_CHANNELS, 1, 2)) < 0
        || (error = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_RATE, 44100, 44100)) < 0
        || (error = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 64 * 4, 16384 * 8)) < 0
        || (error = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIODS, 2, 64)) < 0)
        return error;
    return 0;
}

} // namespace

extern "C" StandInPcmControls* veltoro_standin_controls() { return &controls; }

extern "C" SND_PCM_PLUGIN_DEFINE_FUNC(veltoro_standin)
{
    (void)root;
    (void)conf;
    // A card the test marks absent refuses to open.
    if (!controls.present.load())
        return -ENODEV;
    auto* self = new StandIn;
    self->timerFd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    self->troubleFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // Starting from the current change count keeps requests made before this open from being
    // applied to this PCM.
    self->seenChange = controls.change.load();
    self->io.version = SND_PCM_IOPLUG_VERSION;
    self->io.name = "Veltoro stand-in card";
    self->io.callback = &callbacks;
    self->io.private_data = self;
    // ioplug's own poll descriptor is the timer, and pollDescriptors adds the trouble descriptor
    // after it.
    self->io.poll_fd = self->timerFd;
    self->io.poll_events = POLLIN;
    int error = snd_pcm_ioplug_create(&self->io, name, stream, mode);
    if (error < 0) {
        ::close(self->timerFd);
        ::close(self->troubleFd);
        // The PCM was never created, so the close callback will not run, and the descriptors and
        // state are freed here.
        delete self;
        return error;
    }
    // The open counters rise only after a successful create.
    ++controls.opens;
    if (stream == SND_PCM_STREAM_CAPTURE)
        ++controls.openCaptures;
    if ((error = limits(&self->io)) < 0) {
        // Deleting the ioplug closes the PCM. That runs the close callback, which frees the state
        // and undoes the capture count.
        snd_pcm_ioplug_delete(&self->io);
        return error;
    }
    *pcmp = self->io.pcm;
    return 0;
}

// Exports the entry point under the symbol name ALSA looks up when it loads the plugin.
SND_PCM_PLUGIN_SYMBOL(veltoro_standin);
