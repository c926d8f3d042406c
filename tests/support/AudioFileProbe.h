#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

// What FFmpeg reads from an audio file: its first audio track's format, its
// length as the container states it and, fully decoded, its samples mixed to mono.
struct AudioFileProbe {
    bool readable = false;
    std::string error;
    std::string codec;
    std::string container;
    int sampleRate = 0;
    int channels = 0;
    int64_t bitRate = 0;
    double durationSeconds = 0; // as the container states it
    std::vector<float> mono; // every decoded sample, channels averaged

    static AudioFileProbe read(const QString& path);

    double rms(double fromSeconds = 0, double toSeconds = 1e9) const;
};

// Writes a test file with the ffmpeg command-line program from a lavfi source,
// e.g. makeWithFfmpeg("sine=frequency=440:sample_rate=48000:duration=2", {"-ac", "2"}, "x.aiff").
bool makeWithFfmpeg(const QString& lavfiSource, const QStringList& options, const QString& destination);
