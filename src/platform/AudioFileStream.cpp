/*
 * Wraps FFmpeg demuxing, decoding and resampling of one audio stream of a file. open() finds the
 * best audio stream, opens its decoder and reads its rate, channels and duration.
 * setOutputFormat() must follow: it builds the resampler to interleaved float at the wanted rate
 * and channels, and both seek() and decodeNext() return false without it. decodeNext() pulls
 * packets and frames until it has appended converted samples, dropping input before a seek target;
 * deliveredFrame_ counts the output frames handed out, and endFrame_ caps them at the duration.
 */
#include "platform/AudioFileStream.h"

#include "platform/FfmpegError.h"
#include "platform/FileSystem.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace {
// An FFmpeg error code as text for the user's messages.
QString avText(int error) { return QString::fromStdString(ffmpegErrorText(error)); }
}

// Holds every FFmpeg object of an open file; the FFmpeg free functions accept null members, so a
// context half built by a failed open is freed too.
struct AudioFileStream::Context {
    AVFormatContext* format = nullptr;
    AVCodecContext* decoder = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    // Index of the chosen audio stream in the format's streams; -1 until found.
    int stream = -1;

    ~Context()
    {
        av_frame_free(&frame);
        av_packet_free(&packet);
        swr_free(&resampler);
        avcodec_free_context(&decoder);
        avformat_close_input(&format);
    }
};

AudioFileStream::AudioFileStream() = default;
AudioFileStream::~AudioFileStream() = default;

bool AudioFileStream::isOpen() const { return context_ != nullptr; }

bool AudioFileStream::open(const QString& path, QString* error)
{
    // Any earlier file is closed first, so a failed open leaves the stream closed.
    context_.reset();
    auto fail = [&](const QString& why) {
        context_.reset();
        if (error)
            *error = why;
        return false;
    };
    const QString name = QFileInfo(path).fileName();
    if (!FileSystem::exists(path))
        return fail(QStringLiteral("The file \"%1\" could not be found.").arg(name));
    // Only a regular file: opening a named pipe below would wait for a writer, maybe for ever.
    if (QString unreadable; !FileSystem::canReadRegularFile(path, &unreadable))
        return fail(unreadable);

    // Global to FFmpeg: only its errors reach the log.
    av_log_set_level(AV_LOG_ERROR);
    // Built locally and moved into context_ only when every step succeeded.
    auto context = std::make_unique<Context>();
    const QByteArray file = path.toUtf8();
    int status = avformat_open_input(&context->format, file.constData(), nullptr, nullptr);
    if (status < 0)
        return fail(QStringLiteral("The file \"%1\" could not be opened: %2.").arg(name, avText(status)));
    if ((status = avformat_find_stream_info(context->format, nullptr)) < 0)
        return fail(QStringLiteral("The file \"%1\" could not be read: %2.").arg(name, avText(status)));
    const AVCodec* codec = nullptr;
    context->stream = av_find_best_stream(context->format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (context->stream < 0 || !codec)
        return fail(QStringLiteral("The file \"%1\" holds no audio.").arg(name));
    const AVStream* audio = context->format->streams[context->stream];
    context->decoder = avcodec_alloc_context3(codec);
    if (!context->decoder || avcodec_parameters_to_context(context->decoder, audio->codecpar) < 0
        || avcodec_open2(context->decoder, codec, nullptr) < 0)
        return fail(QStringLiteral("The audio of \"%1\" cannot be decoded.").arg(name));
    fileRate_ = context->decoder->sample_rate;
    fileChannels_ = context->decoder->ch_layout.nb_channels;
    if (fileRate_ <= 0 || fileChannels_ <= 0)
        return fail(QStringLiteral("The audio of \"%1\" has an unusable format.").arg(name));

    // The stream's own duration in its time base when known, else the container's in AV_TIME_BASE
    // units; with neither, the file is refused below.
    if (audio->duration > 0 && audio->duration != AV_NOPTS_VALUE)
        duration_ = double(audio->duration) * av_q2d(audio->time_base);
    else if (context->format->duration > 0)
        duration_ = double(context->format->duration) / AV_TIME_BASE;
    else
        duration_ = 0;
    // Written as a negated test so that a NaN duration is refused too.
    if (!(duration_ > 0))
        return fail(QStringLiteral("The file \"%1\" is empty or cut short.").arg(name));

    context->packet = av_packet_alloc();
    context->frame = av_frame_alloc();
    if (!context->packet || !context->frame)
        return fail(QStringLiteral("Out of memory opening \"%1\".").arg(name));
    context_ = std::move(context);
    // No output format yet: setOutputFormat() must come before seeking or decoding.
    outputRate_ = 0;
    outputChannels_ = 0;
    deliveredFrame_ = 0;
    skipInputFrames_ = 0;
    flushed_ = false;
    finished_ = false;
    return true;
}

// Rebuilt on every call, with any earlier resampler freed first; the output layout is FFmpeg's
// default for the channel count.
bool AudioFileStream::setOutputFormat(int sampleRate, int channels, QString* error)
{
    if (!context_ || sampleRate <= 0 || channels <= 0) {
        if (error)
            *error = QStringLiteral("No audio file is open.");
        return false;
    }
    swr_free(&context_->resampler);
    AVChannelLayout layout;
    av_channel_layout_default(&layout, channels);
    const int status = swr_alloc_set_opts2(&context_->resampler, &layout, AV_SAMPLE_FMT_FLT, sampleRate,
        &context_->decoder->ch_layout, context_->decoder->sample_fmt, fileRate_, 0, nullptr);
    av_channel_layout_uninit(&layout);
    if (status < 0 || swr_init(context_->resampler) < 0) {
        swr_free(&context_->resampler);
        if (error)
            *error = QStringLiteral("The audio cannot be converted to %1 Hz.").arg(sampleRate);
        return false;
    }
    // Keep the position in time across a change of rate.
    if (outputRate_ > 0)
        deliveredFrame_ = int64_t(std::llround(double(deliveredFrame_) * sampleRate / outputRate_));
    outputRate_ = sampleRate;
    outputChannels_ = channels;
    // Output frames the duration allows: 3.2 s at 48000 Hz is 153600; convert() delivers no frame
    // past it.
    endFrame_ = int64_t(std::llround(duration_ * sampleRate));
    return true;
}

// The target goes from seconds into the stream's time base, offset by the stream's start time.
// When that seek fails, the stream is sought back to its start instead.
bool AudioFileStream::seek(double seconds)
{
    if (!context_ || !context_->resampler)
        return false;
    seconds = std::clamp(seconds, 0.0, duration_);
    const AVStream* audio = context_->format->streams[context_->stream];
    const int64_t target
        = av_rescale_q(int64_t(std::llround(seconds * AV_TIME_BASE)), AV_TIME_BASE_Q, audio->time_base);
    const int64_t start = audio->start_time != AV_NOPTS_VALUE ? audio->start_time : 0;
    if (av_seek_frame(context_->format, context_->stream, target + start, AVSEEK_FLAG_BACKWARD) < 0
        && av_seek_frame(context_->format, context_->stream, start, AVSEEK_FLAG_BACKWARD) < 0)
        return false;
    // Decoder and resampler are emptied so that no samples from before the seek come out.
    avcodec_flush_buffers(context_->decoder);
    // Forget what the resampler holds from before.
    swr_init(context_->resampler);
    deliveredFrame_ = int64_t(std::llround(seconds * outputRate_));
    // Frames before the target are dropped once their time stamps are known.
    skipInputFrames_ = -1;
    seekTarget_ = seconds;
    flushed_ = false;
    finished_ = false;
    return true;
}

// Appends converted frames to samples: grows the vector by the resampler's upper bound for this
// input, converts into it, then shrinks it to what came out, cut so the total never passes
// endFrame_. A null input of zero frames drains what the resampler holds.
bool AudioFileStream::convert(const uint8_t** input, int inputFrames, std::vector<float>& samples)
{
    const int room = swr_get_out_samples(context_->resampler, inputFrames);
    if (room <= 0)
        return true;
    const size_t start = samples.size();
    samples.resize(start + size_t(room) * size_t(outputChannels_));
    auto* target = reinterpret_cast<uint8_t*>(samples.data() + start);
    const int converted = swr_convert(context_->resampler, &target, room, input, inputFrames);
    int64_t frames = std::max(converted, 0);
    // Of 500 frames converted with only 200 left before endFrame_, 200 are kept.
    frames = std::min(frames, std::max<int64_t>(0, endFrame_ - deliveredFrame_));
    deliveredFrame_ += frames;
    samples.resize(start + size_t(frames) * size_t(outputChannels_));
    return true;
}

// Loops until something is appended or the stream ends, in FFmpeg's send/receive pattern: take a
// decoded frame when one is ready, else feed the next packet, and once the file is read send a
// null packet to drain the decoder. Returns false only when nothing was appended at the end, and
// again on later calls until a seek.
bool AudioFileStream::decodeNext(std::vector<float>& samples)
{
    if (!context_ || !context_->resampler || finished_)
        return false;
    const size_t before = samples.size();
    AVFrame* frame = context_->frame;
    while (samples.size() == before) {
        // Nothing past the duration's frame count is read or converted.
        if (deliveredFrame_ >= endFrame_) {
            finished_ = true;
            return samples.size() > before;
        }
        const int received = avcodec_receive_frame(context_->decoder, frame);
        if (received >= 0) {
            int offset = 0;
            if (skipInputFrames_ < 0) {
                // The first frame after a seek: drop what lies before the target.
                const AVStream* audio = context_->format->streams[context_->stream];
                const int64_t pts = frame->best_effort_timestamp;
                if (pts != AV_NOPTS_VALUE) {
                    const int64_t start = audio->start_time != AV_NOPTS_VALUE ? audio->start_time : 0;
                    const double frameStart = double(pts - start) * av_q2d(audio->time_base);
                    // A seek that lands at 9.8 s for a target of 10 s at 44100 Hz drops 8820 input
                    // frames, across as many decoded frames as they span.
                    skipInputFrames_ = std::max<int64_t>(0, std::llround((seekTarget_ - frameStart) * fileRate_));
                } else {
                    skipInputFrames_ = 0;
                }
            }
            if (skipInputFrames_ > 0) {
                offset = int(std::min<int64_t>(skipInputFrames_, frame->nb_samples));
                skipInputFrames_ -= offset;
            }
            if (offset < frame->nb_samples) {
                const int bytes = av_get_bytes_per_sample(AVSampleFormat(frame->format));
                const bool planar = av_sample_fmt_is_planar(AVSampleFormat(frame->format));
                const uint8_t* planes[AV_NUM_DATA_POINTERS];
                // Planar formats keep one plane per channel and packed ones a single interleaved
                // plane, so the skip moves each plane by offset samples, or by offset times the
                // channel count.
                const int planeCount = planar ? fileChannels_ : 1;
                for (int p = 0; p < planeCount && p < AV_NUM_DATA_POINTERS; ++p)
                    planes[p] = frame->extended_data[p] + size_t(offset) * bytes * (planar ? 1 : fileChannels_);
                convert(planes, frame->nb_samples - offset, samples);
            }
            av_frame_unref(frame);
            continue;
        }
        if (received == AVERROR_EOF) {
            // The resampler's last samples, then the end.
            convert(nullptr, 0, samples);
            finished_ = true;
            return samples.size() > before;
        }
        // The decoder wants input.
        if (flushed_) {
            // Already drained and still asking for input: nothing more will come.
            finished_ = true;
            return samples.size() > before;
        }
        const int read = av_read_frame(context_->format, context_->packet);
        // End of file or a read error: a null packet puts the decoder into draining, which ends in
        // AVERROR_EOF.
        if (read < 0) {
            avcodec_send_packet(context_->decoder, nullptr);
            flushed_ = true;
            continue;
        }
        // Packets of the file's other streams are dropped.
        if (context_->packet->stream_index == context_->stream)
            avcodec_send_packet(context_->decoder, context_->packet);
        av_packet_unref(context_->packet);
    }
    return true;
}
