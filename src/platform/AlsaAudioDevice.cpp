#include "platform/AlsaAudioDevice.h"

#include "platform/HostClock.h"
#include "platform/Log.h"
#include "platform/MicrophoneBacklog.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>
#include <algorithm>
#include <alsa/asoundlib.h>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Why a stream ended on its own.
// Why a stream ended on its own: its output's card went away, did not answer or failed, or
// its microphone's card went away.
enum StreamEnd : int { pcmGone = 1, pcmStalled = 2, pcmBroken = 3, microphoneGone = 4 };

QString alsaText(int error) { return QString::fromUtf8(snd_strerror(error)); }

// The microphone's periods and buffer: short periods keep it close behind the output, a long
// buffer rides out a busy moment of the render thread.
constexpr double capturePeriodSeconds = 0.010;
constexpr double captureBufferSeconds = 0.25;
// What the microphone's backlog holds at most; the render keeps it far shorter.
constexpr int microphoneCapacityFrames = 65536;
// The render thread wakes at least this often to check on a stop and on an output that stalls.
constexpr int pollTimeoutMs = 250;
// How much faster than the host clock the output may take frames: a PCM that keeps no time of
// its own (ALSA's null device, a file) takes as many as it is given, and the render thread,
// at real-time priority, would never rest. A card's clock is never this far off.
constexpr double paceSlack = 1.05;
// A suspended PCM whose resume is not done yet is tried again this often, this many times,
// and then started anew; meanwhile its descriptors, which tell of the error at once, are not
// polled.
constexpr int resumeRetryMs = 10;
constexpr int resumeTriesMost = 100;

uint64_t resumeRetryTicks() { return static_cast<uint64_t>(HostClock::ticksPerSecond() * resumeRetryMs / 1000.0); }

// The render thread's care of one PCM in trouble.
struct Mending {
    bool resuming = false; // suspended, its resume not done yet: no reads or writes
    int resumeTries = 0;
    uint64_t quietUntil = 0; // its descriptors are not polled before then (host ticks)

    bool resumeDue(uint64_t now) const { return resuming && now >= quietUntil; }
};

// One PCM opened and set up for our stream.
struct OpenedPcm {
    snd_pcm_t* pcm = nullptr;
    unsigned rate = 0; // the rate the stream runs at
    unsigned nativeRate = 0; // the device's own (another where the stream is resampled)
    snd_pcm_uframes_t period = 0;
    snd_pcm_uframes_t buffer = 0;

    void close()
    {
        if (pcm)
            snd_pcm_close(std::exchange(pcm, nullptr));
    }
};

// Sets a PCM up for interleaved float frames near `rate` (the device's own rate unless
// `resample`), with a buffer and periods of about the durations given. Our own thread starts
// the PCM (never the first write) and wakes once a period can be read or written.
int configurePcm(
    OpenedPcm& opened, int channels, unsigned rate, bool resample, double bufferSeconds, double periodSeconds)
{
    snd_pcm_t* pcm = opened.pcm;
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    int error = snd_pcm_hw_params_any(pcm, hw);
    if (error < 0)
        return error;
    snd_pcm_hw_params_set_rate_resample(pcm, hw, resample ? 1 : 0);
    if ((error = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0
        || (error = snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_FLOAT)) < 0
        || (error = snd_pcm_hw_params_set_channels(pcm, hw, static_cast<unsigned>(channels))) < 0)
        return error;
    int direction = 0;
    unsigned granted = rate;
    if ((error = snd_pcm_hw_params_set_rate_near(pcm, hw, &granted, &direction)) < 0)
        return error;
    unsigned bufferMicroseconds = static_cast<unsigned>(bufferSeconds * 1e6);
    snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &bufferMicroseconds, &direction);
    unsigned periodMicroseconds = static_cast<unsigned>(periodSeconds * 1e6);
    snd_pcm_hw_params_set_period_time_near(pcm, hw, &periodMicroseconds, &direction);
    if ((error = snd_pcm_hw_params(pcm, hw)) < 0)
        return error;
    snd_pcm_hw_params_get_period_size(hw, &opened.period, &direction);
    snd_pcm_hw_params_get_buffer_size(hw, &opened.buffer);
    snd_pcm_hw_params_get_rate(hw, &granted, &direction);
    opened.rate = granted;
    if (opened.nativeRate == 0)
        opened.nativeRate = granted;

    snd_pcm_sw_params_t* sw = nullptr;
    snd_pcm_sw_params_alloca(&sw);
    snd_pcm_uframes_t boundary = 0;
    if ((error = snd_pcm_sw_params_current(pcm, sw)) < 0 || (error = snd_pcm_sw_params_get_boundary(sw, &boundary)) < 0
        || (error = snd_pcm_sw_params_set_avail_min(pcm, sw, std::max<snd_pcm_uframes_t>(opened.period, 1))) < 0
        || (error = snd_pcm_sw_params_set_start_threshold(pcm, sw, boundary)) < 0
        || (error = snd_pcm_sw_params(pcm, sw)) < 0)
        return error;
    return 0;
}

bool isPcmGone(int error) { return error == -ENODEV || error == -EBADFD || error == -ENXIO || error == -EIO; }

} // namespace

// PCMs opened on a thread of their own. The owner waits for them at most openWaitMs; one that
// answers later is closed there, and the owner hears readyToStart().
struct AlsaAudioDevice::Opening {
    std::mutex mutex;
    std::condition_variable changed;
    AlsaAudioDevice* owner = nullptr; // null once nobody takes what it opens
    bool finished = false;
    // What to open.
    std::optional<AlsaPcm> output;
    std::optional<AlsaPcm> input;
    unsigned rate = 44100;
    bool exactRate = false;
    int channels = 1;
    double bufferSeconds = 0.08;
    // What it came to.
    OpenedPcm playback;
    OpenedPcm capture;
    QString failure; // the output's
    QString inputFailure;

    void run()
    {
        if (output) {
            const QString name = output->name;
            int error = AlsaPcms::open(*output, false, reinterpret_cast<void**>(&playback.pcm));
            if (error >= 0)
                error = configurePcm(playback, channels, rate, false, bufferSeconds, bufferSeconds / 4);
            if (error < 0) {
                playback.close();
                failure = QStringLiteral("the sound device \u201C%1\u201D cannot play: %2").arg(name, alsaText(error));
            } else if (exactRate && playback.rate != rate) {
                playback.close();
                failure = QStringLiteral("the sound device \u201C%1\u201D does not run at %2 Hz").arg(name).arg(rate);
            } else {
                rate = playback.rate;
            }
        }
        if (input && (!output || playback.pcm)) {
            int error = AlsaPcms::open(*input, true, reinterpret_cast<void**>(&capture.pcm));
            if (error >= 0)
                error = configurePcm(capture, channels, rate, false, captureBufferSeconds, capturePeriodSeconds);
            if (error >= 0 && capture.rate != rate) {
                // A microphone of another card, at a rate of its own: resampled to the output's.
                const unsigned native = capture.rate;
                capture.close();
                error = AlsaPcms::open(*input, true, reinterpret_cast<void**>(&capture.pcm));
                capture.nativeRate = native;
                if (error >= 0)
                    error = configurePcm(capture, channels, rate, true, captureBufferSeconds, capturePeriodSeconds);
                if (error >= 0 && capture.rate != rate)
                    error = -EINVAL;
            }
            // A microphone added to a running stream starts here: the render thread, which
            // takes it, never waits on a plugin's start (a sound server's round trip).
            if (error >= 0 && !output)
                error = snd_pcm_start(capture.pcm);
            if (error < 0) {
                capture.close();
                inputFailure = QStringLiteral("the microphone \u201C%1\u201D cannot record: %2")
                                   .arg(input->name, alsaText(error));
            }
        }
        std::unique_lock lock(mutex);
        finished = true;
        if (!owner) {
            // Nobody waits: what opened closes here, and a start may go now.
            lock.unlock();
            playback.close();
            capture.close();
            return;
        }
        changed.notify_all();
    }
};

// The running stream, shared by the owner and the render thread; the thread's own copy keeps
// it alive until its PCMs are closed.
struct AlsaAudioDevice::Stream {
    Stream(AlsaAudioDevice* device, int channels, double rate, snd_pcm_uframes_t largestCycle)
        : device(device)
        , channels(channels)
        , rate(rate)
        , backlog(channels, static_cast<int>(largestCycle), microphoneCapacityFrames, rate)
        , output(static_cast<size_t>(largestCycle) * static_cast<size_t>(channels))
        , input(static_cast<size_t>(largestCycle) * static_cast<size_t>(channels))
        , largestCycle(largestCycle)
        , wakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
        backlog.setCaptureSink(&Stream::captured, this);
    }
    ~Stream()
    {
        if (wakeFd >= 0)
            ::close(wakeFd);
    }

    std::atomic<AlsaAudioDevice*> device; // null once let go
    std::atomic<int> inside { 0 }; // cycles under way that reach the device
    quint64 generation = 0;
    int channels;
    double rate;
    int sliceFrames = 4096;
    OpenedPcm playback;
    OpenedPcm capture; // the render thread's; handed over through the two below
    std::atomic<snd_pcm_t*> captureOffered { nullptr }; // owner → render thread
    std::atomic<bool> dropCapture { false }; // owner → render thread
    std::atomic<snd_pcm_t*> captureDropped { nullptr }; // render thread → owner, which closes it
    // The period and buffer of an offered capture: set by the owner, read by the render.
    std::atomic<snd_pcm_uframes_t> capturePeriod { 0 };
    std::atomic<snd_pcm_uframes_t> captureBuffer { 0 };
    MicrophoneBacklog backlog;
    std::vector<float> output;
    std::vector<float> input;
    snd_pcm_uframes_t largestCycle;
    int wakeFd;
    std::atomic<bool> stopRequested { false };
    // The render thread's: since when, and how many frames, the output took and the capture
    // gave since each started; each PCM's trouble.
    uint64_t paceStart = 0;
    uint64_t paceFrames = 0;
    uint64_t lastWrite = 0; // when the output's last write ended (0: none since it started)
    uint64_t capturePaceStart = 0;
    uint64_t capturePaceFrames = 0;
    Mending playbackMending;
    Mending captureMending;
    std::mutex mutex;
    std::condition_variable changed;
    bool closed = false; // the loop ended and the PCMs are closed

    void wake() const
    {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeFd, &one, sizeof one);
    }

    // --- the render thread: no allocation, no lock, no log until the loop ends ---

    void run()
    {
        pthread_setname_np(pthread_self(), "alsa-render");
        sched_param priority {};
        priority.sched_priority = std::min(sched_get_priority_min(SCHED_FIFO) + 10, sched_get_priority_max(SCHED_FIFO));
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority); // where the system lets us
        const int cause = loop();
        if (cause != 0)
            tellEnded(cause);
        if (capture.pcm)
            snd_pcm_drop(capture.pcm);
        snd_pcm_drop(playback.pcm);
        capture.close();
        playback.close();
        if (snd_pcm_t* offered = captureOffered.exchange(nullptr))
            snd_pcm_close(offered);
        const std::lock_guard lock(mutex);
        closed = true;
        changed.notify_all();
    }

    // Milliseconds from `now` until `when` (at least one, at most the poll's longest wait).
    static int millisecondsUntil(uint64_t now, uint64_t when)
    {
        if (when <= now)
            return 1;
        const double ms = std::ceil(static_cast<double>(when - now) * 1000.0 / HostClock::ticksPerSecond());
        return static_cast<int>(std::clamp(ms, 1.0, static_cast<double>(pollTimeoutMs)));
    }

    // When `room` (frames the PCM may still move) reaches a period of `period` frames at the
    // stream's rate.
    uint64_t whenRoomFor(uint64_t now, int64_t room, int64_t period) const
    {
        return now + static_cast<uint64_t>(static_cast<double>(period - room) / rate * HostClock::ticksPerSecond());
    }

    // Adds a PCM's poll descriptors, unless it waits for a try at a resume or for the clock
    // (one that keeps no time of its own has taken what the time allows): then only the
    // timeout wakes us for it.
    int pollOf(snd_pcm_t* pcm, Mending& mending, int64_t room, int64_t period, uint64_t now, pollfd* fds,
        unsigned space, int& timeoutMs) const
    {
        if (mending.quietUntil > now) {
            timeoutMs = std::min(timeoutMs, millisecondsUntil(now, mending.quietUntil));
            return 0;
        }
        if (room < period) {
            timeoutMs = std::min(timeoutMs, millisecondsUntil(now, whenRoomFor(now, room, period)));
            return 0;
        }
        return std::max(snd_pcm_poll_descriptors(pcm, fds, space), 0);
    }

    int loop()
    {
        // The capture first: a plugin's start may wait for a sound server, and the output,
        // once started, must not wait with it.
        if (capture.pcm)
            startCapture();
        if (!startPlayback())
            return pcmBroken;
        uint64_t lastOutput = HostClock::now();
        const uint64_t stallTicks
            = static_cast<uint64_t>(HostClock::ticksPerSecond() * AlsaAudioDevice::stallLimitMs / 1000.0);
        pollfd fds[32];
        while (!stopRequested.load(std::memory_order_seq_cst)) {
            takeCaptureRequests();
            uint64_t now = HostClock::now();
            fds[0] = { wakeFd, POLLIN, 0 };
            int timeoutMs = pollTimeoutMs;
            const int64_t playbackPeriod = static_cast<int64_t>(std::max<snd_pcm_uframes_t>(playback.period, 1));
            const int playbackFds
                = pollOf(playback.pcm, playbackMending, paceRoom(now), playbackPeriod, now, fds + 1, 15, timeoutMs);
            const int captureFds = capture.pcm ? pollOf(capture.pcm, captureMending, captureRoom(now),
                                       static_cast<int64_t>(std::max<snd_pcm_uframes_t>(capture.period, 1)), now,
                                       fds + 1 + playbackFds, 16, timeoutMs)
                                               : 0;
            if (poll(fds, static_cast<nfds_t>(1 + playbackFds + captureFds), timeoutMs) < 0 && errno != EINTR)
                return pcmBroken;
            if (fds[0].revents & POLLIN) {
                uint64_t drained = 0;
                [[maybe_unused]] const ssize_t read = ::read(wakeFd, &drained, sizeof drained);
            }
            // A plugin's descriptors say what they mean only through its own reading of them; an
            // error there is told by the PCM's state (a suspend, an xrun, a card pulled out),
            // which the reads and writes do not always show.
            unsigned short playbackEvents = 0;
            unsigned short captureEvents = 0;
            if (playbackFds > 0)
                snd_pcm_poll_descriptors_revents(
                    playback.pcm, fds + 1, static_cast<unsigned>(playbackFds), &playbackEvents);
            if (captureFds > 0)
                snd_pcm_poll_descriptors_revents(
                    capture.pcm, fds + 1 + playbackFds, static_cast<unsigned>(captureFds), &captureEvents);
            now = HostClock::now();
            if (capture.pcm) {
                int cause = 0;
                if ((captureEvents & POLLERR) || captureMending.resumeDue(now))
                    cause = mend(capture.pcm, false, captureMending, now);
                if (cause == 0 && !captureMending.resuming)
                    cause = readCapture();
                // A card pulled out takes all its PCMs at once: the output's too, or the
                // microphone's card alone.
                if (cause == pcmGone && snd_pcm_state(playback.pcm) != SND_PCM_STATE_DISCONNECTED)
                    return microphoneGone;
                if (cause != 0)
                    return cause;
            }
            bool wrote = false;
            int cause = 0;
            if ((playbackEvents & POLLERR) || playbackMending.resumeDue(now))
                cause = mend(playback.pcm, true, playbackMending, now);
            if (cause == 0 && !playbackMending.resuming)
                cause = writePlayback(&wrote);
            if (cause != 0)
                return cause;
            now = HostClock::now();
            if (wrote)
                lastOutput = now;
            else if (now - lastOutput > stallTicks) {
                countXrun(); // a gap the audio system made, as a server that stops answering
                return pcmStalled;
            }
        }
        return 0;
    }

    // Fills the output's buffer but a period with silence and starts it.
    bool startPlayback()
    {
        std::fill(output.begin(), output.end(), 0.0f);
        snd_pcm_uframes_t left = playback.buffer > playback.period ? playback.buffer - playback.period : 0;
        while (left > 0) {
            const snd_pcm_sframes_t written
                = snd_pcm_writei(playback.pcm, output.data(), std::min<snd_pcm_uframes_t>(left, largestCycle));
            if (written <= 0)
                break;
            left -= static_cast<snd_pcm_uframes_t>(written);
        }
        paceStart = HostClock::now();
        paceFrames = 0;
        lastWrite = 0;
        return snd_pcm_start(playback.pcm) >= 0 || snd_pcm_state(playback.pcm) == SND_PCM_STATE_RUNNING;
    }

    bool startCapture()
    {
        capturePaceStart = HostClock::now();
        capturePaceFrames = 0;
        return snd_pcm_start(capture.pcm) >= 0 || snd_pcm_state(capture.pcm) == SND_PCM_STATE_RUNNING;
    }

    // How many frames a PCM that started at `since` and moved `frames` since may still move now
    // without running ahead of the host clock (by more than its buffer and the slack).
    int64_t roomOf(uint64_t now, uint64_t since, uint64_t frames, snd_pcm_uframes_t buffer) const
    {
        const double seconds = static_cast<double>(now - since) / HostClock::ticksPerSecond();
        return static_cast<int64_t>(seconds * rate * paceSlack) + static_cast<int64_t>(buffer)
            - static_cast<int64_t>(frames);
    }
    uint64_t bufferTicks() const
    {
        return static_cast<uint64_t>(static_cast<double>(playback.buffer) / rate * HostClock::ticksPerSecond());
    }
    int64_t paceRoom(uint64_t now) const { return roomOf(now, paceStart, paceFrames, playback.buffer); }
    int64_t captureRoom(uint64_t now) const { return roomOf(now, capturePaceStart, capturePaceFrames, capture.buffer); }

    void countXrun()
    {
        if (AlsaAudioDevice* owner = enter())
            owner->countXrun();
        leave();
    }

    // Starts a PCM anew (prepared, then started): 0, or why the stream ends.
    int restart(snd_pcm_t* pcm, bool isPlayback)
    {
        const int error = snd_pcm_prepare(pcm);
        if (error < 0)
            return isPcmGone(error) ? pcmGone : pcmBroken;
        if (isPlayback ? startPlayback() : startCapture())
            return 0;
        return snd_pcm_state(pcm) == SND_PCM_STATE_DISCONNECTED ? pcmGone : pcmBroken;
    }

    // A PCM whose poll told of an error, or whose read or write said it is suspended: what its
    // state asks for, as alsa-lib's own poll loop does. Never waits: a resume that is not done
    // yet is tried again a little later, and a PCM that still tells of an error with nothing
    // to mend is not polled for a moment. 0, or why the stream ends.
    int mend(snd_pcm_t* pcm, bool isPlayback, Mending& mending, uint64_t now)
    {
        switch (snd_pcm_state(pcm)) {
        case SND_PCM_STATE_DISCONNECTED:
            return pcmGone;
        case SND_PCM_STATE_SUSPENDED: {
            const int error = snd_pcm_resume(pcm);
            // A plugin may say nothing of a resume it did not make: its state tells.
            if (error >= 0 && snd_pcm_state(pcm) != SND_PCM_STATE_SUSPENDED) {
                mending = {};
                return 0;
            }
            if ((error == -EAGAIN || error >= 0) && ++mending.resumeTries < resumeTriesMost) {
                mending.resuming = true;
                mending.quietUntil = now + resumeRetryTicks();
                return 0;
            }
            mending = {}; // it cannot resume: started anew
            return restart(pcm, isPlayback);
        }
        case SND_PCM_STATE_XRUN:
            countXrun();
            mending = {};
            return restart(pcm, isPlayback);
        case SND_PCM_STATE_RUNNING:
        case SND_PCM_STATE_PREPARED:
        case SND_PCM_STATE_DRAINING:
            // Nothing its state shows: the reads and writes tell what it is.
            mending = {};
            mending.quietUntil = now + resumeRetryTicks();
            return 0;
        default:
            mending = {};
            return restart(pcm, isPlayback);
        }
    }

    // Recovers a PCM from an error of a read or a write: 0, or why the stream ends.
    int recover(snd_pcm_t* pcm, int error, bool isPlayback, Mending& mending)
    {
        if (error == -EAGAIN)
            return 0;
        if (error == -ESTRPIPE)
            return mend(pcm, isPlayback, mending, HostClock::now());
        if (error == -EPIPE) {
            countXrun();
            return restart(pcm, isPlayback);
        }
        return isPcmGone(error) ? pcmGone : pcmBroken;
    }

    void takeCaptureRequests()
    {
        // A drop is taken (and so answered) whether or not a capture runs.
        if (dropCapture.exchange(false, std::memory_order_seq_cst) && capture.pcm) {
            // Stopped and closed by the owner: a plugin's calls may wait for a sound server,
            // and the output must not wait with them.
            captureDropped.store(std::exchange(capture.pcm, nullptr), std::memory_order_seq_cst);
            captureMending = {};
            backlog.clear();
        }
        if (snd_pcm_t* offered = captureOffered.exchange(nullptr, std::memory_order_seq_cst)) {
            capture.pcm = offered;
            capture.period = capturePeriod.load(std::memory_order_relaxed);
            capture.buffer = captureBuffer.load(std::memory_order_relaxed);
            captureMending = {};
            backlog.clear();
            backlog.restartCapture();
            // Started where it was opened, for the same reason.
            capturePaceStart = HostClock::now();
            capturePaceFrames = 0;
        }
    }

    int readCapture()
    {
        snd_pcm_sframes_t available = snd_pcm_avail_update(capture.pcm);
        if (available < 0)
            return recover(capture.pcm, static_cast<int>(available), false, captureMending);
        // A capture that keeps no time of its own (ALSA's null device, a file) has all it is
        // asked for at once: it is read at the pace of the clock.
        available = std::min<snd_pcm_sframes_t>(available, std::max<int64_t>(captureRoom(HostClock::now()), 0));
        const snd_pcm_uframes_t room = input.size() / static_cast<size_t>(channels);
        while (available > 0) {
            const snd_pcm_sframes_t read
                = snd_pcm_readi(capture.pcm, input.data(), std::min(static_cast<snd_pcm_uframes_t>(available), room));
            if (read < 0)
                return recover(capture.pcm, static_cast<int>(read), false, captureMending);
            if (read == 0)
                break;
            backlog.push(input.data(), static_cast<size_t>(read), HostClock::now());
            capturePaceFrames += static_cast<uint64_t>(read);
            available -= read;
        }
        return 0;
    }

    // How far behind the newest captured frame the microphone may fall before its oldest frames
    // are skipped.
    int backlogFrames() const
    {
        return static_cast<int>(2 * (capturePeriod.load(std::memory_order_relaxed) + playback.period));
    }

    int writePlayback(bool* wrote)
    {
        snd_pcm_sframes_t available = snd_pcm_avail_update(playback.pcm);
        if (available < 0)
            return recover(playback.pcm, static_cast<int>(available), true, playbackMending);
        while (available >= static_cast<snd_pcm_sframes_t>(std::max<snd_pcm_uframes_t>(playback.period, 1))) {
            const uint64_t now = HostClock::now();
            const int64_t room = paceRoom(now);
            if (room <= 0)
                break;
            const int frames = static_cast<int>(
                std::min<int64_t>(std::min(static_cast<snd_pcm_uframes_t>(available), largestCycle), room));
            AlsaAudioDevice* owner = enter();
            if (owner) {
                // The patch hears what the render takes of the microphone; the take got every
                // frame as it was captured (captured()).
                const bool withInput = capture.pcm && owner->inputEnabled_.load(std::memory_order_relaxed);
                owner->runCycle(now, frames, withInput ? backlog.take(frames, backlogFrames()) : nullptr, channels,
                    output.data(), channels, rate, sliceFrames, false);
            } else {
                std::fill_n(output.begin(), static_cast<size_t>(frames) * static_cast<size_t>(channels), 0.0f);
            }
            leave();
            const snd_pcm_sframes_t written = snd_pcm_writei(playback.pcm, output.data(), frames);
            if (written < 0)
                return recover(playback.pcm, static_cast<int>(written), true, playbackMending);
            *wrote = true;
            available -= written;
            paceFrames += static_cast<uint64_t>(written);
            // Writes further apart than the whole buffer: the output ran dry in between, whether
            // or not the PCM says so (a plugin whose own thread the machine starves tells late,
            // or never).
            const uint64_t done = HostClock::now();
            if (lastWrite != 0 && done - lastWrite > bufferTicks())
                countXrun();
            lastWrite = done;
        }
        return 0;
    }

    // The let-go is a store then a load on each side (here `inside` then `device`, in letGo()
    // `device` then `inside`): only sequentially consistent operations keep both sides from
    // reading the other's old value.
    AlsaAudioDevice* enter()
    {
        inside.fetch_add(1, std::memory_order_seq_cst);
        return device.load(std::memory_order_seq_cst);
    }
    void leave() { inside.fetch_sub(1, std::memory_order_seq_cst); }

    // Every frame the microphone captured, as it comes (silence: nullptr), goes to the capture
    // receiver (the recorder), in slices, stamped from when it came.
    static void captured(void* user, uint64_t hostTime, const float* samples, size_t frames)
    {
        auto* self = static_cast<Stream*>(user);
        if (AlsaAudioDevice* owner = self->enter(); owner && owner->captureReceiver_) {
            for (size_t done = 0; done < frames;) {
                const int count = static_cast<int>(std::min(frames - done, static_cast<size_t>(self->sliceFrames)));
                owner->captureReceiver_(hostTime, count,
                    samples ? samples + done * static_cast<size_t>(self->channels) : nullptr, self->channels);
                done += static_cast<size_t>(count);
            }
        }
        self->leave();
    }

    void tellEnded(int cause)
    {
        AlsaAudioDevice* owner = enter();
        if (owner) {
            const Ended ended { owner, generation, cause };
            owner->postToMain(&AlsaAudioDevice::streamEnded, &ended, sizeof ended);
        }
        leave();
    }

    // Owner: no cycle reaches the device once this returns. Cycles never block but on the
    // engine's lock, so the wait lasts at most one cycle.
    void letGo()
    {
        device.store(nullptr, std::memory_order_seq_cst);
        while (inside.load(std::memory_order_seq_cst) != 0)
            std::this_thread::yield();
    }
};

AlsaAudioDevice::Sources AlsaAudioDevice::machine(std::function<bool()> offerDefault)
{
    Sources sources;
    sources.pcms = [offerDefault = std::move(offerDefault)] {
        QList<AlsaPcm> pcms;
        if (offerDefault && offerDefault() && AlsaPcms::defaultUsable())
            pcms << AlsaPcms::systemDefault();
        pcms += AlsaPcms::cards();
        return pcms;
    };
    sources.hotplugFolder = AlsaPcms::hotplugFolder();
    return sources;
}

AlsaAudioDevice::AlsaAudioDevice(
    const AudioStreamDescription& description, const AudioDeviceOptions& options, Sources sources, QObject* parent)
    : AudioDevice(description, options, parent)
    , sources_(std::move(sources))
    , relistTimer_(new QTimer(this))
    , rate_(description.sampleRate)
    , inputEnabled_(options.inputEnabled)
{
    sliceFrames_ = sliceFramesFor(preferredBufferDuration_, description.sampleRate);
    relistTimer_->setSingleShot(true);
    relistTimer_->setInterval(relistDelayMs);
    connect(relistTimer_, &QTimer::timeout, this, &AlsaAudioDevice::relist);
    if (!sources_.hotplugFolder.isEmpty()) {
        watcher_ = new QFileSystemWatcher(this);
        watcher_->addPath(sources_.hotplugFolder);
        connect(watcher_, &QFileSystemWatcher::directoryChanged, relistTimer_, qOverload<>(&QTimer::start));
    }
    if (sources_.pcms)
        pcms_ = sources_.pcms();
}

AlsaAudioDevice::~AlsaAudioDevice()
{
    releaseStream();
    if (waitingOpening_) {
        const std::lock_guard lock(waitingOpening_->mutex);
        waitingOpening_->owner = nullptr;
    }
}

void AlsaAudioDevice::setPreferredBufferDuration(double seconds)
{
    if (seconds <= 0 || stream_)
        return;
    preferredBufferDuration_ = seconds;
    sliceFrames_ = sliceFramesFor(seconds, description_.sampleRate);
}

void AlsaAudioDevice::relist()
{
    // The cards' folder appears with the first card and goes with the last.
    if (watcher_ && sources_.hotplugFolder.startsWith(QLatin1String("/dev"))) {
        const QString folder = AlsaPcms::hotplugFolder();
        if (!watcher_->directories().contains(folder)) {
            watcher_->removePaths(watcher_->directories());
            watcher_->addPath(folder);
        }
    }
    const QList<AlsaPcm> fresh = sources_.pcms ? sources_.pcms() : QList<AlsaPcm>();
    if (fresh == pcms_)
        return;
    pcms_ = fresh;
    // Told from the event loop: a rescan is asked for inside a start (the desktop device's),
    // whose observers must not start again within it.
    QMetaObject::invokeMethod(this, &AudioDevice::deviceChanged, Qt::QueuedConnection);
    if (!lostOutput_.isEmpty() && named(lostOutput_, false)) {
        lostOutput_.clear();
        QMetaObject::invokeMethod(this, &AudioDevice::readyToStart, Qt::QueuedConnection);
    }
}

bool AlsaAudioDevice::rescanDevices(QString*)
{
    relistTimer_->stop();
    relist();
    return true;
}

const AlsaPcm* AlsaAudioDevice::named(const QString& name, bool input) const
{
    for (const AlsaPcm& pcm : pcms_) {
        if (pcm.name == name && (input ? pcm.capture : pcm.playback))
            return &pcm;
    }
    return nullptr;
}

const AlsaPcm* AlsaAudioDevice::chosen(bool input) const
{
    if (const AlsaPcm* preferred = named(input ? preferredInputDevice() : preferredOutputDevice(), input))
        return preferred;
    const AlsaPcm* output = input ? chosen(false) : nullptr;
    // The output's own microphone: ALSA's default with its default, a card's on the card.
    if (output && output->card < 0) {
        if (const AlsaPcm* same = named(output->name, true))
            return same;
    }
    if (const AlsaPcm* fallback = named(QStringLiteral("default"), input))
        return fallback;
    const AlsaPcm* first = nullptr;
    for (const AlsaPcm& pcm : pcms_) {
        if (!(input ? pcm.capture : pcm.playback))
            continue;
        if (output && output->card >= 0 && pcm.card == output->card)
            return &pcm;
        if (!first)
            first = &pcm;
    }
    return first;
}

QStringList AlsaAudioDevice::namesOf(bool input) const
{
    QStringList names;
    for (const AlsaPcm& pcm : pcms_) {
        if (input ? pcm.capture : pcm.playback)
            names << pcm.name;
    }
    return names;
}

QStringList AlsaAudioDevice::outputDeviceNames() const { return namesOf(false); }

// Any card's microphone runs beside any output: one of another card is resampled.
QStringList AlsaAudioDevice::inputDeviceNames() const { return namesOf(true); }

double AlsaAudioDevice::inputSampleRate() const
{
    if (stream_ && !streamInput_.isEmpty())
        return inputRate_;
    return sampleRate();
}

namespace {

AudioPortDescription describedPcm(const QString& name)
{
    AudioPortDescription port = AudioPortDescription::fromAlsaName(name);
    // ALSA names Bluetooth devices after BlueZ; a headset microphone is a hands-free profile.
    const QString lower = name.toLower();
    if (lower.contains(QLatin1String("bluez")) || lower.contains(QLatin1String("bluetooth")))
        port.type = AudioPortDescription::Type::BluetoothHandsFree;
    return port;
}

} // namespace

AudioPortDescription AlsaAudioDevice::currentInputPort() const
{
    if (stream_ && !streamInput_.isEmpty())
        return describedPcm(streamInput_);
    const AlsaPcm* input = chosen(true);
    return input ? describedPcm(input->name) : AudioPortDescription {};
}

AudioPortDescription AlsaAudioDevice::currentOutputPort() const
{
    if (stream_)
        return describedPcm(streamOutput_);
    const AlsaPcm* output = chosen(false);
    return output ? describedPcm(output->name) : AudioPortDescription {};
}

QString AlsaAudioDevice::missingMicrophoneReason() const
{
    const QString none = QStringLiteral("no microphone was found");
    const QString preferred = preferredInputDevice();
    if (preferred.isEmpty())
        return none;
    return QStringLiteral("the chosen microphone \u201C%1\u201D is not there, and %2").arg(preferred, none);
}

std::shared_ptr<AlsaAudioDevice::Opening> AlsaAudioDevice::open(
    const AlsaPcm* output, const AlsaPcm* input, unsigned rate)
{
    auto opening = std::make_shared<Opening>();
    opening->owner = this;
    if (output)
        opening->output = *output;
    if (input)
        opening->input = *input;
    opening->rate = rate;
    opening->exactRate = output && !options_.useHardwareSampleRate;
    opening->channels = description_.channels;
    opening->bufferSeconds = preferredBufferDuration_;
    std::thread([opening] {
        opening->run();
        // Told only when nobody waited for it: a start refused meanwhile may go now.
        const std::lock_guard lock(opening->mutex);
        if (AlsaAudioDevice* owner = opening->owner) {
            QMetaObject::invokeMethod(
                owner,
                [owner, opening] {
                    if (owner->waitingOpening_ == opening) {
                        owner->waitingOpening_.reset();
                        // Not taken: its PCMs are closed, and the start opens them again.
                        opening->playback.close();
                        opening->capture.close();
                        emit owner->readyToStart();
                    }
                },
                Qt::QueuedConnection);
        }
    }).detach();
    std::unique_lock lock(opening->mutex);
    opening->changed.wait_for(lock, std::chrono::milliseconds(openWaitMs), [&] { return opening->finished; });
    return opening;
}

bool AlsaAudioDevice::start(QString* error)
{
    startRefusedForNow_ = false;
    if (stream_)
        return true;
    auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (waitingOpening_) {
        // An earlier start's PCMs have not answered yet: readyToStart() follows once they do.
        startRefusedForNow_ = true;
        return fail(QStringLiteral("the sound device \u201C%1\u201D does not answer")
                        .arg(waitingOpening_->output ? waitingOpening_->output->name : QString()));
    }
    const AlsaPcm* output = chosen(false);
    if (!output)
        return fail(QStringLiteral("no audio output device"));
    const bool wantInput = inputEnabled_.load();
    const AlsaPcm* input = wantInput ? chosen(true) : nullptr;
    inputDropReason_.clear();
    if (wantInput && !input) {
        inputDropReason_ = missingMicrophoneReason();
        qCWarning(lcAudio).noquote() << QStringLiteral("no microphone (%1); running output only").arg(inputDropReason_);
    }
    const QString outputName = output->name;
    const QString inputName = input ? input->name : QString();
    std::shared_ptr<Opening> opening = open(output, input, static_cast<unsigned>(description_.sampleRate));
    {
        std::unique_lock lock(opening->mutex);
        if (!opening->finished) {
            waitingOpening_ = opening;
            startRefusedForNow_ = true;
            return fail(QStringLiteral("the sound device \u201C%1\u201D does not answer").arg(outputName));
        }
        opening->owner = nullptr;
    }
    if (!opening->playback.pcm) {
        opening->capture.close();
        return fail(opening->failure);
    }
    if (!opening->capture.pcm && input) {
        inputDropReason_ = opening->inputFailure;
        qCWarning(lcAudio).noquote() << QStringLiteral("%1; running output only").arg(opening->inputFailure);
    }

    const double rate = opening->playback.rate;
    const snd_pcm_uframes_t largest
        = std::max<snd_pcm_uframes_t>(opening->playback.buffer, static_cast<snd_pcm_uframes_t>(sliceFrames_));
    auto stream = std::make_shared<Stream>(this, description_.channels, rate, largest);
    stream->generation = ++generations_;
    stream->sliceFrames = sliceFrames_;
    stream->playback = std::exchange(opening->playback, {});
    stream->capture = std::exchange(opening->capture, {});
    stream->capturePeriod.store(stream->capture.period);
    stream->captureBuffer.store(stream->capture.buffer);
    rate_.store(rate, std::memory_order_relaxed);
    inputRate_ = stream->capture.pcm ? stream->capture.nativeRate : 0.0;
    outputLatency_ = static_cast<double>(stream->playback.buffer) / rate;
    inputLatency_ = stream->capture.pcm ? static_cast<double>(stream->capture.period) / rate : 0.0;
    streamOutput_ = outputName;
    streamWantedInput_ = inputName;
    streamInput_ = stream->capture.pcm ? inputName : QString();
    if (!stream->capture.pcm)
        inputEnabled_.store(false);
    QString opened = QStringLiteral("ALSA stream on \u201C%1\u201D at %2 Hz, output latency %3 ms")
                         .arg(outputName)
                         .arg(rate)
                         .arg(outputLatency_ * 1000.0, 0, 'f', 1);
    opened += stream->capture.pcm ? QStringLiteral(", microphone \u201C%1\u201D").arg(streamInput_)
                                  : QStringLiteral(", no microphone");
    qCInfo(lcAudio).noquote() << opened;
    stream_ = stream;
    xrunsAtStart_ = xrunCount();
    lostOutput_.clear();
    interruptionReason_.clear();
    std::thread([stream] { stream->run(); }).detach();
    // A new stream is a new route: its observers check the microphone once it runs.
    QMetaObject::invokeMethod(this, &AudioDevice::deviceChanged, Qt::QueuedConnection);
    return true;
}

void AlsaAudioDevice::stop() { releaseStream(); }

void AlsaAudioDevice::releaseStream()
{
    std::shared_ptr<Stream> stream = std::exchange(stream_, nullptr);
    if (!stream)
        return;
    stream->stopRequested.store(true, std::memory_order_seq_cst);
    stream->wake();
    std::unique_lock lock(stream->mutex);
    if (!stream->changed.wait_for(lock, std::chrono::milliseconds(stopWaitMs), [&] { return stream->closed; })) {
        // A PCM that does not answer: the thread closes it whenever it can, reaching nothing
        // of ours meanwhile.
        lock.unlock();
        stream->letGo();
        qCInfo(lcAudio) << "the ALSA stream did not stop within" << stopWaitMs << "ms; it is left to close on its own";
    }
    closeDroppedCapture(*stream);
    // What the card and the machine did to the sound while it ran, for whoever reads the log
    // after a complaint of clicks.
    qCInfo(lcAudio).noquote() << QStringLiteral("the ALSA stream on \u201C%1\u201D stopped; while it ran, xruns "
                                                "(underruns and overruns): %2; microphone frames the patch skipped: "
                                                "%3, and silence it was given: %4; silence in the take for time "
                                                "that passed without sound: %5")
                                     .arg(streamOutput_)
                                     .arg(xrunCount() - xrunsAtStart_)
                                     .arg(stream->backlog.skippedFrames())
                                     .arg(stream->backlog.paddedFrames())
                                     .arg(stream->backlog.gapFrames());
}

void AlsaAudioDevice::closeDroppedCapture(Stream& stream)
{
    if (snd_pcm_t* dropped = stream.captureDropped.exchange(nullptr))
        snd_pcm_close(dropped);
}

bool AlsaAudioDevice::setInputEnabled(bool enabled, QString* error)
{
    const bool changed = enabled != inputEnabled_.load();
    if (!stream_) {
        inputEnabled_.store(enabled);
        if (changed)
            emit deviceChanged();
        return true;
    }
    if (!enabled) {
        inputEnabled_.store(false);
        if (!streamInput_.isEmpty()) {
            // Output Only: the capture closes, the output plays on. A capture offered that the
            // render thread has not taken yet (it is held in a plugin's call) is taken back.
            closeDroppedCapture(*stream_);
            stream_->dropCapture.store(true, std::memory_order_seq_cst);
            if (snd_pcm_t* offered = stream_->captureOffered.exchange(nullptr))
                snd_pcm_close(offered);
            stream_->wake();
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(stopWaitMs);
            while (stream_->dropCapture.load() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // Closed here once the render thread let it go; else at the next switch or the stop.
            closeDroppedCapture(*stream_);
        }
        streamInput_.clear();
        streamWantedInput_.clear();
        inputDropReason_.clear();
        inputLatency_ = 0.0;
        emit deviceChanged();
        return true;
    }
    if (!streamInput_.isEmpty()) {
        inputEnabled_.store(true);
        return true;
    }
    auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    const AlsaPcm* input = chosen(true);
    if (!input)
        return fail(missingMicrophoneReason());
    const QString inputName = input->name;
    std::shared_ptr<Opening> opening = open(nullptr, input, static_cast<unsigned>(sampleRate()));
    {
        const std::lock_guard lock(opening->mutex);
        if (!opening->finished) {
            opening->owner = nullptr; // closed when it answers
            return fail(QStringLiteral("the microphone \u201C%1\u201D does not answer").arg(inputName));
        }
        opening->owner = nullptr;
    }
    if (!opening->capture.pcm)
        return fail(opening->inputFailure);
    inputRate_ = opening->capture.nativeRate;
    inputLatency_ = static_cast<double>(opening->capture.period) / sampleRate();
    closeDroppedCapture(*stream_);
    stream_->capturePeriod.store(opening->capture.period);
    stream_->captureBuffer.store(opening->capture.buffer);
    if (snd_pcm_t* untaken = stream_->captureOffered.exchange(std::exchange(opening->capture.pcm, nullptr)))
        snd_pcm_close(untaken);
    stream_->wake();
    streamInput_ = inputName;
    streamWantedInput_ = inputName;
    inputDropReason_.clear();
    inputEnabled_.store(true);
    emit deviceChanged();
    return true;
}

bool AlsaAudioDevice::routeOutdated() const
{
    if (!stream_)
        return false;
    const AlsaPcm* output = chosen(false);
    if (!output || output->name != streamOutput_)
        return true;
    // A microphone wanted at the start: the one chosen now, if another (one that came back).
    if (!streamWantedInput_.isEmpty() || !inputDropReason_.isEmpty()) {
        const AlsaPcm* input = chosen(true);
        if ((input ? input->name : QString()) != streamWantedInput_)
            return true;
    }
    return false;
}

void AlsaAudioDevice::streamEnded(const void* record, std::size_t size)
{
    if (size != sizeof(Ended))
        return;
    Ended ended;
    std::memcpy(&ended, record, sizeof ended);
    ended.device->endedOnItsOwn(ended.generation, ended.cause);
}

void AlsaAudioDevice::endedOnItsOwn(quint64 generation, int cause)
{
    if (!stream_ || stream_->generation != generation)
        return;
    const QString output = streamOutput_;
    switch (cause) {
    case microphoneGone:
        // Only a microphone of another device goes alone (a plugin's device, a sound server
        // that went, tells the capture's loss first).
        if (!streamInput_.isEmpty() && streamInput_ != output) {
            interruptionReason_ = QStringLiteral("the microphone \u201C%1\u201D went away").arg(streamInput_);
            break;
        }
        [[fallthrough]];
    case pcmGone:
        interruptionReason_ = QStringLiteral("the sound device \u201C%1\u201D went away").arg(output);
        lostOutput_ = output;
        break;
    case pcmStalled:
        interruptionReason_ = QStringLiteral("the sound device \u201C%1\u201D does not answer").arg(output);
        break;
    default:
        interruptionReason_ = QStringLiteral("the sound device \u201C%1\u201D stopped").arg(output);
        break;
    }
    qCWarning(lcAudio).noquote() << "the ALSA stream ended on its own:" << interruptionReason_;
    releaseStream();
    // The cards may have changed with it (a card unplugged): the lists follow at once.
    relist();
    emit interrupted();
}
