/*
 * Reads a movie's container, major brand and first video and audio streams through libavformat,
 * and pulls single decoded frames by running the ffmpeg program into a temporary folder. When the
 * file cannot be opened or its streams cannot be read, read returns a probe with readable false
 * and every other field at its default.
 */
#include "support/MovieProbe.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

MovieProbe MovieProbe::read(const QString& path)
{
    MovieProbe probe;
    AVFormatContext* input = nullptr;
    const QByteArray file = QFile::encodeName(path);
    // When opening fails, the default probe is returned at once, with nothing opened to close.
    if (avformat_open_input(&input, file.constData(), nullptr, nullptr) < 0)
        return probe;
    if (avformat_find_stream_info(input, nullptr) >= 0) {
        probe.readable = true;
        probe.container = input->iformat->name;
        if (const AVDictionaryEntry* brand = av_dict_get(input->metadata, "major_brand", nullptr, 0))
            probe.brand = brand->value;
        for (unsigned i = 0; i < input->nb_streams; ++i) {
            const AVStream* stream = input->streams[i];
            // Duration is counted in the stream's time-base units, so 90000 units at a 1/30000
            // base give 3 seconds; a zero or negative (unknown) duration reads as 0.
            const double seconds = stream->duration > 0 ? stream->duration * av_q2d(stream->time_base) : 0;
            // Only the first stream of each kind is kept: a later one finds the codec name already
            // set and is skipped.
            if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && probe.videoCodec.empty()) {
                probe.videoCodec = avcodec_get_name(stream->codecpar->codec_id);
                probe.width = stream->codecpar->width;
                probe.height = stream->codecpar->height;
                probe.framesPerSecond = av_q2d(stream->avg_frame_rate);
                probe.videoSeconds = seconds;
            } else if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && probe.audioCodec.empty()) {
                probe.audioCodec = avcodec_get_name(stream->codecpar->codec_id);
                probe.audioSeconds = seconds;
            }
        }
    }
    // This is reached whether or not the stream info was found, so an opened input is closed on
    // both paths.
    avformat_close_input(&input);
    return probe;
}

QImage movieFrame(const QString& path, int index)
{
    // The folder and the PNG inside it are removed on return, after QImage has already loaded the
    // file.
    QTemporaryDir folder;
    const QString png = folder.path() + "/frame.png";
    QProcess ffmpeg;
    // select=eq(n\,index) passes only the frame whose number, counting from 0, equals index, with
    // the comma escaped for the filter graph; -vsync 0 keeps ffmpeg from duplicating or dropping
    // frames, and -frames:v 1 writes a single image.
    ffmpeg.start("ffmpeg",
        QStringList { "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-i", path, "-vf",
            QString("select=eq(n\\,%1)").arg(index), "-vsync", "0", "-frames:v", "1", png });
    // A run longer than two minutes, a crash or a non-zero exit all give a null image.
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0)
        return {};
    // The image is converted to RGB32 so pixels compare alike whatever format the PNG was saved
    // in.
    return QImage(png).convertToFormat(QImage::Format_RGB32);
}
