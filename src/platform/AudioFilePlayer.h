#pragma once

#include "platform/AudioDevice.h"
#include "platform/AudioFileStream.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class SampleRing;

// Plays one audio file through an output device of its own making (in the application, a
// slot in the tuner's stream): the player of the session previews. A worker thread decodes the file as it plays
// (FFmpeg, converted to the output's rate and channels) into a ring of about a second; the file is never held whole.
// The output callback only copies from the ring: it neither allocates nor locks.
//
// Main thread only, except where noted. `finished` comes after the last sample was
// handed to the output; `interruptionBegan` when the output stream stopped on its
// own (the device went away) while playing. Both arrive from the event loop, after
// the player has stopped, so their handlers may delete the player.
class AudioFilePlayer : public QObject {
    Q_OBJECT
public:
    using DeviceFactory = std::function<std::unique_ptr<AudioDevice>(const AudioStreamDescription&)>;

    // Plays through a device made by the default factory, which the application sets (the
    // previews play through its own stream); without one there is no output to play on.
    explicit AudioFilePlayer(QObject* parent = nullptr);
    // Plays through devices made by `factory` (a DrivenAudioDevice in tests).
    explicit AudioFilePlayer(DeviceFactory factory, QObject* parent = nullptr);
    ~AudioFilePlayer() override;

    // The factory of players made without one (empty: none, and such players cannot play).
    static void setDefaultDeviceFactory(DeviceFactory factory);

    // Opens the file; on failure returns false with a description fit for the user.
    bool open(const QString& path, QString* error = nullptr);
    bool isOpen() const { return stream_.isOpen(); }
    const QString& path() const { return path_; }

    // Opens the output and starts decoding, so that play() sounds at once. A device
    // that cannot be opened (busy, absent) fails with a description.
    bool prepareToPlay(QString* error = nullptr);
    bool play(QString* error = nullptr);
    void pause();
    // Stops and releases the output; the position stays.
    void stop();
    bool isPlaying() const { return playing_; }
    // Why a play that waited for its output ended without sounding: the output could not start
    // after all (told with interruptionBegan); empty otherwise, and again at the next play.
    const QString& failureReason() const { return failureReason_; }

    double duration() const { return stream_.duration(); }
    double currentTime() const;
    void setCurrentTime(double seconds);

    // The rate and channels the file is delivered at (0 before the output opened).
    int outputRate() const { return outputRate_; }
    int outputChannels() const { return outputChannels_; }
    // Decoded samples waiting for the output, in frames (any thread).
    std::size_t bufferedFrames() const;
    // The worker has decoded the file to its end (any thread).
    bool decodedToEnd() const { return endOfFile_.load(); }
    // The samples the player holds: the ring and the worker's buffer (for measurements).
    std::size_t heldSamples() const;

    static constexpr double ringSeconds = 1.0;

signals:
    void finished(bool successfully);
    void interruptionBegan();

private:
    struct FinishRecord {
        AudioFilePlayer* player;
        quint64 generation;
    };

    bool ensureDevice(QString* error);
    bool startOutput(QString* error);
    bool followOutputFormat(QString* error);
    // A start the device refused for the moment, made once it may go.
    void startOwedOutput();
    void releaseDevice();
    bool reposition(double seconds, QString* error);
    void startWorker();
    void stopWorker();
    void drainRing();
    void decodeLoop();
    void render(int frames, float* output, int channels);
    void handleFinish(quint64 generation);
    void handleInterruption();
    static void finishHandler(const void* record, std::size_t size);

    DeviceFactory factory_;
    std::unique_ptr<AudioDevice> device_;
    AudioFileStream stream_; // the worker's while it runs, the main thread's otherwise
    QString path_;
    QString failureReason_;
    std::unique_ptr<SampleRing> ring_;
    std::vector<float> scratch_; // the output callback's
    std::vector<float> pending_; // the worker's
    std::size_t scratchFrames_ = 0;
    std::thread worker_;
    std::atomic<bool> stopWorker_ { false };
    std::atomic<bool> endOfFile_ { false };
    std::atomic<bool> finishPosted_ { false };
    std::atomic<int64_t> framesPlayed_ { 0 }; // since startFrame_
    std::atomic<quint64> generation_ { 0 };
    std::atomic<std::size_t> pendingCapacity_ { 0 };
    int64_t startFrame_ = 0;
    int outputRate_ = 0;
    int outputChannels_ = 0;
    bool playing_ = false;
    bool startOwed_ = false; // playing, waiting for the device to take a start
    bool prepared_ = false; // decoding runs at the output's current format
    double pendingSeek_ = -1; // a position asked for while nothing decodes
};
