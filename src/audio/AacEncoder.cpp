/*
 * Encodes planar float samples to AAC and writes the packets into a muxer that the caller owns.
 * open() sets up the codec and adds a stream, then allocates a sample FIFO, one reusable frame and
 * one packet. write() appends samples to the FIFO and encodes every whole encoder frame it holds.
 * finish() encodes the short remainder and sends the null frame that drains the encoder.
 * sendFrame() rescales each packet to the stream's time base before writing it. close() frees
 * everything and runs from open() and the destructor, so one encoder can be reopened.
 */
#include "audio/AacEncoder.h"

#include "platform/FfmpegError.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>

AacEncoder::AacEncoder() = default;

AacEncoder::~AacEncoder() { close(); }

bool AacEncoder::fail(const std::string& what, int code)
{
    // Negative codes are FFmpeg errors and get their text appended; zero means the message stands
    // alone. It always returns false, so callers can write `return fail(...)`.
    error_ = code < 0 ? what + ": " + ffmpegErrorText(code) : what;
    return false;
}

bool AacEncoder::open(AVFormatContext* muxer, int sampleRate, int channels, int64_t bitRate)
{
    // Anything left from an earlier open is freed first, and the counters restart at zero.
    close();
    error_.clear();
    framesWritten_ = 0;
    nextPts_ = 0;
    if (channels < 1 || channels > 8)
        return fail("unsupported channel count " + std::to_string(channels), 0);
    if (sampleRate <= 0 || bitRate <= 0)
        return fail("sample rate and bit rate must be positive", 0);
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec)
        return fail("no AAC encoder", 0);
    muxer_ = muxer;
    codecContext_ = avcodec_alloc_context3(codec);
    // Planar float is the layout write() receives and the FIFO stores, so samples reach the
    // encoder without conversion.
    codecContext_->sample_fmt = AV_SAMPLE_FMT_FLTP;
    codecContext_->sample_rate = sampleRate;
    codecContext_->bit_rate = bitRate;
    av_channel_layout_default(&codecContext_->ch_layout, channels);
    // One tick per sample makes a pts a sample count, which is the unit nextPts_ advances in.
    codecContext_->time_base = AVRational { 1, sampleRate };
    // Must be set before avcodec_open2 so the encoder puts its setup data in extradata for the
    // container header.
    if (muxer->oformat->flags & AVFMT_GLOBALHEADER)
        codecContext_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int result = avcodec_open2(codecContext_, codec, nullptr);
    if (result < 0) {
        close();
        return fail("cannot start the AAC encoder at " + std::to_string(sampleRate) + " Hz", result);
    }
    stream_ = avformat_new_stream(muxer, nullptr);
    if (!stream_) {
        close();
        return fail("out of memory", 0);
    }
    // Copied after the encoder is open, so the parameters carry what opening produced, such as
    // extradata and frame size.
    avcodec_parameters_from_context(stream_->codecpar, codecContext_);
    // Writing the muxer header may change the stream's time base, which is why sendFrame rescales
    // every packet.
    stream_->time_base = codecContext_->time_base;

    // Starts with room for four encoder frames, for example 4096 samples per channel at a frame
    // size of 1024; writes grow it as needed.
    fifo_ = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, channels, codecContext_->frame_size * 4);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!fifo_ || !frame_ || !packet_) {
        close();
        return fail("out of memory", 0);
    }
    // The buffer is sized for a whole frame; encodeBuffered lowers nb_samples only for the final
    // short frame.
    frame_->nb_samples = codecContext_->frame_size;
    frame_->format = AV_SAMPLE_FMT_FLTP;
    frame_->sample_rate = sampleRate;
    av_channel_layout_copy(&frame_->ch_layout, &codecContext_->ch_layout);
    if (av_frame_get_buffer(frame_, 0) < 0) {
        close();
        return fail("out of memory", 0);
    }
    return true;
}

bool AacEncoder::write(const float* const* planes, int frames)
{
    if (!isOpen())
        return fail("the file is not open", 0);
    if (frames <= 0)
        return true;
    // FFmpeg's signature lacks const; the samples are only read.
    auto data = reinterpret_cast<void**>(const_cast<float**>(planes));
    // A short or negative result is a failure; passing it to fail() adds FFmpeg's text when it is
    // negative.
    const int result = av_audio_fifo_write(fifo_, data, frames);
    if (result < frames)
        return fail("cannot buffer samples", result);
    // Counts samples per channel that were accepted, including those still waiting in the FIFO.
    framesWritten_ += frames;
    return encodeBuffered(false);
}

bool AacEncoder::encodeBuffered(bool flushAll)
{
    const int frameSize = codecContext_->frame_size;
    // Without flushAll only whole frames go out. For example, with a frame size of 1024 and 2500
    // samples buffered, write encodes two frames and 452 samples wait; finish sends those 452 as
    // one short frame.
    while (av_audio_fifo_size(fifo_) >= frameSize || (flushAll && av_audio_fifo_size(fifo_) > 0)) {
        const int count = std::min(frameSize, av_audio_fifo_size(fifo_));
        // The encoder may still reference the last frame's buffer, so the frame is made writable
        // before it is overwritten.
        int result = av_frame_make_writable(frame_);
        if (result < 0)
            return fail("cannot prepare a frame", result);
        frame_->nb_samples = count;
        if (av_audio_fifo_read(fifo_, reinterpret_cast<void**>(frame_->data), count) < count)
            return fail("cannot read buffered samples", 0);
        // With 1024-sample frames the pts values run 0, 1024, 2048, and so on, in the 1/sampleRate
        // time base.
        frame_->pts = nextPts_;
        nextPts_ += count;
        if (!sendFrame(frame_))
            return false;
    }
    return true;
}

bool AacEncoder::sendFrame(AVFrame* frame)
{
    // A null frame puts the encoder into draining mode; only finish() sends one.
    int result = avcodec_send_frame(codecContext_, frame);
    if (result < 0)
        return fail("cannot encode", result);
    // One frame can yield zero or several packets, so every ready packet is taken before
    // returning.
    while ((result = avcodec_receive_packet(codecContext_, packet_)) >= 0) {
        av_packet_rescale_ts(packet_, codecContext_->time_base, stream_->time_base);
        packet_->stream_index = stream_->index;
        // The interleaving path queues packets and orders them against the muxer's other streams;
        // the direct path writes at once.
        result = interleaved ? av_interleaved_write_frame(muxer_, packet_) : av_write_frame(muxer_, packet_);
        av_packet_unref(packet_);
        if (result < 0)
            return fail("cannot write", result);
        if (flushEachPacket) {
            avio_flush(muxer_->pb);
            // A write that failed (a full disk) shows here, not only a packet later.
            if (muxer_->pb->error < 0)
                return fail("cannot write", muxer_->pb->error);
        }
    }
    // EAGAIN means the encoder wants more input and EOF means draining is done; both end the loop
    // normally.
    if (result != AVERROR(EAGAIN) && result != AVERROR_EOF)
        return fail("cannot encode", result);
    return true;
}

bool AacEncoder::finish()
{
    if (!isOpen())
        return fail("the file is not open", 0);
    // The encoder is drained only if encoding the buffered samples succeeded.
    return encodeBuffered(true) && sendFrame(nullptr);
}

void AacEncoder::close()
{
    // The muxer and the stream belong to the caller, so only the pointers are dropped.
    muxer_ = nullptr;
    stream_ = nullptr;
    avcodec_free_context(&codecContext_);
    // av_audio_fifo_free does not null the pointer, so it is cleared here; the other free
    // functions take its address and null it.
    if (fifo_) {
        av_audio_fifo_free(fifo_);
        fifo_ = nullptr;
    }
    av_frame_free(&frame_);
    av_packet_free(&packet_);
}
