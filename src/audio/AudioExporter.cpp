#include "audio/AudioExporter.h"

#include "audio/M4aWriter.h"
#include "platform/FfmpegError.h"
#include "platform/Log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <memory>
#include <pthread.h>
#include <thread>

namespace {

// Shorter by more than this than the container says, a decoded source counts as truncated.
constexpr double truncationToleranceSeconds = 0.05;
constexpr double truncationToleranceShare = 0.01;

// One export: owns every FFmpeg object it opens and runs on its own thread.
class ExportJob {
public:
    QString source;
    QString destination;
    QVariantMap settings;
    std::vector<AudioExporter::MetadataItem> metadata;
    AudioExporter::Completion completion;
    AudioExporter::Failure failure;
    AudioExporter::Progress progress;

    ~ExportJob()
    {
        swr_free(&resampler_);
        avcodec_free_context(&decoder_);
        avformat_close_input(&input_);
        av_frame_free(&frame_);
        av_packet_free(&packet_);
    }

    void run()
    {
        QString error;
        const QFileInfo sourceInfo(source), destinationInfo(destination);
        if (sourceInfo.exists() && sourceInfo.canonicalFilePath() == destinationInfo.canonicalFilePath()) {
            // Replacing the destination would delete the source before it is read.
            error = "Cannot export " + source + " onto itself";
            qCWarning(lcAudio) << "export failed:" << error;
            if (failure)
                failure(AudioExporter::Error { error });
            return;
        }
        if (convert(error)) {
            if (progress)
                progress(1.0f);
            if (completion)
                completion(destination);
            return;
        }
        writer_.close();
        QFile::remove(destination);
        qCWarning(lcAudio) << "export of" << source << "failed:" << error;
        if (failure)
            failure(AudioExporter::Error { error });
    }

private:
    static QString text(const std::string& s) { return QString::fromStdString(s); }

    bool convert(QString& error)
    {
        QFile::remove(destination);
        const QByteArray sourcePath = QFile::encodeName(source);
        int result = avformat_open_input(&input_, sourcePath.constData(), nullptr, nullptr);
        if (result < 0) {
            error = "Cannot open " + source + ": " + text(ffmpegErrorText(result));
            return false;
        }
        if ((result = avformat_find_stream_info(input_, nullptr)) < 0) {
            error = "Cannot read " + source + ": " + text(ffmpegErrorText(result));
            return false;
        }
        AVStream* stream = nullptr;
        for (unsigned i = 0; i < input_->nb_streams && !stream; ++i) {
            if (input_->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
                stream = input_->streams[i];
        }
        if (!stream) {
            error = source + " has no audio track";
            return false;
        }
        if (!openDecoder(stream, error) || !openWriter(error) || !openResampler(error))
            return false;
        measureDuration(stream);

        frame_ = av_frame_alloc();
        packet_ = av_packet_alloc();
        while ((result = av_read_frame(input_, packet_)) >= 0) {
            if (packet_->stream_index == stream->index) {
                reportProgress(stream);
                result = avcodec_send_packet(decoder_, packet_);
                av_packet_unref(packet_);
                if (result < 0 || !drainDecoder(error)) {
                    if (error.isEmpty())
                        error = "Cannot decode " + source + ": " + text(ffmpegErrorText(result));
                    return false;
                }
            } else {
                av_packet_unref(packet_);
            }
        }
        if (result != AVERROR_EOF) {
            error = "Cannot read " + source + ": " + text(ffmpegErrorText(result));
            return false;
        }
        avcodec_send_packet(decoder_, nullptr);
        if (!drainDecoder(error) || !resample(nullptr, 0, error))
            return false;

        const double decodedSeconds = static_cast<double>(decodedFrames_) / decoder_->sample_rate;
        if (durationIsExact_
            && decodedSeconds < expectedSeconds_
                    - std::max(truncationToleranceSeconds, truncationToleranceShare * expectedSeconds_)) {
            error = QString("%1 is truncated: %2 s of %3 s readable")
                        .arg(source)
                        .arg(decodedSeconds, 0, 'f', 2)
                        .arg(expectedSeconds_, 0, 'f', 2);
            return false;
        }
        if (!writer_.finish()) {
            error = "Cannot write " + destination + ": " + text(writer_.error());
            return false;
        }
        return true;
    }

    bool openDecoder(AVStream* stream, QString& error)
    {
        const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
        if (!codec) {
            error = "No decoder for the audio of " + source;
            return false;
        }
        decoder_ = avcodec_alloc_context3(codec);
        int result = avcodec_parameters_to_context(decoder_, stream->codecpar);
        if (result >= 0)
            result = avcodec_open2(decoder_, codec, nullptr);
        if (result < 0 || decoder_->sample_rate <= 0 || decoder_->ch_layout.nb_channels <= 0) {
            error = "Cannot decode the audio of " + source + ": " + text(ffmpegErrorText(result));
            return false;
        }
        return true;
    }

    bool openWriter(QString& error)
    {
        const QVariantMap effective = settings.isEmpty() ? AudioExporter::defaultOutputSettings() : settings;
        const QString formatName = effective.value(AudioExporter::formatKey, "aac").toString();
        if (formatName.compare("aac", Qt::CaseInsensitive) != 0) {
            error = "Unsupported output format " + formatName;
            return false;
        }
        bool rateOk = true, bitRateOk = true, channelsOk = true;
        M4aWriter::Format format;
        format.sampleRate = effective.value(AudioExporter::sampleRateKey, 44100).toInt(&rateOk);
        format.bitRate = effective.value(AudioExporter::bitRateKey, 96000).toLongLong(&bitRateOk);
        format.channels = effective.value(AudioExporter::channelCountKey, 2).toInt(&channelsOk);
        if (!rateOk || !bitRateOk || !channelsOk) {
            error = "Malformed output settings";
            return false;
        }
        for (const auto& item : metadata)
            format.metadata.emplace_back(item.key.toStdString(), item.value.toStdString());
        if (!writer_.open(QFile::encodeName(destination).toStdString(), format)) {
            error = "Cannot write " + destination + ": " + text(writer_.error());
            return false;
        }
        outputRate_ = format.sampleRate;
        outputChannels_ = format.channels;
        return true;
    }

    bool openResampler(QString& error)
    {
        AVChannelLayout inLayout {};
        if (decoder_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&inLayout, decoder_->ch_layout.nb_channels);
        else
            av_channel_layout_copy(&inLayout, &decoder_->ch_layout);
        AVChannelLayout outLayout {};
        av_channel_layout_default(&outLayout, outputChannels_);
        int result = swr_alloc_set_opts2(&resampler_, &outLayout, AV_SAMPLE_FMT_FLTP, outputRate_, &inLayout,
            decoder_->sample_fmt, decoder_->sample_rate, 0, nullptr);
        const int inChannels = inLayout.nb_channels;
        av_channel_layout_uninit(&inLayout);
        av_channel_layout_uninit(&outLayout);
        if (result >= 0 && inChannels != outputChannels_ && (inChannels == 1 || outputChannels_ == 1)) {
            // Mono spreads to every channel at full level, and a mix down to mono is
            // the plain mean (the default matrix would lower both by 3 dB).
            std::vector<double> matrix(
                static_cast<size_t>(inChannels * outputChannels_), inChannels == 1 ? 1.0 : 1.0 / inChannels);
            result = swr_set_matrix(resampler_, matrix.data(), inChannels);
        }
        if (result >= 0)
            result = swr_init(resampler_);
        if (result < 0) {
            error = "Cannot convert the audio of " + source + ": " + text(ffmpegErrorText(result));
            return false;
        }
        return true;
    }

    void measureDuration(AVStream* stream)
    {
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
            expectedSeconds_ = stream->duration * av_q2d(stream->time_base);
        else if (input_->duration != AV_NOPTS_VALUE && input_->duration > 0)
            expectedSeconds_ = static_cast<double>(input_->duration) / AV_TIME_BASE;
        // A length guessed from the bit rate is only an estimate: no trimming and no
        // truncation test against it.
        durationIsExact_ = expectedSeconds_ > 0 && input_->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE;
        if (durationIsExact_)
            maxOutputFrames_ = std::llround(expectedSeconds_ * outputRate_);
        startTime_ = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    }

    void reportProgress(AVStream* stream)
    {
        if (!progress || expectedSeconds_ <= 0 || packet_->pts == AV_NOPTS_VALUE)
            return;
        const double seconds = (packet_->pts - startTime_) * av_q2d(stream->time_base);
        progress(static_cast<float>(std::clamp(seconds / expectedSeconds_, 0.0, 1.0)));
    }

    bool drainDecoder(QString& error)
    {
        int result;
        while ((result = avcodec_receive_frame(decoder_, frame_)) >= 0) {
            decodedFrames_ += frame_->nb_samples;
            const bool ok = resample(const_cast<const uint8_t**>(frame_->extended_data), frame_->nb_samples, error);
            av_frame_unref(frame_);
            if (!ok)
                return false;
        }
        if (result != AVERROR(EAGAIN) && result != AVERROR_EOF) {
            error = "Cannot decode " + source + ": " + text(ffmpegErrorText(result));
            return false;
        }
        return true;
    }

    // input == nullptr flushes the resampler.
    bool resample(const uint8_t** input, int frames, QString& error)
    {
        const int capacity = swr_get_out_samples(resampler_, frames);
        if (capacity <= 0)
            return true;
        planes_.resize(static_cast<size_t>(outputChannels_));
        std::vector<uint8_t*> pointers;
        for (auto& plane : planes_) {
            if (plane.size() < static_cast<size_t>(capacity))
                plane.resize(static_cast<size_t>(capacity));
            pointers.push_back(reinterpret_cast<uint8_t*>(plane.data()));
        }
        const int converted = swr_convert(resampler_, pointers.data(), capacity, input, frames);
        if (converted < 0) {
            error = "Cannot convert the audio of " + source + ": " + text(ffmpegErrorText(converted));
            return false;
        }
        int64_t keep = converted;
        if (maxOutputFrames_ > 0)
            keep = std::clamp<int64_t>(maxOutputFrames_ - writer_.framesWritten(), 0, converted);
        std::vector<const float*> constPlanes;
        for (auto& plane : planes_)
            constPlanes.push_back(plane.data());
        if (!writer_.write(constPlanes.data(), static_cast<int>(keep))) {
            error = "Cannot write " + destination + ": " + text(writer_.error());
            return false;
        }
        return true;
    }

    AVFormatContext* input_ = nullptr;
    AVCodecContext* decoder_ = nullptr;
    SwrContext* resampler_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    M4aWriter writer_;
    std::vector<std::vector<float>> planes_;
    int outputRate_ = 44100;
    int outputChannels_ = 2;
    double expectedSeconds_ = 0;
    bool durationIsExact_ = false;
    int64_t maxOutputFrames_ = 0;
    int64_t startTime_ = 0;
    int64_t decodedFrames_ = 0;
};

} // namespace

QVariantMap AudioExporter::defaultOutputSettings()
{
    return QVariantMap {
        { formatKey, "aac" },
        { sampleRateKey, 44100 },
        { bitRateKey, 96000 },
        { channelCountKey, 2 },
    };
}

void AudioExporter::exportAudio(const QString& source, const QString& destination, const QVariantMap& outputSettings,
    const std::vector<MetadataItem>& metadata, Completion completion, Failure failure, Progress progress)
{
    auto job = std::make_unique<ExportJob>();
    job->source = source;
    job->destination = destination;
    job->settings = outputSettings;
    job->metadata = metadata;
    job->completion = std::move(completion);
    job->failure = std::move(failure);
    job->progress = std::move(progress);
    std::thread([job = std::move(job)]() {
        pthread_setname_np(pthread_self(), "mediaInputQueue");
        job->run();
    }).detach();
}
