#pragma once

#include <QString>

// What tracks a media file has, read from its header with FFmpeg (nothing is decoded).
struct MediaTracks {
    bool readable = false;
    bool hasVideo = false;
    bool hasAudio = false;
    // The first audio track's length (else the file's), 0 when unknown or without one.
    double audioSeconds = 0;

    static MediaTracks read(const QString& path);
};
