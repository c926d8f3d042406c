#include "audio/AudioRecorder.h"

#include "audio/FragmentedM4a.h"
#include "audio/ReverbFilter.h"
#include "platform/Log.h"

#include <QFile>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <pthread.h>
#include <vector>

namespace {
// The ring covers this much audio, far beyond any pause of the writer.
constexpr double ringSeconds = 8.0;
constexpr auto writerPollInterval = std::chrono::milliseconds(10);
constexpr int64_t recordingBitRate = 96000;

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
    path_ = path;
    M4aWriter::Format format;
    format.sampleRate = static_cast<int>(std::lround(sampleRate_));
    format.channels = 1;
    format.bitRate = recordingBitRate;
    format.fragmented = true;
    format.fragmentSeconds = 1.0;
    const bool existed = QFile::exists(path);
    if (!writer_.open(QFile::encodeName(path).toStdString(), format)) {
        error_ = QString("Cannot record to %1: %2").arg(path, QString::fromStdString(writer_.error()));
        if (!existed) // only what this attempt created
            QFile::remove(path);
        return false;
    }
    float discard[256];
    while (ring_.read(discard, std::size(discard)) > 0) { }
    dropped_ = 0;
    written_ = 0;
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
    if (!ok)
        error_ = QString("Recording to %1 failed: %2").arg(path_, QString::fromStdString(writer_.error()));
    if (dropped_ > 0)
        qCWarning(lcAudio) << "recorder: the writer fell behind;" << dropped_.load() << "frames lost";
    QString finishError;
    if (!FragmentedM4a::finish(path_, &finishError)) {
        // The fragments stay readable and are finished at the next start.
        qCWarning(lcAudio) << "recorder: cannot finish" << path_ << ":" << finishError;
        if (ok)
            error_ = finishError;
        ok = false;
    }
    return ok;
}

void AudioRecorder::setInputFilter(ReverbFilter* filter)
{
    filter_.store(filter);
    // Once no render call is inside receiveInput, none can still use the old filter.
    waitUntilIdle(inFlight_);
}

void AudioRecorder::receiveInput(const float* samples, int frames, int channels) noexcept
{
    inFlight_.fetch_add(1);
    if (recording_.load() && samples && channels > 0) {
        ReverbFilter* filter = filter_.load();
        int done = 0;
        while (done < frames) {
            const int count = std::min(frames - done, static_cast<int>(scratch_.size()));
            for (int i = 0; i < count; ++i)
                scratch_[static_cast<size_t>(i)] = samples[static_cast<size_t>(done + i) * channels];
            if (filter)
                filter->process(scratch_.data(), count);
            const std::size_t taken = ring_.write(scratch_.data(), static_cast<std::size_t>(count));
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
    bool failed = false;
    for (;;) {
        // Read the flag first: whatever was queued before the stop is still drained.
        const bool stopping = stopWriter_.load();
        std::size_t count;
        while ((count = ring_.read(chunk.data(), chunk.size())) > 0) {
            if (failed)
                continue;
            const float* planes[] = { chunk.data() };
            if (writer_.write(planes, static_cast<int>(count)))
                written_.fetch_add(static_cast<long long>(count));
            else
                failed = true;
        }
        if (stopping)
            break;
        std::this_thread::sleep_for(writerPollInterval);
    }
    if (failed)
        writer_.close();
    else
        writerOk_ = writer_.finish();
}
