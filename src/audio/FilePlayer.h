#pragma once

#include "platform/MonoAudioFileDecoder.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

// The one way to the patch's file player (fileplayer.pd): a whole audio file handed over
// as four messages (its size on "playbackSizeFromApp", growing in steps for a long file,
// the samples into "array99", the rate, the start on "playAudioFromApp"), and every other
// file-player message.
//
// A file is decoded and handed over on a worker thread: a long file takes seconds to
// decode, and growing "array99" to hold it as long again, and the window must not wait
// for either. The messages sent meanwhile wait here, behind the file, and follow its
// four messages in the order they were sent, so the patch sees the order the caller
// used, as if the file had been handed over at once: a pause sent while a file decodes
// pauses that file, a play-head sent then moves it. A stop sent while a file is on its
// way drops it (nothing more of it reaches the patch, and it does not start) and goes
// out after what waited before it.
//
// Main thread, except the hand-over itself, which sends on the worker under the
// engine's lock, one chunk of samples at a time.
class FilePlayer : public QObject {
    Q_OBJECT
public:
    // Longest stretch of a file that play hands to the patch: decoding stops there and
    // the user is told that only the beginning plays.
    static constexpr int maximumPlaybackSeconds = 20 * 60;
    // Samples per write into "array99"; the engine's lock is released between writes.
    static constexpr int playbackChunkFrames = 16384;
    // "array99" grows by this many samples at a time (a multiple of the chunk), each size
    // sent before the samples that need it, the file's own size last.
    static constexpr int arrayGrowthFrames = 1 << 20;

    // Decodes a file to mono (see MonoAudioFileDecoder::decode); stops early, with an
    // error, once `cancelled` is set. Runs on the worker.
    using Decoder = std::function<MonoAudioFileDecoder::Result(
        const QString& path, int64_t maximumFrames, int rate, const std::atomic<bool>& cancelled)>;

    explicit FilePlayer(QObject* parent = nullptr);
    ~FilePlayer() override;

    // Decodes a file to mono at the engine's rate (0: the file's own) and hands it to the
    // patch's player, behind whatever waits already. Returns at once with a number that
    // names this file in handedOver() and failed(). At most maximumPlaybackSeconds are
    // decoded; a longer file raises one alert once it has been handed over.
    uint64_t play(const QString& path, int engineRate);
    // A message to the file player; waits behind a file on its way.
    void sendFloat(float value, const std::string& receiver);
    void sendBang(const std::string& receiver);

    // A file is decoding or being handed over, or messages wait.
    bool isBusy() const { return job_ != nullptr || !queue_.empty(); }

    // The decoder the worker uses (tests); an empty one restores MonoAudioFileDecoder.
    void setDecoder(Decoder decoder);

    // Decodes a file and runs it through the patch block by block in place, on a
    // thread of its own, logging how long it took. The caller keeps the device from
    // driving the patch meanwhile.
    static void analyze(const QString& path, int engineRate);

signals:
    // The file's four messages reached the patch (main thread, before the messages that
    // waited behind it go out).
    void handedOver(uint64_t file);
    // The file did not start: it could not be decoded, or the patch's array did not take
    // all of its samples (the reason is logged and given).
    void failed(uint64_t file, const QString& error);

private:
    struct Entry {
        enum class Kind { File, Float, Bang } kind = Kind::Bang;
        std::string receiver;
        float value = 0.0f;
        uint64_t file = 0;
        QString path;
        int rate = 0;
    };
    struct Job;

    void enqueue(Entry entry);
    void pump();
    void send(const Entry& entry);
    void start(const Entry& entry);
    void finish(const std::shared_ptr<Job>& job);

    std::deque<Entry> queue_;
    std::shared_ptr<Job> job_; // the file on its way, if any
    Decoder decoder_;
    uint64_t nextFile_ = 1;
};
