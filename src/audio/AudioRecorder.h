#pragma once

#include "audio/M4aWriter.h"
#include "platform/FileDescriptor.h"
#include "platform/SampleRing.h"

#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <thread>

class ReverbFilter;

// Records one input channel into an .m4a file (AAC, mono, at the input's rate)
// without touching the render thread's timing.
//
// The render thread only copies frames into a lock-free ring (through the input
// filter, when one is set); a writer thread of the recorder's own encodes them.
// While recording, the file is fragmented MP4 in fragments of about a second, each
// on disk as soon as it is complete, so a crash costs at most about the last second
// (FragmentedM4a::recoverIn finishes such a file at the next start). At the end of
// a recording the file is turned into an ordinary .m4a. From its start until then the
// file is locked (FragmentedM4a::lockTake), so no recovery anywhere touches it meanwhile.
//
// The file keeps the rate the recorder was made with. Input that arrives at another
// rate (the device changed rate mid-recording) is marked where it starts, and the
// writer converts it, so the whole file plays at the right speed and pitch.
//
// Everything that reached the recorder before the finish is in the file: the writer
// drains the ring before it closes the file. Sound can still be lost before it gets here
// (the device skips cycles it had no time for: a busy machine, a JACK xrun) or, when the
// writer falls further behind than the ring holds, here; lostSeconds() says how much.
//
// begin/finish and the filter are set on the main thread; receiveInput runs on the
// render thread and never allocates, locks, waits or logs.
class AudioRecorder {
public:
    explicit AudioRecorder(double sampleRate);
    ~AudioRecorder();
    AudioRecorder(const AudioRecorder&) = delete;
    AudioRecorder& operator=(const AudioRecorder&) = delete;

    double sampleRate() const { return sampleRate_; }

    // Creates the file and starts the writer. False with error() set when the file
    // cannot be written.
    bool beginRecording(const QString& path);
    // Writes everything received so far and finishes the file (complete afterwards).
    // False with error() set when it could not be finished; what was written stays.
    bool finishRecording();
    bool isRecording() const { return recording_.load(); }
    // After finishRecording: whether the file holds any audio (false when no input
    // arrived, or none of it could be encoded).
    bool holdsAudio() const { return holdsAudio_; }
    // After finishRecording: the seconds of audio the file holds.
    double keptSeconds() const { return keptSeconds_; }
    // After finishRecording: the seconds of sound the take lost, by the device (its cycles
    // came further apart than the sound they brought, by the host clock) or by the writer
    // (it fell behind by more than the ring holds). Needs the cycles' host times.
    double lostSeconds() const;
    // Whether a write failed (a full disk, say): from then on nothing more was written,
    // and the file keeps what was written before.
    bool writeFailed() const { return writeFailed_.load(); }
    // After finishRecording: every piece received was written and the writer closed its
    // file whole. When false, the end of the take is not in the file (a write or the final
    // flush failed).
    bool wroteEverything() const { return writerOk_; }
    // After a finishRecording that failed: the failure in the writer's or the finishing's
    // own words, without the recorder's preface ("cannot write: No space left on device").
    QString failureReason() const { return failureReason_; }

    // Called once, on the writer thread, when a write first fails, with the reason.
    // Set before beginRecording.
    void setWriteFailureHandler(std::function<void(const QString& reason)> handler)
    {
        writeFailureHandler_ = std::move(handler);
    }
    // After finishRecording: the file written was removed from outside while it was written
    // or finished; nothing was put in its place.
    bool fileWasTakenAway() const { return fileTakenAway_; }
    // After finishRecording: the file was moved or renamed from outside while it was
    // written or finished; where it is now (empty when that cannot be told). Finished
    // there when that lies in finishWithin (and the finishing went well); else left as it
    // was written, whole, in fragments.
    const std::optional<QString>& movedTo() const { return movedTo_; }
    // Takes moved or renamed from outside to a place in this folder (at any depth) are
    // finished there. Set before finishRecording; none by default.
    void setFinishWithin(const QString& folder) { finishWithin_ = folder; }
    QString path() const { return path_; }
    QString error() const { return error_; }

    // Colours what is recorded (nullptr: none). The filter must outlive its use here:
    // remove it, or finish the recording, before destroying it.
    void setInputFilter(ReverbFilter* filter);

    // Render thread: takes channel 0 of `frames` interleaved frames of `channels`,
    // which arrived at `inputRate` (0: the recorder's rate) in the device cycle that began
    // at `hostTime` (HostClock ticks; 0: not known, nothing is measured). `samples` nullptr:
    // silence for that many frames the audio system lost (see gapSeconds).
    void receiveInput(
        const float* samples, int frames, int channels, double inputRate = 0, uint64_t hostTime = 0) noexcept;

    // For tests: runs on the writer thread before it takes each piece from the ring, so a
    // test can hold the writer back as a slow disk or a busy machine would.
    void setBeforeEachWrite(std::function<void()> hook) { beforeEachWrite_ = std::move(hook); }

    // Frames lost because the writer fell behind by more than the ring holds.
    long long droppedFrames() const { return dropped_.load(); }
    // The seconds of silence the take holds for sound the audio system lost and told of
    // (input given as nullptr: a sound server that stalled), since beginRecording. Such
    // time is kept in the take, so what follows stays where it was played.
    double gapSeconds() const { return static_cast<double>(gapFrames_.load()) / sampleRate_; }
    // Frames the writer has handed to the encoder so far.
    long long framesWritten() const { return written_.load(); }

private:
    // Where in the ring's stream of frames the input rate changed.
    struct RateChange {
        long long position;
        double rate;
    };
    static constexpr std::size_t rateChangeSlots = 16;

    void writerLoop();
    // Whether the take's name still leads to the file being written (not removed or
    // replaced from outside).
    bool namesOurFile() const;
    bool sameFileAs(const QString& path) const;
    // Where the file being written is now, as the open file tells.
    struct Place {
        enum class Where { atItsName, moved, removed, unknown } where;
        QString path;
    };
    Place locate() const;
    bool finishesAt(const Place& place) const;
    // Render thread: how far the cycles' host times run ahead of the sound they brought.
    void measureCycle(uint64_t hostTime, int frames, double rate) noexcept;

    double sampleRate_;
    SampleRing ring_;
    std::array<float, 512> scratch_ {};
    std::atomic<ReverbFilter*> filter_ { nullptr };
    std::atomic<bool> recording_ { false };
    std::atomic<int> inFlight_ { 0 };
    std::atomic<bool> stopWriter_ { false };
    std::atomic<long long> dropped_ { 0 };
    std::atomic<long long> gapFrames_ { 0 };
    std::atomic<long long> written_ { 0 };
    std::atomic<bool> writeFailed_ { false };
    std::function<void(const QString&)> writeFailureHandler_;
    // Frames put into the ring so far, and the rate changes among them (one producer,
    // the render thread; one consumer, the writer).
    std::atomic<long long> queued_ { 0 };
    std::array<RateChange, rateChangeSlots> rateChanges_ {};
    std::atomic<std::size_t> rateChangesPushed_ { 0 };
    std::atomic<std::size_t> rateChangesTaken_ { 0 };
    double inputRate_ = 0; // render thread, while recording
    // The device's lag: per cycle, the host time since the first cycle less the sound
    // received before it. Sound the device skipped raises it for good; a late cycle only
    // until the device has caught up, which it does within its buffer's length. So the
    // loss is the least lag of the last moments over the least lag of all (a late first
    // cycle starts the count high); a skip in the last moments (of sound) looks like a
    // late cycle and is not counted. Render thread while recording; read after the finish.
    static constexpr std::size_t recentCycles = 64;
    static constexpr double catchUpSeconds = 0.2;
    struct CycleLag {
        double position; // seconds of sound received before the cycle
        double lag;
    };
    double ticksPerSecond_ = 1e9;
    uint64_t firstCycleHostTime_ = 0;
    double secondsReceived_ = 0;
    double lowestLag_ = 0;
    std::array<CycleLag, recentCycles> recentLags_ {};
    std::size_t cyclesMeasured_ = 0;
    std::function<void()> beforeEachWrite_;
    // Owned by the writer thread while it runs.
    M4aWriter writer_;
    bool writerOk_ = false;
    std::thread writerThread_;
    // The take, open and locked from its start until it is finished (FragmentedM4a::lockTake).
    FileDescriptor file_;
    QString path_;
    QString error_;
    QString failureReason_;
    bool holdsAudio_ = false;
    bool fileTakenAway_ = false;
    std::optional<QString> movedTo_;
    QString finishWithin_;
    double keptSeconds_ = 0;
};
