#pragma once

#include <QString>
#include <cstdint>
#include <vector>

// Decodes an audio file (any format FFmpeg reads) into mono 32-bit float samples
// at the file's own rate: each sample is the mean of the file's channels.
// Decoding stops at a frame limit so that no file can exhaust memory.
class MonoAudioFileDecoder {
public:
    struct Result {
        bool ok = false;
        QString error;
        std::vector<float> samples;
        int sampleRate = 0;
        int channels = 0;
        bool truncated = false; // the file was longer than the limit
    };

    static Result decode(const QString& path, int64_t maximumFrames);
};
