/*
 * Reads a media file's stream table with FFmpeg and decodes no samples. It opens the file and
 * probes its stream info, then fills MediaTracks from each stream's type, disposition and
 * duration. A file that cannot be opened or probed leaves readable false.
 */
#include "platform/MediaTracks.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <QFile>

MediaTracks MediaTracks::read(const QString& path)
{
    MediaTracks tracks;
    AVFormatContext* input = nullptr;
    // encodeName turns the path into the local 8-bit file name encoding that the C open call
    // takes.
    const QByteArray file = QFile::encodeName(path);
    if (avformat_open_input(&input, file.constData(), nullptr, nullptr) < 0)
        return tracks;
    if (avformat_find_stream_info(input, nullptr) >= 0) {
        tracks.readable = true;
        for (unsigned i = 0; i < input->nb_streams; ++i) {
            const AVStream* stream = input->streams[i];
            const AVMediaType type = stream->codecpar->codec_type;
            // A cover picture is not a video track.
            if (type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
                tracks.hasVideo = true;
            if (type == AVMEDIA_TYPE_AUDIO && !tracks.hasAudio) {
                tracks.hasAudio = true;
                // Only the first audio stream sets the length. The stream's duration is counted in
                // its time_base, so 441000 ticks at 1/44100 give 10 s; failing that, the
                // container's duration is in AV_TIME_BASE units.
                if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
                    tracks.audioSeconds = stream->duration * av_q2d(stream->time_base);
                else if (input->duration != AV_NOPTS_VALUE && input->duration > 0)
                    tracks.audioSeconds = double(input->duration) / AV_TIME_BASE;
            }
        }
    }
    // Reached also when probing failed, so the opened context is closed on both paths.
    avformat_close_input(&input);
    return tracks;
}
