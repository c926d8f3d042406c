/*
 * Opens an audio file with FFmpeg's libraries, takes the format of its best audio stream, then
 * decodes every packet of that stream and converts each frame to mono float at the same rate,
 * appending to mono. Failures end the work early with a short reason in error, and every FFmpeg
 * object is freed afterwards. rms measures the level of those samples over a window of seconds,
 * and makeWithFfmpeg writes input files by running the ffmpeg program.
 */
#include "support/AudioFileProbe.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <cmath>

AudioFileProbe AudioFileProbe::read(const QString& path)
{
    AudioFileProbe probe;
    AVFormatContext* input = nullptr;
    const QByteArray name = QFile::encodeName(path);
    if (avformat_open_input(&input, name.constData(), nullptr, nullptr) < 0) {
        probe.error = "cannot open";
        return probe;
    }
    AVCodecContext* decoder = nullptr;
    SwrContext* resampler = nullptr;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    // An immediately called lambda lets each failure return early while the frees below still run
    // once.
    [&] {
        if (avformat_find_stream_info(input, nullptr) < 0) {
            probe.error = "no stream info";
            return;
        }
        const int index = av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (index < 0) {
            probe.error = "no audio";
            return;
        }
        AVStream* stream = input->streams[index];
        probe.container = input->iformat->name;
        probe.codec = avcodec_get_name(stream->codecpar->codec_id);
        probe.sampleRate = stream->codecpar->sample_rate;
        probe.channels = stream->codecpar->ch_layout.nb_channels;
        probe.bitRate = stream->codecpar->bit_rate;
        // Stream duration is in time-base ticks, e.g. 96000 ticks at 1/48000 s make 2 s; otherwise
        // the container's duration in AV_TIME_BASE units is used.
        probe.durationSeconds = stream->duration != AV_NOPTS_VALUE ? stream->duration * av_q2d(stream->time_base)
                                                                   : input->duration / double(AV_TIME_BASE);
        const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
        decoder = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(decoder, stream->codecpar);
        if (avcodec_open2(decoder, codec, nullptr) < 0) {
            probe.error = "cannot decode";
            return;
        }
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        AVChannelLayout inLayout {};
        // The input layout is rebuilt as the default one for the decoder's channel count, so only
        // that count matters to the mix.
        av_channel_layout_default(&inLayout, decoder->ch_layout.nb_channels);
        swr_alloc_set_opts2(&resampler, &mono, AV_SAMPLE_FMT_FLT, decoder->sample_rate, &inLayout, decoder->sample_fmt,
            decoder->sample_rate, 0, nullptr);
        // Each input channel is weighted 1/n, so stereo is averaged at 0.5 each; a single channel
        // needs no matrix.
        std::vector<double> matrix(inLayout.nb_channels, 1.0 / inLayout.nb_channels);
        if (inLayout.nb_channels > 1)
            swr_set_matrix(resampler, matrix.data(), inLayout.nb_channels);
        swr_init(resampler);
        auto drain = [&] {
            while (avcodec_receive_frame(decoder, frame) >= 0) {
                // Grows mono by the frame's sample count and converts straight into that new tail;
                // input and output rates are equal, so sample counts match.
                const size_t at = probe.mono.size();
                probe.mono.resize(at + frame->nb_samples);
                uint8_t* out[] = { reinterpret_cast<uint8_t*>(probe.mono.data() + at) };
                swr_convert(resampler, out, frame->nb_samples, const_cast<const uint8_t**>(frame->extended_data),
                    frame->nb_samples);
                av_frame_unref(frame);
            }
        };
        int result;
        // Packets of other streams are skipped; every packet is unreferenced so it can be reused.
        while ((result = av_read_frame(input, packet)) >= 0) {
            if (packet->stream_index == index && avcodec_send_packet(decoder, packet) >= 0)
                drain();
            av_packet_unref(packet);
        }
        // A null packet flushes the decoder, and the frames it still held are drained.
        avcodec_send_packet(decoder, nullptr);
        drain();
        // Reading counts as complete only when it stopped at end of file.
        probe.readable = result == AVERROR_EOF;
        if (!probe.readable)
            probe.error = "read error";
    }();
    av_packet_free(&packet);
    av_frame_free(&frame);
    swr_free(&resampler);
    avcodec_free_context(&decoder);
    avformat_close_input(&input);
    return probe;
}

double AudioFileProbe::rms(double fromSeconds, double toSeconds) const
{
    // Seconds become sample indices, e.g. 0.5 to 1.0 s at 48000 Hz is samples 24000 to 48000; the
    // 1e15 cap keeps the default 1e9 s from overflowing, and an empty window gives 0.
    const size_t from = static_cast<size_t>(std::max(0.0, fromSeconds) * sampleRate);
    const size_t to = std::min(mono.size(), static_cast<size_t>(std::min(toSeconds * sampleRate, 1e15)));
    if (to <= from)
        return 0;
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += double(mono[i]) * mono[i];
    return std::sqrt(sum / double(to - from));
}

bool makeWithFfmpeg(const QString& lavfiSource, const QStringList& options, const QString& destination)
{
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg",
        QStringList { "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", lavfiSource }
            + options + QStringList { destination });
    // True only if ffmpeg finishes within 60 s, exits normally and returns 0.
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}
