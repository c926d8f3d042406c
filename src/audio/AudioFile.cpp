/*
 * Opens a file with FFmpeg's demuxer and picks its best audio stream, without decoding anything.
 * It records the stream's rate, channel count, sample format, codec name and length in samples.
 * The length comes from the stream's duration, else the container's, else from packet durations
 * summed over a full read. The remaining methods derive text from those fields and the file's URL:
 * a name and an extension split at the last dot, a description, and a MIME type looked up by
 * extension.
 */
#include "audio/AudioFile.h"

#include <QFileInfo>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/samplefmt.h>
}

#include <mutex>

namespace {

// avformat_close_input frees the context opened by avformat_open_input.
struct FormatContextDeleter {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};

// Maps stream parameters to a CommonFormat; anything that is not plain PCM of one of the four
// sample types maps to OtherFormat.
AudioFile::CommonFormat commonFormatOf(const AVCodecParameters& parameters)
{
    const auto format = static_cast<AVSampleFormat>(parameters.format);
    // Only uncompressed sample data has a common format; everything else is "other".
    const bool pcm = parameters.codec_id >= AV_CODEC_ID_FIRST_AUDIO && parameters.codec_id < AV_CODEC_ID_ADPCM_IMA_QT;
    if (!pcm)
        return AudioFile::CommonFormat::OtherFormat;
    const int bits = parameters.bits_per_coded_sample;
    // Taking the packed form makes planar and packed variants map alike; the layout is kept
    // separately in interleaved_.
    switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_FLT:
        return AudioFile::CommonFormat::PCMFormatFloat32;
    case AV_SAMPLE_FMT_DBL:
        return AudioFile::CommonFormat::PCMFormatFloat64;
    case AV_SAMPLE_FMT_S16:
        return AudioFile::CommonFormat::PCMFormatInt16;
    case AV_SAMPLE_FMT_S32:
        // 24-bit samples are decoded into 32-bit words but are not 32-bit integers.
        return bits == 0 || bits == 32 ? AudioFile::CommonFormat::PCMFormatInt32 : AudioFile::CommonFormat::OtherFormat;
    default:
        return AudioFile::CommonFormat::OtherFormat;
    }
}

} // namespace

std::unique_ptr<AudioFile> AudioFile::openForReading(const QString& path, QString* error)
{
    static std::once_flag quiet;
    // Lowers FFmpeg's process-wide log level once, on the first call from any thread.
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_ERROR); });

    auto fail = [&](const QString& message) -> std::unique_ptr<AudioFile> {
        if (error)
            *error = message;
        return nullptr;
    };
    const QFileInfo info(path);
    if (!info.isFile())
        return fail(QStringLiteral("“%1” is not a file.").arg(info.fileName()));

    AVFormatContext* raw = nullptr;
    // On failure FFmpeg frees what it allocated and leaves raw null, so there is nothing to close
    // here.
    if (avformat_open_input(&raw, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return fail(QStringLiteral("“%1” does not open as an audio file.").arg(info.fileName()));
    // From here on the context is closed on every return path.
    std::unique_ptr<AVFormatContext, FormatContextDeleter> context(raw);
    if (avformat_find_stream_info(context.get(), nullptr) < 0)
        return fail(QStringLiteral("“%1” has no readable stream.").arg(info.fileName()));
    // The index chooses the stream and also filters packets in the fallback count below.
    const int index = av_find_best_stream(context.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0)
        return fail(QStringLiteral("“%1” holds no audio.").arg(info.fileName()));
    const AVStream* stream = context->streams[index];
    const AVCodecParameters& parameters = *stream->codecpar;
    // Guards the division in duration() and the per-sample time base below.
    if (parameters.sample_rate <= 0 || parameters.ch_layout.nb_channels <= 0)
        return fail(QStringLiteral("“%1” has no sample rate.").arg(info.fileName()));

    std::unique_ptr<AudioFile> file(new AudioFile);
    file->url_ = QUrl::fromLocalFile(info.absoluteFilePath());
    file->sampleRate_ = parameters.sample_rate;
    file->channelCount_ = quint32(parameters.ch_layout.nb_channels);
    file->commonFormat_ = commonFormatOf(parameters);
    // An unknown format (negative) counts as interleaved.
    file->interleaved_
        = parameters.format < 0 || !av_sample_fmt_is_planar(static_cast<AVSampleFormat>(parameters.format));
    if (const AVCodecDescriptor* descriptor = avcodec_descriptor_get(parameters.codec_id))
        file->codecName_ = QString::fromLatin1(descriptor->name);

    // Lengths are rescaled to samples. For example, a container duration of 10,000,000 µs at 44100
    // Hz gives 441000.
    const AVRational perSample { 1, parameters.sample_rate };
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
        file->samplesCount_ = av_rescale_q(stream->duration, stream->time_base, perSample);
    } else if (context->duration != AV_NOPTS_VALUE && context->duration > 0) {
        file->samplesCount_ = av_rescale_q(context->duration, AV_TIME_BASE_Q, perSample);
    } else {
        // No length in the header: add up the packets' durations.
        AVPacket* packet = av_packet_alloc();
        qint64 total = 0;
        // Reads the whole file; packets of other streams and packets without a duration add
        // nothing.
        while (packet && av_read_frame(context.get(), packet) >= 0) {
            if (packet->stream_index == index && packet->duration > 0)
                total += packet->duration;
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
        // The packet durations are in the stream's time base, so the sum is rescaled like a stream
        // duration.
        file->samplesCount_ = av_rescale_q(total, stream->time_base, perSample);
    }
    return file;
}

// sampleRate_ is always positive, because the private constructor is used only by openForReading,
// after its check.
double AudioFile::duration() const { return double(samplesCount_) / sampleRate_; }

bool AudioFile::standard() const { return commonFormat_ == CommonFormat::PCMFormatFloat32 && !interleaved_; }

QString AudioFile::commonFormatString() const { return commonFormatName(commonFormat_); }

QString AudioFile::commonFormatName(CommonFormat format)
{
    switch (format) {
    case CommonFormat::OtherFormat:
        return QStringLiteral("OtherFormat");
    case CommonFormat::PCMFormatFloat32:
        return QStringLiteral("PCMFormatFloat32");
    case CommonFormat::PCMFormatFloat64:
        return QStringLiteral("PCMFormatFloat64");
    case CommonFormat::PCMFormatInt16:
        return QStringLiteral("PCMFormatInt16");
    case CommonFormat::PCMFormatInt32:
        return QStringLiteral("PCMFormatInt32");
    }
    // Reached only for a value outside the enumerators.
    return QStringLiteral("OtherFormat");
}

// The file's folder as a URL, without a trailing slash.
QUrl AudioFile::directoryPath() const { return url_.adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash); }

QString AudioFile::fileNamePlusExtension() const { return url_.fileName(); }

QString AudioFile::fileName() const
{
    const QString name = fileNamePlusExtension();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // With no dot, or only a leading one as in ".wav", the whole name is kept; "take.2.m4a" gives
    // "take.2".
    return dot <= 0 ? name : name.left(dot);
}

QString AudioFile::fileExt() const
{
    const QString name = fileNamePlusExtension();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Mirrors fileName: "take.2.m4a" gives "m4a", and ".wav" or "take" give an empty text.
    return dot <= 0 ? QString() : name.mid(dot + 1);
}

QString AudioFile::description() const
{
    // The codec name is preferred; the common-format name is used when FFmpeg has no descriptor
    // for the codec.
    return QStringLiteral("<AudioFile %1>\n<AudioFormat %2 ch, %3 Hz, %4%5>")
        .arg(url_.toLocalFile())
        .arg(channelCount_)
        .arg(sampleRate_)
        .arg(codecName_.isEmpty() ? commonFormatString() : codecName_,
            interleaved_ ? QStringLiteral(", interleaved") : QStringLiteral(", deinterleaved"));
}

std::optional<QString> AudioFile::mimeType() const { return mimeTypeForExtension(fileExt()); }

std::optional<QString> AudioFile::mimeTypeForExtension(const QString& extension)
{
    static const std::pair<const char*, const char*> table[] = {
        { "wav", "audio/wav" },
        { "caf", "audio/x-caf" },
        { "aif", "audio/aiff" },
        { "aiff", "audio/aiff" },
        { "aifc", "audio/aiff" },
        { "m4r", "audio/x-m4r" },
        { "m4a", "audio/x-m4a" },
        { "mp4", "audio/mp4" },
        { "m2a", "audio/mpeg" },
        { "mp2", "audio/mpeg" },
        { "aac", "audio/aac" },
        { "mp3", "audio/mpeg3" },
    };
    // Matching is case-insensitive, so "WAV" gives audio/wav; an extension not in the table gives
    // nothing.
    const QString lower = extension.toLower();
    for (const auto& [ext, mime] : table) {
        if (lower == QLatin1String(ext))
            return QString::fromLatin1(mime);
    }
    return std::nullopt;
}
