#include "audio/M4aWriter.h"

#include "platform/FfmpegError.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <string>

M4aWriter::M4aWriter() = default;

M4aWriter::~M4aWriter() { close(); }

bool M4aWriter::fail(const std::string& what, int code)
{
    error_ = code < 0 ? what + ": " + ffmpegErrorText(code) : what;
    return false;
}

bool M4aWriter::open(const std::string& path, const Format& format)
{
    // FFmpeg's routine notices (encoder statistics and the like) are not ours to show.
    static const bool quiet = (av_log_set_level(AV_LOG_WARNING), true);
    (void)quiet;
    close();
    error_.clear();
    framesWritten_ = 0;
    nextPts_ = 0;
    fragmented_ = format.fragmented;
    if (format.channels < 1 || format.channels > 8)
        return fail("unsupported channel count " + std::to_string(format.channels), 0);
    if (format.sampleRate <= 0 || format.bitRate <= 0)
        return fail("sample rate and bit rate must be positive", 0);

    // "ipod" is the .m4a flavour of the MPEG-4 muxer. The name given here only
    // keeps it from warning about other extensions; the file is opened below.
    int result = avformat_alloc_output_context2(&formatContext_, nullptr, "ipod", "audio.m4a");
    if (result < 0 || !formatContext_) {
        formatContext_ = nullptr;
        return fail("cannot create the M4A writer", result);
    }
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec) {
        close();
        return fail("no AAC encoder", 0);
    }
    codecContext_ = avcodec_alloc_context3(codec);
    codecContext_->sample_fmt = AV_SAMPLE_FMT_FLTP;
    codecContext_->sample_rate = format.sampleRate;
    codecContext_->bit_rate = format.bitRate;
    av_channel_layout_default(&codecContext_->ch_layout, format.channels);
    codecContext_->time_base = AVRational { 1, format.sampleRate };
    if (formatContext_->oformat->flags & AVFMT_GLOBALHEADER)
        codecContext_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if ((result = avcodec_open2(codecContext_, codec, nullptr)) < 0) {
        close();
        return fail("cannot start the AAC encoder at " + std::to_string(format.sampleRate) + " Hz", result);
    }

    stream_ = avformat_new_stream(formatContext_, nullptr);
    avcodec_parameters_from_context(stream_->codecpar, codecContext_);
    stream_->time_base = codecContext_->time_base;
    for (const auto& [key, value] : format.metadata)
        av_dict_set(&formatContext_->metadata, key.c_str(), value.c_str(), 0);

    if ((result = avio_open(&formatContext_->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0) {
        close();
        return fail("cannot create " + path, result);
    }
    AVDictionary* options = nullptr;
    if (format.fragmented) {
        // An empty moov up front, then fragments that each carry their own index.
        av_dict_set(&options, "movflags", "empty_moov+default_base_moof", 0);
        av_dict_set_int(&options, "frag_duration", static_cast<int64_t>(format.fragmentSeconds * 1e6), 0);
    }
    result = avformat_write_header(formatContext_, &options);
    av_dict_free(&options);
    if (result < 0) {
        close();
        return fail("cannot start writing " + path, result);
    }
    if (fragmented_)
        avio_flush(formatContext_->pb);

    fifo_ = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, format.channels, codecContext_->frame_size * 4);
    frame_ = av_frame_alloc();
    frame_->nb_samples = codecContext_->frame_size;
    frame_->format = AV_SAMPLE_FMT_FLTP;
    frame_->sample_rate = format.sampleRate;
    av_channel_layout_copy(&frame_->ch_layout, &codecContext_->ch_layout);
    packet_ = av_packet_alloc();
    if (!fifo_ || !packet_ || av_frame_get_buffer(frame_, 0) < 0) {
        close();
        return fail("out of memory", 0);
    }
    return true;
}

bool M4aWriter::write(const float* const* planes, int frames)
{
    if (!isOpen())
        return fail("the file is not open", 0);
    if (frames <= 0)
        return true;
    // FFmpeg's signature lacks const; the samples are only read.
    auto data = reinterpret_cast<void**>(const_cast<float**>(planes));
    const int result = av_audio_fifo_write(fifo_, data, frames);
    if (result < frames)
        return fail("cannot buffer samples", result);
    framesWritten_ += frames;
    return encodeBuffered(false);
}

bool M4aWriter::encodeBuffered(bool flushAll)
{
    const int frameSize = codecContext_->frame_size;
    while (av_audio_fifo_size(fifo_) >= frameSize || (flushAll && av_audio_fifo_size(fifo_) > 0)) {
        const int count = std::min(frameSize, av_audio_fifo_size(fifo_));
        int result = av_frame_make_writable(frame_);
        if (result < 0)
            return fail("cannot prepare a frame", result);
        frame_->nb_samples = count;
        if (av_audio_fifo_read(fifo_, reinterpret_cast<void**>(frame_->data), count) < count)
            return fail("cannot read buffered samples", 0);
        frame_->pts = nextPts_;
        nextPts_ += count;
        if (!sendFrame(frame_))
            return false;
    }
    return true;
}

bool M4aWriter::sendFrame(AVFrame* frame)
{
    int result = avcodec_send_frame(codecContext_, frame);
    if (result < 0)
        return fail("cannot encode", result);
    while ((result = avcodec_receive_packet(codecContext_, packet_)) >= 0) {
        av_packet_rescale_ts(packet_, codecContext_->time_base, stream_->time_base);
        packet_->stream_index = stream_->index;
        result = av_write_frame(formatContext_, packet_);
        av_packet_unref(packet_);
        if (result < 0)
            return fail("cannot write", result);
        // A finished fragment is handed to the operating system at once, so that
        // it survives the process.
        if (fragmented_)
            avio_flush(formatContext_->pb);
    }
    if (result != AVERROR(EAGAIN) && result != AVERROR_EOF)
        return fail("cannot encode", result);
    return true;
}

bool M4aWriter::finish()
{
    if (!isOpen())
        return fail("the file is not open", 0);
    bool ok = encodeBuffered(true) && sendFrame(nullptr);
    if (ok) {
        const int result = av_write_trailer(formatContext_);
        if (result < 0)
            ok = fail("cannot finish the file", result);
    }
    if (ok && formatContext_->pb) {
        avio_flush(formatContext_->pb);
        if (formatContext_->pb->error < 0)
            ok = fail("cannot write the file", formatContext_->pb->error);
    }
    close();
    return ok;
}

void M4aWriter::close()
{
    if (formatContext_) {
        if (formatContext_->pb)
            avio_closep(&formatContext_->pb);
        avformat_free_context(formatContext_);
        formatContext_ = nullptr;
    }
    stream_ = nullptr;
    avcodec_free_context(&codecContext_);
    if (fifo_) {
        av_audio_fifo_free(fifo_);
        fifo_ = nullptr;
    }
    av_frame_free(&frame_);
    av_packet_free(&packet_);
}
