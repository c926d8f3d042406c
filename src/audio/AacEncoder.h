#pragma once

#include <cstdint>
#include <string>

struct AVAudioFifo;
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;

// An AAC stream of planar float samples inside a muxer someone else owns: the .m4a
// writer and the movie writer both add their sound with it.
//
// Samples of any count are buffered until a whole encoder frame is ready, so the caller
// can hand over blocks of any size. Not thread-safe; one thread at a time.
class AacEncoder {
public:
    AacEncoder();
    ~AacEncoder();
    AacEncoder(const AacEncoder&) = delete;
    AacEncoder& operator=(const AacEncoder&) = delete;

    // Adds the stream to `muxer`, whose header is not written yet. False with error() set.
    bool open(AVFormatContext* muxer, int sampleRate, int channels, int64_t bitRate);
    bool isOpen() const { return codecContext_ != nullptr; }

    // Packets go through the muxer's interleaving queue (for a muxer with other streams).
    bool interleaved = false;
    // Flushes the muxer's output after every packet (fragments that survive a crash).
    bool flushEachPacket = false;

    // planes[c] holds `frames` samples of channel c.
    bool write(const float* const* planes, int frames);
    // Encodes what is buffered and drains the encoder; the muxer's trailer is the owner's.
    bool finish();
    void close();

    AVStream* stream() const { return stream_; }
    int64_t framesWritten() const { return framesWritten_; }
    const std::string& error() const { return error_; }

private:
    bool fail(const std::string& what, int code);
    bool encodeBuffered(bool flushAll);
    bool sendFrame(AVFrame* frame);

    AVFormatContext* muxer_ = nullptr;
    AVCodecContext* codecContext_ = nullptr;
    AVStream* stream_ = nullptr;
    AVAudioFifo* fifo_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    int64_t framesWritten_ = 0;
    int64_t nextPts_ = 0;
    std::string error_;
};
