#include "audio/AudioFileDuration.h"

#include "audio/AudioFile.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <QFile>
#include <QFileInfo>
#include <mutex>

namespace {

// The length as the file's header states it, with nothing decoded: a WAV's data size, an
// M4A's track duration. None when the header does not say.
std::optional<double> headerDuration(const QString& path)
{
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_ERROR); });
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return std::nullopt;
    std::optional<double> seconds;
    const int index = av_find_best_stream(context, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index >= 0) {
        const AVStream* stream = context->streams[index];
        const int rate = stream->codecpar->sample_rate;
        if (rate > 0 && stream->codecpar->ch_layout.nb_channels > 0 && stream->duration > 0)
            seconds = double(av_rescale_q(stream->duration, stream->time_base, AVRational { 1, rate })) / rate;
    }
    avformat_close_input(&context);
    return seconds;
}

} // namespace

std::optional<double> audioFileDuration(const QString& path)
{
    // Most files state their length in the header; the rest are opened for reading.
    if (const std::optional<double> seconds = headerDuration(path))
        return seconds;
    if (const auto audio = AudioFile::openForReading(path))
        return audio->duration();
    return std::nullopt;
}
