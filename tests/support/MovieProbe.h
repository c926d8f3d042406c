#pragma once

#include <QImage>
#include <QString>
#include <string>

// What FFmpeg reads from a movie file's header: its container and its first video and
// audio tracks.
struct MovieProbe {
    bool readable = false;
    std::string container; // the demuxer's names, e.g. "mov,mp4,m4a,3gp,3g2,mj2"
    std::string brand; // the major brand ("qt  " for a QuickTime movie)
    std::string videoCodec;
    std::string audioCodec;
    int width = 0;
    int height = 0;
    double framesPerSecond = 0;
    double videoSeconds = 0;
    double audioSeconds = 0;

    static MovieProbe read(const QString& path);
};

// Frame `index` of a movie, decoded by the ffmpeg program (null on failure).
QImage movieFrame(const QString& path, int index);
