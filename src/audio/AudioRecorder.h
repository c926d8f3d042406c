#pragma once

#include "audio/M4aWriter.h"
#include "platform/SampleRing.h"

#include <QString>
#include <array>
#include <atomic>
#include <functional>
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
// a recording the file is turned into an ordinary .m4a.
//
// The file keeps the rate the recorder was made with. Input that arrives at another
// rate (the device changed rate mid-recording) is marked where it starts, and the
// writer converts it, so the whole file plays at the right speed and pitch.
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
    // Whether a write failed (a full disk, say): from then on nothing more was written,
    // and the file keeps what was written before.
    bool writeFailed() const { return writeFailed_.load(); }

    // Called once, on the writer thread, when a write first fails, with the reason.
    // Set before beginRecording.
    void setWriteFailureHandler(std::function<void(const QString& reason)> handler)
    {
        writeFailureHandler_ = std::move(handler);
    }
    QString path() const { return path_; }
    QString error() const { return error_; }

    // Colours what is recorded (nullptr: none). The filter must outlive its use here:
    // remove it, or finish the recording, before destroying it.
    void setInputFilter(ReverbFilter* filter);

    // Render thread: takes channel 0 of `frames` interleaved frames of `channels`,
    // which arrived at `inputRate` (0: the recorder's rate).
    void receiveInput(const float* samples, int frames, int channels, double inputRate = 0) noexcept;

    // Frames lost because the writer fell behind by more than the ring holds.
    long long droppedFrames() const { return dropped_.load(); }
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

    double sampleRate_;
    SampleRing ring_;
    std::array<float, 512> scratch_ {};
    std::atomic<ReverbFilter*> filter_ { nullptr };
    std::atomic<bool> recording_ { false };
    std::atomic<int> inFlight_ { 0 };
    std::atomic<bool> stopWriter_ { false };
    std::atomic<long long> dropped_ { 0 };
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
    // Owned by the writer thread while it runs.
    M4aWriter writer_;
    bool writerOk_ = false;
    std::thread writerThread_;
    QString path_;
    QString error_;
    bool holdsAudio_ = false;
    double keptSeconds_ = 0;
};
