#include "audio/AudioRecorder.h"

#include "audio/FragmentedM4a.h"
#include "audio/ReverbFilter.h"
#include "platform/FileSystem.h"
#include "platform/HostClock.h"
#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace {
// The ring covers this much audio, far beyond any pause of the writer.
constexpr double ringSeconds = 8.0;
constexpr auto writerPollInterval = std::chrono::milliseconds(10);
constexpr int64_t recordingBitRate = 96000;

// A device may hand over garbage (a glitching driver, a capture buffer it never
// filled). One sample that is not a number would stay in the reverb's feedback for
// good, and the encoder refuses the whole frame, which ends the recording; so such
// samples become silence and the rest is kept within full scale.
inline float fullScale(float sample) noexcept
{
    if (!std::isfinite(sample))
        return 0.0f;
    return std::clamp(sample, -1.0f, 1.0f);
}

void waitUntilIdle(const std::atomic<int>& inFlight)
{
    while (inFlight.load() != 0)
        std::this_thread::yield();
}
}

AudioRecorder::AudioRecorder(double sampleRate)
    : sampleRate_(sampleRate > 0 ? sampleRate : 44100.0)
    , ring_(static_cast<std::size_t>(std::ceil(sampleRate_ * ringSeconds)))
{
}

AudioRecorder::~AudioRecorder()
{
    if (isRecording())
        finishRecording();
}

bool AudioRecorder::beginRecording(const QString& path)
{
    if (isRecording()) {
        error_ = "A recording is already running";
        return false;
    }
    error_.clear();
    failureReason_.clear();
    path_ = path;
    holdsAudio_ = false;
    fileTakenAway_ = false;
    keptSeconds_ = 0;
    writeFailed_ = false;
    M4aWriter::Format format;
    format.sampleRate = static_cast<int>(std::lround(sampleRate_));
    format.channels = 1;
    format.bitRate = recordingBitRate;
    format.fragmented = true;
    format.fragmentSeconds = 1.0;
    // A name chosen free and made here alone: never through a link, and never another
    // file that took the name meanwhile (a named pipe there would hold the writer, and the
    // quit that waits for it). The take is locked before anything is written to it and
    // until it is finished, so that no recovery (of this process, or of another on the
    // same recordings) takes it for a take a crash left behind.
    file_.reset(::open(
        QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
    if (!file_.isOpen()) {
        error_ = QString("Cannot record to %1: %2").arg(path, FileSystem::errorDescription(errno));
        return false;
    }
    ::fcntl(file_.get(), F_SETFL, ::fcntl(file_.get(), F_GETFL) & ~O_NONBLOCK);
    switch (FragmentedM4a::lockTake(file_.get())) {
    case FragmentedM4a::Lock::taken:
        break;
    case FragmentedM4a::Lock::held:
        error_ = QString("Cannot record to %1: another recorder is writing it").arg(path);
        file_.reset();
        return false;
    case FragmentedM4a::Lock::failed:
        qCWarning(lcAudio).noquote() << "recorder: cannot lock" << path << ":" << FileSystem::errorDescription(errno)
                                     << "; it is recorded unlocked";
        break;
    }
    // Written through the file just made, whatever its name leads to by now; the error
    // names the take, not that way to it.
    if (!writer_.open("/proc/self/fd/" + std::to_string(file_.get()), format)) {
        error_ = QString("Cannot record to %1: %2").arg(path, QString::fromStdString(writer_.errorCause()));
        if (namesOurFile()) // what this attempt made, by a name that still leads to it
            ::unlink(QFile::encodeName(path).constData());
        file_.reset();
        return false;
    }
    float discard[256];
    while (ring_.read(discard, std::size(discard)) > 0) { }
    dropped_ = 0;
    gapFrames_ = 0;
    written_ = 0;
    queued_ = 0;
    rateChangesPushed_ = 0;
    rateChangesTaken_ = 0;
    inputRate_ = sampleRate_;
    ticksPerSecond_ = HostClock::ticksPerSecond();
    firstCycleHostTime_ = 0;
    secondsReceived_ = 0;
    lowestLag_ = 0;
    cyclesMeasured_ = 0;
    stopWriter_ = false;
    writerOk_ = false;
    writerThread_ = std::thread([this] { writerLoop(); });
    recording_ = true;
    return true;
}

bool AudioRecorder::finishRecording()
{
    if (!isRecording()) {
        error_ = "No recording is running";
        return false;
    }
    recording_ = false;
    waitUntilIdle(inFlight_);
    stopWriter_ = true;
    writerThread_.join();

    bool ok = writerOk_;
    if (!ok) {
        failureReason_ = QString::fromStdString(writer_.error());
        error_ = QString("Recording to %1 failed: %2").arg(path_, failureReason_);
    }
    if (dropped_ > 0)
        qCWarning(lcAudio) << "recorder: the writer fell behind;" << dropped_.load() << "frames lost";
    // The take is finished where it lies now: moved or renamed from outside meanwhile, it
    // is finished at its new name when that lies in the folder takes are finished in, and
    // left as it was written (whole, in fragments) elsewhere; removed, it keeps nothing.
    Place place = locate();
    bool finished = false;
    QString finishError;
    // A second try when it was moved while it was finished.
    for (int attempt = 0; attempt < 2 && !finished; ++attempt) {
        if (place.where == Place::Where::removed) {
            finishError = path_ + " was removed before it could be saved";
            break;
        }
        if (place.where != Place::Where::atItsName && !finishesAt(place))
            break;
        qint64 packets = 0;
        finished = FragmentedM4a::finish(file_.get(), place.path, &finishError, &packets, &keptSeconds_);
        holdsAudio_ = finished && packets > 0;
        if (finished)
            break;
        const Place now = locate();
        if (now.where == place.where && now.path == place.path)
            break; // it failed where it is
        place = now;
    }
    movedTo_.reset();
    if (place.where == Place::Where::moved || place.where == Place::Where::unknown)
        movedTo_ = place.path;
    fileTakenAway_ = place.where == Place::Where::removed;
    if (finished) {
        file_.reset(); // its lock goes with it
        return ok;
    }
    if (movedTo_ && !finishesAt(place)) {
        // Not ours to rewrite there: every piece is in it, and it plays as it is.
        keptSeconds_ = FragmentedM4a::audioSeconds(file_.get()).value_or(0.0);
        holdsAudio_ = keptSeconds_ > 0;
        file_.reset();
        return ok;
    }
    // The fragments stay readable and are finished at the next start. A fragment cut short
    // (the disk filled while it was written) is cut off, so the file ends where its last
    // whole fragment does; that needs no space. A file removed meanwhile stays gone: it
    // keeps nothing.
    qCWarning(lcAudio) << "recorder: cannot finish" << path_ << ":" << finishError;
    QString cutError;
    if (!fileTakenAway_ && !FragmentedM4a::keepWholeFragments(file_.get(), path_, &cutError))
        qCWarning(lcAudio) << "recorder:" << cutError;
    if (ok) {
        error_ = finishError;
        failureReason_ = finishError;
    }
    ok = false;
    keptSeconds_ = fileTakenAway_ ? 0.0 : FragmentedM4a::audioSeconds(file_.get()).value_or(0.0);
    holdsAudio_ = keptSeconds_ > 0;
    file_.reset(); // its lock goes with it
    return ok;
}

bool AudioRecorder::namesOurFile() const { return sameFileAs(path_); }

bool AudioRecorder::sameFileAs(const QString& path) const
{
    struct stat named { };
    struct stat ours { };
    return ::lstat(QFile::encodeName(path).constData(), &named) == 0 && ::fstat(file_.get(), &ours) == 0
        && named.st_dev == ours.st_dev && named.st_ino == ours.st_ino;
}

AudioRecorder::Place AudioRecorder::locate() const
{
    struct stat ours { };
    if (::fstat(file_.get(), &ours) != 0)
        return { Place::Where::unknown, {} };
    if (ours.st_nlink == 0)
        return { Place::Where::removed, {} };
    if (namesOurFile())
        return { Place::Where::atItsName, path_ };
    // The kernel's name for the open file: trusted only when it leads back to it.
    const QString link = QStringLiteral("/proc/self/fd/%1").arg(file_.get());
    const QString now = QFile::symLinkTarget(link);
    if (QDir::isAbsolutePath(now) && sameFileAs(now))
        return { Place::Where::moved, now };
    return { Place::Where::unknown, {} };
}

bool AudioRecorder::finishesAt(const Place& place) const
{
    if (place.where != Place::Where::moved || finishWithin_.isEmpty())
        return false;
    const QString folder = QFileInfo(finishWithin_).canonicalFilePath();
    return !folder.isEmpty() && FileSystem::liesBelow(place.path, folder);
}

void AudioRecorder::setInputFilter(ReverbFilter* filter)
{
    filter_.store(filter);
    // Once no render call is inside receiveInput, none can still use the old filter.
    waitUntilIdle(inFlight_);
}

double AudioRecorder::lostSeconds() const
{
    double lost = static_cast<double>(dropped_.load()) / sampleRate_;
    const std::size_t recent = std::min(cyclesMeasured_, recentCycles);
    if (recent == 0)
        return lost;
    const CycleLag& last = recentLags_[(cyclesMeasured_ - 1) % recentCycles];
    double lag = last.lag;
    for (std::size_t i = 0; i < recent; ++i) {
        const CycleLag& cycle = recentLags_[i];
        if (cycle.position >= last.position - catchUpSeconds)
            lag = std::min(lag, cycle.lag);
    }
    return lost + std::max(0.0, lag - lowestLag_);
}

void AudioRecorder::measureCycle(uint64_t hostTime, int frames, double rate) noexcept
{
    if (cyclesMeasured_ == 0)
        firstCycleHostTime_ = hostTime;
    const double elapsed = hostTime >= firstCycleHostTime_
        ? static_cast<double>(hostTime - firstCycleHostTime_) / ticksPerSecond_
        : -static_cast<double>(firstCycleHostTime_ - hostTime) / ticksPerSecond_;
    const double lag = elapsed - secondsReceived_;
    lowestLag_ = cyclesMeasured_ == 0 ? lag : std::min(lowestLag_, lag);
    recentLags_[cyclesMeasured_ % recentCycles] = { secondsReceived_, lag };
    ++cyclesMeasured_;
    secondsReceived_ += frames / rate;
}

void AudioRecorder::receiveInput(
    const float* samples, int frames, int channels, double inputRate, uint64_t hostTime) noexcept
{
    inFlight_.fetch_add(1);
    if (recording_.load() && channels > 0 && frames > 0) {
        if (!samples)
            gapFrames_.fetch_add(frames, std::memory_order_relaxed);
        const double rate = inputRate > 0 ? inputRate : sampleRate_;
        if (hostTime != 0)
            measureCycle(hostTime, frames, rate);
        if (rate != inputRate_) {
            // Published before the frames it covers, so the writer sees it in time.
            const std::size_t pushed = rateChangesPushed_.load(std::memory_order_relaxed);
            if (pushed - rateChangesTaken_.load(std::memory_order_acquire) < rateChangeSlots) {
                rateChanges_[pushed % rateChangeSlots] = { queued_.load(std::memory_order_relaxed), rate };
                rateChangesPushed_.store(pushed + 1, std::memory_order_release);
                inputRate_ = rate;
            }
        }
        ReverbFilter* filter = filter_.load();
        int done = 0;
        while (done < frames) {
            const int count = std::min(frames - done, static_cast<int>(scratch_.size()));
            for (int i = 0; i < count; ++i)
                scratch_[static_cast<size_t>(i)]
                    = samples ? fullScale(samples[static_cast<size_t>(done + i) * channels]) : 0.0f;
            if (filter)
                filter->process(scratch_.data(), count);
            const std::size_t taken = ring_.write(scratch_.data(), static_cast<std::size_t>(count));
            queued_.fetch_add(static_cast<long long>(taken), std::memory_order_release);
            if (taken < static_cast<std::size_t>(count))
                dropped_.fetch_add(static_cast<long long>(count - taken), std::memory_order_relaxed);
            done += count;
        }
    }
    inFlight_.fetch_sub(1);
}

void AudioRecorder::writerLoop()
{
    pthread_setname_np(pthread_self(), "recorder-writer");
    std::vector<float> chunk(8192);
    std::vector<float> converted;
    bool failed = false;
    long long readTotal = 0;
    SwrContext* resampler = nullptr; // set while the input runs at another rate

    auto put = [&](const float* samples, int count) {
        if (failed || count <= 0)
            return;
        const float* planes[] = { samples };
        if (writer_.write(planes, count)) {
            written_.fetch_add(static_cast<long long>(count));
            return;
        }
        failed = true;
        writeFailed_ = true;
        const QString reason = QString::fromStdString(writer_.error());
        qCWarning(lcAudio).noquote() << "recorder: writing" << path_ << "failed:" << reason;
        if (writeFailureHandler_)
            writeFailureHandler_(reason);
    };
    // Converts to the file's rate when the input runs at another; nullptr flushes.
    auto encode = [&](const float* samples, int count) {
        if (!resampler) {
            put(samples, count);
            return;
        }
        const int room = swr_get_out_samples(resampler, count);
        if (room <= 0)
            return;
        converted.resize(static_cast<std::size_t>(room));
        auto* out = reinterpret_cast<uint8_t*>(converted.data());
        const auto* in = reinterpret_cast<const uint8_t*>(samples);
        const int made = swr_convert(resampler, &out, room, samples ? &in : nullptr, samples ? count : 0);
        put(converted.data(), made);
    };
    auto switchTo = [&](double rate) {
        if (resampler) {
            encode(nullptr, 0);
            swr_free(&resampler);
        }
        if (rate == sampleRate_)
            return;
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        if (swr_alloc_set_opts2(&resampler, &mono, AV_SAMPLE_FMT_FLT, static_cast<int>(std::lround(sampleRate_)), &mono,
                AV_SAMPLE_FMT_FLT, static_cast<int>(std::lround(rate)), 0, nullptr)
                < 0
            || swr_init(resampler) < 0) {
            swr_free(&resampler);
            qCWarning(lcAudio) << "recorder: cannot convert from" << rate << "Hz; writing it unconverted";
        }
    };

    for (;;) {
        // Read the flag first: whatever was queued before the stop is still drained.
        const bool stopping = stopWriter_.load();
        for (;;) {
            // Every rate change within the frames counted here is already visible.
            const long long available = queued_.load(std::memory_order_acquire);
            long long limit = available;
            const std::size_t taken = rateChangesTaken_.load(std::memory_order_relaxed);
            if (taken != rateChangesPushed_.load(std::memory_order_acquire)) {
                const RateChange change = rateChanges_[taken % rateChangeSlots];
                if (change.position <= readTotal) {
                    switchTo(change.rate);
                    rateChangesTaken_.store(taken + 1, std::memory_order_release);
                    continue;
                }
                limit = std::min(limit, change.position);
            }
            if (beforeEachWrite_)
                beforeEachWrite_();
            const auto want = static_cast<std::size_t>(
                std::min<long long>(limit - readTotal, static_cast<long long>(chunk.size())));
            const std::size_t count = want > 0 ? ring_.read(chunk.data(), want) : 0;
            if (count == 0)
                break;
            readTotal += static_cast<long long>(count);
            encode(chunk.data(), static_cast<int>(count));
        }
        if (stopping)
            break;
        std::this_thread::sleep_for(writerPollInterval);
    }
    if (resampler) {
        encode(nullptr, 0);
        swr_free(&resampler);
    }
    if (failed)
        writer_.close();
    else
        writerOk_ = writer_.finish();
}
