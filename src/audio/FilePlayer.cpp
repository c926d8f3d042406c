#include "audio/FilePlayer.h"

#include "audio/PatchHost.h"
#include "audio/PatchMessages.h"
#include "audio/PdBase.h"
#include "audio/PdSender.h"
#include "platform/AlertPresenter.h"
#include "platform/Log.h"

#include <QMetaObject>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

namespace {

// The file's own rate is used only when the engine's is not known: cap at the
// highest common rate then.
int64_t decodeLimit(int rate)
{
    return static_cast<int64_t>(FilePlayer::maximumPlaybackSeconds) * (rate > 0 ? rate : 192000);
}

MonoAudioFileDecoder::Result decodeFile(
    const QString& path, int64_t maximumFrames, int rate, const std::atomic<bool>& cancelled)
{
    return MonoAudioFileDecoder::decode(path, maximumFrames, rate, &cancelled);
}

} // namespace

// One file on its way. The worker fills in how it went, then hands the job back to its
// owner on the main thread; an owner that goes first detaches itself under the lock.
struct FilePlayer::Job {
    uint64_t file = 0;
    QString path;
    int rate = 0;
    std::atomic<bool> cancelled { false };
    bool handedOver = false;
    bool truncated = false;
    QString error;

    std::mutex mutex;
    FilePlayer* owner = nullptr;

    // Worker: decodes, then sends the four messages unless a stop came first.
    void run(const Decoder& decoder)
    {
        MonoAudioFileDecoder::Result decoded = decoder(path, decodeLimit(rate), rate, cancelled);
        if (cancelled)
            return;
        if (!decoded.ok) {
            error = decoded.error;
            return;
        }
        // The patch sizes "array99" from the float it is sent, and above 2^24 a float
        // skips counts: a size rounded down would leave the last chunk no room, and it
        // would be dropped whole. Keep only what a representable size holds.
        float size = static_cast<float>(decoded.samples.size());
        if (static_cast<double>(size) > static_cast<double>(decoded.samples.size()))
            size = std::nextafter(size, 0.0f);
        const int count = static_cast<int>(size);

        PdSender& pd = PdSender::current();
        // "array99" grows ahead of the samples, a step at a time: growing it clears the new
        // part under the engine's lock, and a long file's worth at once would hold the lock
        // (the audio, and any message the window sends) for as long as that takes.
        int announced = 0;
        if (count == 0)
            pd.sendFloat(0.0f, patch::playbackArray::size);
        // Each write holds the engine's lock; short writes let audio blocks run between them.
        for (int offset = 0; offset < count; offset += playbackChunkFrames) {
            if (cancelled)
                return;
            const int chunk = std::min(playbackChunkFrames, count - offset);
            if (offset + chunk > announced) {
                announced = std::min(count, announced + arrayGrowthFrames);
                pd.sendFloat(static_cast<float>(announced), patch::playbackArray::size);
            }
            if (!pd.copyArray(decoded.samples.data() + offset, chunk, patch::playbackArray::array, offset)) {
                // The patch's array did not take these samples (it could not grow, or is
                // missing): a file with a hole or a silent tail is not played.
                const double rate = decoded.sampleRate > 0 ? decoded.sampleRate : 1.0;
                error = QStringLiteral("The recording could not be loaded into the player whole (it stopped at "
                                       "%1 of %2 seconds), so it does not play.")
                            .arg(QString::number(offset / rate, 'f', 1), QString::number(count / rate, 'f', 1));
                return;
            }
            std::this_thread::yield();
        }
        // A stop that comes after this check waits in the owner's queue, so it still
        // follows the start.
        if (cancelled)
            return;
        pd.sendFloat(static_cast<float>(decoded.sampleRate), patch::filePlayer::sampleRate);
        pd.sendBang(patch::filePlayer::play);
        handedOver = true;
        truncated = decoded.truncated;
    }
};

FilePlayer::FilePlayer(QObject* parent)
    : QObject(parent)
{
}

FilePlayer::~FilePlayer()
{
    if (job_) {
        job_->cancelled = true;
        std::lock_guard lock(job_->mutex);
        job_->owner = nullptr;
    }
}

void FilePlayer::setDecoder(Decoder decoder) { decoder_ = std::move(decoder); }

uint64_t FilePlayer::play(const QString& path, int engineRate)
{
    const uint64_t file = nextFile_++;
    Entry entry;
    entry.kind = Entry::Kind::File;
    entry.file = file;
    entry.path = path;
    entry.rate = engineRate;
    enqueue(std::move(entry));
    return file;
}

void FilePlayer::sendFloat(float value, const std::string& receiver)
{
    Entry entry;
    entry.kind = Entry::Kind::Float;
    entry.receiver = receiver;
    entry.value = value;
    enqueue(std::move(entry));
}

void FilePlayer::sendBang(const std::string& receiver)
{
    if (receiver == patch::filePlayer::stop) {
        // What was to start before the stop never starts.
        if (job_)
            job_->cancelled = true;
        std::erase_if(queue_, [](const Entry& entry) { return entry.kind == Entry::Kind::File; });
    }
    Entry entry;
    entry.kind = Entry::Kind::Bang;
    entry.receiver = receiver;
    enqueue(std::move(entry));
}

void FilePlayer::enqueue(Entry entry)
{
    queue_.push_back(std::move(entry));
    pump();
}

void FilePlayer::pump()
{
    while (!job_ && !queue_.empty()) {
        const Entry entry = std::move(queue_.front());
        queue_.pop_front();
        if (entry.kind == Entry::Kind::File)
            start(entry);
        else
            send(entry);
    }
}

void FilePlayer::send(const Entry& entry)
{
    PdSender& pd = PdSender::current();
    if (entry.kind == Entry::Kind::Float)
        pd.sendFloat(entry.value, entry.receiver);
    else
        pd.sendBang(entry.receiver);
}

void FilePlayer::start(const Entry& entry)
{
    auto job = std::make_shared<Job>();
    job->file = entry.file;
    job->path = entry.path;
    job->rate = entry.rate;
    job->owner = this;
    job_ = job;
    std::thread([job, decoder = decoder_ ? decoder_ : Decoder(decodeFile)] {
        job->run(decoder);
        std::lock_guard lock(job->mutex);
        if (FilePlayer* owner = job->owner)
            QMetaObject::invokeMethod(
                owner, [owner, job] { owner->finish(job); }, Qt::QueuedConnection);
    }).detach();
}

void FilePlayer::finish(const std::shared_ptr<Job>& job)
{
    if (job != job_)
        return;
    job_.reset();
    if (job->handedOver) {
        emit handedOver(job->file);
        if (job->truncated) {
            qCWarning(lcAudio) << "playing the first" << maximumPlaybackSeconds << "s of" << job->path;
            Alert alert;
            alert.title = QStringLiteral("Long Recording");
            alert.message = QStringLiteral("This file is longer than %1 minutes. Only its first %1 minutes are played.")
                                .arg(maximumPlaybackSeconds / 60);
            alert.actions.push_back({ QStringLiteral("Ok"), Alert::ActionStyle::Cancel, {} });
            AlertPresenter::current().present(alert);
        }
    } else if (!job->cancelled) {
        qCWarning(lcAudio).noquote() << "cannot play file:" << job->error;
        emit failed(job->file, job->error);
    }
    pump();
}

void FilePlayer::analyze(const QString& path, int engineRate)
{
    std::thread([path, engineRate] {
        MonoAudioFileDecoder::Result decoded = MonoAudioFileDecoder::decode(path, decodeLimit(engineRate), engineRate);
        if (!decoded.ok) {
            qCWarning(lcAudio).noquote() << "cannot analyze file:" << decoded.error;
            return;
        }
        qCInfo(lcAudio) << "start analyzing";
        const auto started = std::chrono::steady_clock::now();
        const size_t blockSize = static_cast<size_t>(PatchHost::blockSize());
        const size_t ticks = decoded.samples.size() / blockSize;
        float* samples = decoded.samples.data();
        for (size_t tick = 0; tick < ticks; ++tick) {
            float* block = samples + tick * blockSize;
            PdBase::shared().processFloat(1, block, block);
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        qCInfo(lcAudio).noquote() << QString::asprintf("stop analyzing = %f", seconds);
    }).detach();
}
