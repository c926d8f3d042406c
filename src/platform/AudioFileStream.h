#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

// An audio file decoded piece by piece with FFmpeg, converted to interleaved 32-bit
// float at a chosen rate and channel count. Holds one packet's worth of samples at
// a time, never the file. Used by one thread at a time.
//
// Output ends at the length the container states (decoded AAC runs on to the end
// of its last 1024-sample frame), counted from the start of the file.
class AudioFileStream {
public:
    AudioFileStream();
    ~AudioFileStream();
    AudioFileStream(const AudioFileStream&) = delete;
    AudioFileStream& operator=(const AudioFileStream&) = delete;

    // Reads the container and opens the decoder of its first audio track; a file
    // that is missing, unreadable, cut short before its index or without audio
    // fails with a description.
    bool open(const QString& path, QString* error);
    bool isOpen() const;

    double duration() const { return duration_; }
    int fileSampleRate() const { return fileRate_; }
    int fileChannels() const { return fileChannels_; }

    // The format delivered from now on; decoding continues where it was.
    bool setOutputFormat(int sampleRate, int channels, QString* error);
    int outputRate() const { return outputRate_; }
    int outputChannels() const { return outputChannels_; }

    // Decoding continues at `seconds` (clamped to the file); samples before it are dropped.
    bool seek(double seconds);

    // Appends the next decoded samples (whole frames) to `samples`; false once the
    // file has been delivered to its end.
    bool decodeNext(std::vector<float>& samples);

private:
    struct Context;
    bool convert(const uint8_t** input, int inputFrames, std::vector<float>& samples);

    std::unique_ptr<Context> context_;
    double duration_ = 0;
    int fileRate_ = 0;
    int fileChannels_ = 0;
    int outputRate_ = 0;
    int outputChannels_ = 0;
    int64_t endFrame_ = 0; // output frames from the start of the file
    int64_t deliveredFrame_ = 0; // position of the next output frame
    int64_t skipInputFrames_ = 0; // input frames still to drop after a seek (-1: not known yet)
    double seekTarget_ = 0;
    bool flushed_ = false;
    bool finished_ = false;
};
