#pragma once

#include "platform/RowSpan.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Writes a QuickTime movie with FFmpeg: H.264 (libx264, yuv420p) pictures drawn frame by
// frame by the caller, and the first seconds of an audio file's first audio track as AAC,
// read and encoded with the same code as the audio exporter. Blocking; run it on a worker
// thread. A write that fails leaves no file behind.
class MovieWriter {
public:
    struct Settings {
        int width = 1080;
        int height = 1080;
        int framesPerSecond = 30;
        double seconds = 0; // the movie's length
        std::string videoEncoder = "libx264"; // no other encoder is put in its place
        int crf = 18;
        std::string preset = "veryfast";
        QString audioSource; // empty: a silent movie
        int audioSampleRate = 44100;
        int audioChannels = 2;
        int64_t audioBitRate = 128000;
        int failAtFrame = -1; // a failure made to happen at this frame (tests)
    };

    enum class Result {
        written,
        cannotCreate, // no encoder, or the file or a stream cannot be opened
        failed, // failed while writing
    };

    // Draws frame `index` into `pixels`: width × height pixels of 4 bytes, in the byte
    // order B, G, R, A (a QImage of Format_ARGB32_Premultiplied), rows `stride` bytes apart.
    // The pixels hold the frame before; the source gives back the rows it changed, or
    // nothing when any row may have changed. Only those rows are converted again.
    using FrameSource = std::function<std::optional<std::vector<RowSpan>>(int index, uint8_t* pixels, int stride)>;

    Result write(const QString& path, const Settings& settings, const FrameSource& frames);
    const QString& error() const { return error_; }

    // Frames of a movie of the given length: the last one starts before its end.
    static int frameCount(double seconds, int framesPerSecond);

    // Seconds spent in the frame source, in the colour conversion of its pictures, and in
    // everything else (the encoders, the file).
    double drawingSeconds() const { return drawingSeconds_; }
    double convertingSeconds() const { return convertingSeconds_; }
    double encodingSeconds() const { return encodingSeconds_; }

private:
    QString error_;
    double drawingSeconds_ = 0;
    double convertingSeconds_ = 0;
    double encodingSeconds_ = 0;
};
