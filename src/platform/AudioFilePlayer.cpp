/*
 * Plays a file by running two sides around one ring of samples. open() resets every piece of state
 * and opens the file stream. prepareToPlay() gets a device from the factory, and reposition() then
 * matches the stream's output to the device's rate and channels, sizes the ring and scratch
 * buffer, seeks and starts the decode worker. The worker (decodeLoop) fills the ring while
 * render(), the device's output callback, empties it and counts the frames played, which
 * currentTime() turns into seconds. At the end render() posts a FinishRecord through the device's
 * queue, and handleFinish() checks it against the seeks made since; open(), stop() and
 * reposition() join the worker before they change the ring or the stream.
 */
#include "platform/AudioFilePlayer.h"

#include "platform/Log.h"
#include "platform/SampleRing.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace {

// One factory shared by every player made with the default constructor; a function-local static,
// so it exists from first use.
AudioFilePlayer::DeviceFactory& defaultFactory()
{
    static AudioFilePlayer::DeviceFactory factory;
    return factory;
}

// Used when no default factory is set: ensureDevice() then fails with "No audio output is
// available."
std::unique_ptr<AudioDevice> noOutputDevice(const AudioStreamDescription&) { return nullptr; }

} // namespace

// The default factory is copied here, so a later setDefaultDeviceFactory() leaves this player's
// factory as it was.
AudioFilePlayer::AudioFilePlayer(QObject* parent)
    : AudioFilePlayer(defaultFactory() ? defaultFactory() : DeviceFactory(&noOutputDevice), parent)
{
}

AudioFilePlayer::AudioFilePlayer(DeviceFactory factory, QObject* parent)
    : QObject(parent)
    , factory_(std::move(factory))
{
}

// The device goes first so its render callback stops, then the worker is joined; both use the
// ring.
AudioFilePlayer::~AudioFilePlayer()
{
    releaseDevice();
    stopWorker();
}

void AudioFilePlayer::setDefaultDeviceFactory(DeviceFactory factory) { defaultFactory() = std::move(factory); }

// Device and worker go before any state is reset, since both use the ring and the counters; a
// failed open still leaves the position state cleared and path_ set.
bool AudioFilePlayer::open(const QString& path, QString* error)
{
    releaseDevice();
    stopWorker();
    ring_.reset();
    prepared_ = false;
    playing_ = false;
    startFrame_ = 0;
    framesPlayed_ = 0;
    pendingSeek_ = -1;
    path_ = path;
    return stream_.open(path, error);
}

// One device per opened file, at the file's rate with one or two channels (a 6-channel file asks
// for 2). The render lambda captures this; the player owns the device and destroys it in
// releaseDevice().
bool AudioFilePlayer::ensureDevice(QString* error)
{
    if (device_)
        return true;
    AudioStreamDescription description;
    description.sampleRate = stream_.fileSampleRate();
    description.channels = std::clamp(stream_.fileChannels(), 1, 2);
    device_ = factory_(description);
    if (!device_) {
        if (error)
            *error = QStringLiteral("No audio output is available.");
        return false;
    }
    device_->setOutputRenderer(
        [this](uint64_t, int frames, float* output, int channels) { render(frames, output, channels); });
    connect(device_.get(), &AudioDevice::interrupted, this, &AudioFilePlayer::handleInterruption);
    // A start owed since the output did not answer is tried again when it says it may go, or
    // when its route changed (a sound server given up on: the sound goes elsewhere). From the
    // event loop: the try may let the device go, which must not happen within its own signal.
    connect(device_.get(), &AudioDevice::readyToStart, this, &AudioFilePlayer::startOwedOutput, Qt::QueuedConnection);
    connect(device_.get(), &AudioDevice::deviceChanged, this, &AudioFilePlayer::startOwedOutput, Qt::QueuedConnection);
    return true;
}

// Stopping before the reset keeps render() from running while the device is destroyed; the ring
// and the worker stay.
void AudioFilePlayer::releaseDevice()
{
    if (!device_)
        return;
    device_->stop();
    device_.reset();
    playing_ = false;
    startOwed_ = false;
}

// Used after followOutputFormat() stopped a running device; on failure the device is dropped, so
// the next prepareToPlay() makes a new one.
bool AudioFilePlayer::startOutput(QString* error)
{
    QString reason;
    if (!device_->start(&reason)) {
        if (error)
            *error = QStringLiteral("The audio output could not be opened: %1").arg(reason);
        device_.reset();
        return false;
    }
    return true;
}

// Decoding already under way is reused when it matches the device's rounded rate and channel count
// and no seek waits. Otherwise reposition() restarts it at the waiting seek or the current time:
// after stop() left pendingSeek_ at 12.5 s, decoding resumes at 12.5 s.
bool AudioFilePlayer::prepareToPlay(QString* error)
{
    if (!stream_.isOpen()) {
        if (error)
            *error = QStringLiteral("No audio file is open.");
        return false;
    }
    if (!ensureDevice(error))
        return false;
    const int rate = int(std::lround(device_->sampleRate()));
    const int channels = device_->description().channels;
    if (prepared_ && rate == outputRate_ && channels == outputChannels_ && pendingSeek_ < 0)
        return true;
    return reposition(pendingSeek_ >= 0 ? pendingSeek_ : currentTime(), error);
}

bool AudioFilePlayer::play(QString* error)
{
    // Also true at once while a start is owed, since playing_ is already set then.
    if (playing_)
        return true;
    failureReason_.clear();
    if (!prepareToPlay(error))
        return false;
    if (!device_->isRunning()) {
        QString reason;
        if (!device_->start(&reason)) {
            if (device_->startRefusedForNow()) {
                // The output is not there yet but is on its way (a stream opening again): the
                // file plays as soon as it is.
                playing_ = true;
                startOwed_ = true;
                return true;
            }
            if (error)
                *error = QStringLiteral("The audio output could not be opened: %1").arg(reason);
            device_.reset();
            return false;
        }
        // Only after a real start: a device may open at another rate or channel count than it
        // reported, e.g. asked for 44100 but running at 48000.
        if (!followOutputFormat(error))
            return false;
    }
    playing_ = true;
    return true;
}

bool AudioFilePlayer::followOutputFormat(QString* error)
{
    // The stream may run at another rate or channel count than the device reported before.
    const int rate = int(std::lround(device_->sampleRate()));
    // Same rate and channels: the ring's contents fit. Otherwise the output stops, decoding
    // restarts at the same time in the new format, and the output starts again.
    if (rate == outputRate_ && device_->description().channels == outputChannels_)
        return true;
    device_->stop();
    return reposition(currentTime(), error) && startOutput(error);
}

// Runs from the event loop after readyToStart or deviceChanged. std::exchange clears the owed flag
// first, so a repeated signal does nothing unless the start is refused again. A start refused for
// the moment is owed again; a hard failure sets failureReason_ and is reported as an interruption.
void AudioFilePlayer::startOwedOutput()
{
    if (!std::exchange(startOwed_, false) || !playing_ || !device_ || device_->isRunning())
        return;
    QString error;
    if (device_->start(&error)) {
        if (followOutputFormat(&error))
            return;
    } else if (device_->startRefusedForNow()) {
        startOwed_ = true;
        return;
    }
    qCWarning(lcAudio).noquote() << "Cannot play" << path_ << ":" << error;
    failureReason_ = QStringLiteral("The audio output could not be opened: %1").arg(error);
    handleInterruption();
}

// Keeps the device, worker and ring: play() starts the same device again, and the position,
// counted by framesPlayed_, carries on.
void AudioFilePlayer::pause()
{
    if (device_)
        device_->stop();
    playing_ = false;
    startOwed_ = false;
}

void AudioFilePlayer::stop()
{
    // Read before pendingSeek_ is set below, while currentTime() still counts the frames played.
    const double position = currentTime();
    releaseDevice();
    stopWorker();
    prepared_ = false;
    pendingSeek_ = position;
}

double AudioFilePlayer::currentTime() const
{
    // A waiting seek wins. Before any output format is known (rate 0) the time is that seek, or 0
    // when pendingSeek_ is -1.
    if (pendingSeek_ >= 0 || outputRate_ <= 0)
        return std::max(0.0, pendingSeek_);
    // startFrame_ 96000 plus 24000 frames played at 48000 Hz gives 2.5 s, capped at the duration.
    const double seconds = double(startFrame_ + framesPlayed_.load()) / outputRate_;
    return std::min(seconds, duration());
}

// Unprepared, only the target is kept. Prepared, the output stops so nothing reads the ring during
// reposition(), and play() resumes if it was playing; a failed reposition leaves the player
// stopped.
void AudioFilePlayer::setCurrentTime(double seconds)
{
    seconds = std::clamp(seconds, 0.0, duration());
    if (!prepared_) {
        pendingSeek_ = seconds;
        return;
    }
    const bool wasPlaying = playing_;
    if (device_)
        device_->stop();
    playing_ = false;
    QString error;
    if (!reposition(seconds, &error)) {
        qCWarning(lcAudio) << "Cannot move playback of" << path_ << ":" << error;
        return;
    }
    if (wasPlaying && !play(&error))
        qCWarning(lcAudio) << "Cannot resume playback of" << path_ << ":" << error;
}

std::size_t AudioFilePlayer::bufferedFrames() const
{
    // Readable samples divided by channels: 9600 samples in stereo are 4800 frames.
    return ring_ && outputChannels_ > 0 ? ring_->readable() / std::size_t(outputChannels_) : 0;
}

std::size_t AudioFilePlayer::heldSamples() const
{
    // Allocated capacities in samples, not contents: the ring, render's scratch and the worker's
    // last decode buffer.
    return (ring_ ? ring_->capacity() : 0) + scratch_.capacity() + pendingCapacity_.load();
}

// Called with the output stopped: nothing reads the ring meanwhile.
bool AudioFilePlayer::reposition(double seconds, QString* error)
{
    // Joined first: the worker writes into the ring and uses the stream, and both are replaced or
    // emptied below.
    stopWorker();
    const int rate = int(std::lround(device_->sampleRate()));
    const int channels = device_->description().channels;
    // A new format rebuilds the resampler and a ring of ringSeconds at the rate: 1.0 s at 48000 Hz
    // stereo holds 96000 samples.
    if (rate != outputRate_ || channels != outputChannels_ || !ring_) {
        if (!stream_.setOutputFormat(rate, channels, error))
            return false;
        outputRate_ = rate;
        outputChannels_ = channels;
        ring_ = std::make_unique<SampleRing>(std::size_t(ringSeconds * rate) * std::size_t(channels));
        // render() reads the ring in chunks of this size: a callback of any size fits.
        scratchFrames_ = std::size_t(std::max(device_->maximumFramesPerCallback(), 64));
        scratch_.assign(scratchFrames_ * std::size_t(channels), 0.0f);
    } else {
        // Same format: only the samples from the old position are thrown away.
        drainRing();
    }
    seconds = std::clamp(seconds, 0.0, duration());
    stream_.seek(seconds);
    // Frame index at the output rate from which framesPlayed_ counts; 2.5 s at 48000 Hz is frame
    // 120000.
    startFrame_ = int64_t(std::llround(seconds * rate));
    framesPlayed_ = 0;
    endOfFile_ = false;
    finishPosted_ = false;
    // A finish posted before this point no longer matches (see handleFinish).
    ++generation_;
    pendingSeek_ = -1;
    prepared_ = true;
    startWorker();
    return true;
}

void AudioFilePlayer::drainRing()
{
    if (!ring_)
        return;
    float sink[1024];
    // Reads and discards in 1024-sample chunks until nothing is left.
    while (ring_->read(sink, 1024) > 0) { }
}

void AudioFilePlayer::startWorker()
{
    // Cleared before the thread starts, so the new loop does not exit at once on an earlier stop
    // request.
    stopWorker_ = false;
    worker_ = std::thread([this] { decodeLoop(); });
}

void AudioFilePlayer::stopWorker()
{
    // No-op without a thread; otherwise the loop sees the flag between decode steps or sleeps, and
    // the join waits for it.
    if (!worker_.joinable())
        return;
    stopWorker_ = true;
    worker_.join();
}

// Worker thread: takes one decoded chunk at a time from the stream into pending_ and copies it
// into the ring as room appears. When decodeNext() brings nothing more, endOfFile_ is set and the
// thread ends; render() reports the end once the ring runs empty.
void AudioFilePlayer::decodeLoop()
{
    const std::size_t channels = std::size_t(outputChannels_);
    std::size_t offset = 0;
    pending_.clear();
    while (!stopWorker_.load()) {
        if (offset == pending_.size()) {
            pending_.clear();
            offset = 0;
            if (!stream_.decodeNext(pending_)) {
                endOfFile_ = true;
                return;
            }
            pendingCapacity_ = pending_.capacity();
            continue;
        }
        // Room rounded down to whole frames, so render() never gets half a frame: 7 free samples
        // in stereo allow 6.
        const std::size_t room = (ring_->capacity() - ring_->readable()) / channels * channels;
        const std::size_t count = std::min(room, pending_.size() - offset);
        // Ring full: wait for render() to drain it.
        if (count == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
            continue;
        }
        offset += ring_->write(pending_.data() + offset, count);
    }
}

// The output callback.
void AudioFilePlayer::render(int frames, float* output, int channels)
{
    // Render thread: reads the ring in chunks of at most scratchFrames_ frames into scratch_, maps
    // the file's channels onto the device's, and stops at the first short read.
    const std::size_t fileChannels = std::size_t(outputChannels_);
    std::size_t done = 0;
    const std::size_t total = std::size_t(frames);
    bool ranDry = false;
    while (done < total && ring_ && !ranDry) {
        const std::size_t chunk = std::min(total - done, scratchFrames_);
        const std::size_t got = ring_->read(scratch_.data(), chunk * fileChannels) / fileChannels;
        float* out = output + done * std::size_t(channels);
        for (std::size_t f = 0; f < got; ++f) {
            const float* in = scratch_.data() + f * fileChannels;
            for (int c = 0; c < channels; ++c)
                out[f * std::size_t(channels) + std::size_t(c)] = in[std::min(std::size_t(c), fileChannels - 1)];
        }
        done += got;
        framesPlayed_.fetch_add(int64_t(got), std::memory_order_relaxed);
        // A short read means the ring is empty for now; another read this cycle would find
        // nothing.
        ranDry = got < chunk;
    }
    // Whatever the ring could not supply is silence.
    if (done < total)
        std::memset(output + done * std::size_t(channels), 0, (total - done) * std::size_t(channels) * sizeof(float));
    // The end is posted once per reposition: the worker reached the end, the ring is empty, and
    // finishPosted_ was not yet set. The queue copies the record, so a stack variable is enough.
    if (ranDry && endOfFile_.load() && ring_->readable() == 0 && !finishPosted_.exchange(true)) {
        const FinishRecord record { this, generation_.load() };
        device_->postToMain(&AudioFilePlayer::finishHandler, &record, sizeof record);
    }
}

void AudioFilePlayer::finishHandler(const void* record, std::size_t)
{
    FinishRecord finish;
    // Copied out with memcpy rather than cast from the queue's bytes.
    std::memcpy(&finish, record, sizeof finish);
    finish.player->handleFinish(finish.generation);
}

// Also ignored once playback stopped some other way, such as a pause or an interruption that came
// first.
void AudioFilePlayer::handleFinish(quint64 generation)
{
    // A seek since the post made it stale.
    if (generation != generation_.load() || !playing_)
        return;
    if (device_)
        device_->stop();
    playing_ = false;
    // As a finished player does, the next play starts from the beginning.
    stopWorker();
    prepared_ = false;
    pendingSeek_ = 0;
    // From the event loop: a handler may delete the player, and with it the device
    // whose message delivery called this.
    QMetaObject::invokeMethod(
        this, [this] { emit finished(true); }, Qt::QueuedConnection);
}

// Called on the device's interrupted signal or after an owed start failed. The device is kept for
// a later play(); the signal goes out only when playback was on.
void AudioFilePlayer::handleInterruption()
{
    const bool wasPlaying = playing_;
    startOwed_ = false;
    if (device_)
        device_->stop();
    playing_ = false;
    if (wasPlaying)
        QMetaObject::invokeMethod(
            this, [this] { emit interruptionBegan(); }, Qt::QueuedConnection);
}
