#include "platform/MonoAudioFileDecoder.h"

#include "platform/DecodedSamples.h"
#include "platform/FfmpegError.h"
#include "platform/FileSystem.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <memory>

namespace {

struct FormatCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecCloser {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct ResamplerCloser {
    void operator()(SwrContext* c) const { swr_free(&c); }
};
struct PacketCloser {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameCloser {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};

QString avText(int error) { return QString::fromStdString(ffmpegErrorText(error)); }

// The decoding loop of decode() and decodeBlocks(): with a block handler, converted
// samples go to a scratch buffer of one frame that is handed on and reused; without
// one, they are appended to the result.
MonoAudioFileDecoder::Result run(const QString& path, int64_t maximumFrames, int outputRate,
    const MonoAudioFileDecoder::BlockHandler* block, const std::atomic<bool>* cancelled = nullptr)
{
    using Result = MonoAudioFileDecoder::Result;
    Result result;
    auto fail = [&](const QString& why) {
        result.ok = false;
        result.error = why;
        result.samples.clear();
        return result;
    };

    av_log_set_level(AV_LOG_ERROR);
    // A named pipe or a device would block the opening below, maybe for ever.
    if (QString unreadable; !FileSystem::canReadRegularFile(path, &unreadable))
        return fail(unreadable);
    AVFormatContext* rawFormat = nullptr;
    const QByteArray file = path.toUtf8();
    int status = avformat_open_input(&rawFormat, file.constData(), nullptr, nullptr);
    if (status < 0)
        return fail(QStringLiteral("cannot open %1: %2").arg(path, avText(status)));
    std::unique_ptr<AVFormatContext, FormatCloser> format(rawFormat);
    if ((status = avformat_find_stream_info(format.get(), nullptr)) < 0)
        return fail(QStringLiteral("cannot read %1: %2").arg(path, avText(status)));
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream < 0 || !codec)
        return fail(QStringLiteral("no audio in %1").arg(path));

    std::unique_ptr<AVCodecContext, CodecCloser> decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), format->streams[stream]->codecpar) < 0
        || avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return fail(QStringLiteral("cannot decode %1").arg(path));

    const int channels = decoder->ch_layout.nb_channels;
    const int rate = decoder->sample_rate;
    if (channels <= 0 || rate <= 0)
        return fail(QStringLiteral("unusable audio format in %1").arg(path));
    // Refused before any conversion: a lying rate would convert to hours of samples.
    if (const QString problem = DecodedSamples::sampleRateProblem(path, rate); !problem.isEmpty())
        return fail(problem);
    const int outRate = outputRate > 0 ? outputRate : rate;
    result.channels = channels;
    result.fileSampleRate = rate;
    result.sampleRate = outRate;

    // Mix to mono and convert the rate in one pass; the matrix gives each channel 1/C
    // (a true mean).
    SwrContext* rawResampler = nullptr;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    if (swr_alloc_set_opts2(&rawResampler, &mono, AV_SAMPLE_FMT_FLT, outRate, &decoder->ch_layout, decoder->sample_fmt,
            rate, 0, nullptr)
        < 0)
        return fail(QStringLiteral("cannot convert %1").arg(path));
    std::unique_ptr<SwrContext, ResamplerCloser> resampler(rawResampler);
    std::vector<double> matrix(static_cast<size_t>(channels), 1.0 / channels);
    if (swr_set_matrix(resampler.get(), matrix.data(), channels) < 0 || swr_init(resampler.get()) < 0)
        return fail(QStringLiteral("cannot convert %1").arg(path));

    std::unique_ptr<AVPacket, PacketCloser> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameCloser> frame(av_frame_alloc());
    const AVStream* audio = format->streams[stream];
    const int64_t expected
        = audio->duration > 0 ? av_rescale_q(audio->duration, audio->time_base, AVRational { 1, outRate }) : 0;
    // Room for the whole file (and the resampler's tail) at once, so the samples are
    // never moved to a larger buffer, which would briefly hold them twice.
    const int64_t slack = expected > 0 ? outRate / 10 + 8192 : 0;
    if (!block)
        result.samples.reserve(static_cast<size_t>(std::min(expected + slack, maximumFrames)));
    std::vector<float> scratch;

    // Converts into the samples, never beyond the limit: what does not fit stays in
    // the resampler and is dropped with it.
    auto convert = [&](const uint8_t** input, int count) -> bool {
        const int64_t room = maximumFrames - result.frames;
        if (room <= 0) {
            if (count > 0 || swr_get_out_samples(resampler.get(), 0) > 0)
                result.truncated = true;
            return false;
        }
        const int out = static_cast<int>(std::min<int64_t>(swr_get_out_samples(resampler.get(), count), room));
        std::vector<float>& buffer = block ? scratch : result.samples;
        const size_t start = block ? 0 : buffer.size();
        if (buffer.size() < start + static_cast<size_t>(std::max(out, 0)))
            buffer.resize(start + static_cast<size_t>(std::max(out, 0)));
        auto* target = reinterpret_cast<uint8_t*>(buffer.data() + start);
        const int converted = std::max(swr_convert(resampler.get(), &target, out, input, count), 0);
        result.frames += converted;
        if (block) {
            if (converted > 0 && !(*block)(scratch.data(), converted))
                return false;
        } else {
            buffer.resize(start + static_cast<size_t>(converted));
        }
        return true;
    };
    auto drain = [&]() -> bool {
        while ((status = avcodec_receive_frame(decoder.get(), frame.get())) >= 0) {
            DecodedSamples::silenceNonFinite(frame.get());
            if (!convert(const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples))
                return false;
        }
        return true;
    };

    bool more = true;
    while (more && av_read_frame(format.get(), packet.get()) >= 0) {
        if (cancelled && cancelled->load(std::memory_order_relaxed)) {
            av_packet_unref(packet.get());
            return fail(QStringLiteral("decoding %1 was cancelled").arg(path));
        }
        if (packet->stream_index == stream && avcodec_send_packet(decoder.get(), packet.get()) >= 0)
            more = drain();
        av_packet_unref(packet.get());
    }
    if (more) {
        avcodec_send_packet(decoder.get(), nullptr);
        if (drain())
            convert(nullptr, 0); // the resampler's last samples
    }
    result.ok = true;
    return result;
}

} // namespace

MonoAudioFileDecoder::Result MonoAudioFileDecoder::decode(
    const QString& path, int64_t maximumFrames, int outputRate, const std::atomic<bool>* cancelled)
{
    return run(path, maximumFrames, outputRate, nullptr, cancelled);
}

MonoAudioFileDecoder::Result MonoAudioFileDecoder::decodeBlocks(
    const QString& path, int64_t maximumFrames, int outputRate, const BlockHandler& block)
{
    return run(path, maximumFrames, outputRate, &block);
}
