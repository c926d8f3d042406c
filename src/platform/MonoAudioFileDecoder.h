#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

// Decodes an audio file (any format FFmpeg reads) into mono 32-bit float samples,
// at the file's own rate or converted to another while decoding: each sample is the
// mean of the file's channels. Decoding stops at a frame limit (counted at the rate
// delivered) so that no file can exhaust memory: what is held is the result, sized
// from the file's length up front, plus one decoded frame.
class MonoAudioFileDecoder {
public:
    struct Result {
        bool ok = false;
        QString error;
        std::vector<float> samples;
        int sampleRate = 0; // of `samples`
        int fileSampleRate = 0;
        int channels = 0;
        bool truncated = false; // the file was longer than the limit
        int64_t frames = 0; // delivered, at sampleRate
    };

    // outputRate 0 keeps the file's rate. Once `cancelled` is set (from any thread) the
    // decoding stops, with an error and no samples.
    static Result decode(
        const QString& path, int64_t maximumFrames, int outputRate = 0, const std::atomic<bool>* cancelled = nullptr);

    // Receives the samples of one decoded frame as they come; they are valid only
    // during the call. Returning false stops the decoding there (the result is still ok).
    using BlockHandler = std::function<bool(const float* samples, int count)>;
    // The same decoding, handing each converted frame to `block` instead of keeping the
    // samples: the result's `samples` stay empty and `frames` counts what was handed on.
    // Nothing larger than one frame is held.
    static Result decodeBlocks(const QString& path, int64_t maximumFrames, int outputRate, const BlockHandler& block);
};
