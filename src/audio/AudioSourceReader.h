#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwrContext;

// Reads the first audio track of any file FFmpeg reads and hands it on as planar float
// samples at a chosen rate and channel count, one decoded packet at a time: the audio
// exporter and the movie writer share it. Mono spreads to every channel at full level; a
// mix down to mono is the plain mean. When the container's length is exact, the output
// stops there (decoded AAC runs over by up to one frame) and a source that decodes
// noticeably shorter counts as truncated. Not thread-safe; one thread at a time.
class AudioSourceReader {
public:
    AudioSourceReader() = default;
    ~AudioSourceReader();
    AudioSourceReader(const AudioSourceReader&) = delete;
    AudioSourceReader& operator=(const AudioSourceReader&) = delete;

    // Opens the file, its first audio track and a decoder. False with `error` set.
    bool open(const QString& source, QString& error);
    // The length the container gives, in seconds (0 when unknown).
    double expectedSeconds() const { return expectedSeconds_; }
    // Sets the output format; call after open and before read.
    bool startConversion(int outputRate, int outputChannels, QString& error);

    // Receives each block of converted samples: planes[c] holds `frames` samples.
    // Returning false stops the reading with the error the handler set.
    using BlockHandler = std::function<bool(const float* const* planes, int frames, QString& error)>;
    using Progress = std::function<void(float fraction)>;
    // Reads to the end, or until maximumFrames (at the output rate; 0: no limit) are out.
    bool read(const BlockHandler& block, QString& error, int64_t maximumFrames = 0, const Progress& progress = {});

private:
    static QString text(const std::string& s) { return QString::fromStdString(s); }
    bool openDecoder(AVStream* stream, QString& error);
    void measureDuration(AVStream* stream);
    void reportProgress(const Progress& progress);
    bool drainDecoder(const BlockHandler& block, QString& error);
    bool resample(const uint8_t** input, int frames, const BlockHandler& block, QString& error);

    QString source_;
    AVFormatContext* input_ = nullptr;
    AVStream* stream_ = nullptr;
    AVCodecContext* decoder_ = nullptr;
    SwrContext* resampler_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    std::vector<std::vector<float>> planes_;
    std::vector<uint8_t*> pointers_;
    std::vector<const float*> constPlanes_;
    int outputRate_ = 44100;
    int outputChannels_ = 2;
    double expectedSeconds_ = 0;
    bool durationIsExact_ = false;
    int64_t maxOutputFrames_ = 0;
    int64_t framesOut_ = 0;
    int64_t startTime_ = 0;
    int64_t decodedFrames_ = 0;
};
