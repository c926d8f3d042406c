#pragma once

#include "audio/AacEncoder.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct AVFormatContext;

// Encodes planar float samples to AAC in an MPEG-4 audio file (.m4a) with FFmpeg.
//
// Samples of any count are buffered until a whole encoder frame is ready, so the
// caller can hand over blocks of any size. In fragmented mode the file is written
// as self-contained fragments of about fragmentSeconds, each flushed to the file
// as soon as it is complete: a file cut short by a crash stays readable up to its
// last whole fragment. Not thread-safe; one thread at a time.
class M4aWriter {
public:
    struct Format {
        int sampleRate = 44100;
        int channels = 2;
        int64_t bitRate = 96000;
        bool fragmented = false;
        double fragmentSeconds = 1.0;
        std::vector<std::pair<std::string, std::string>> metadata;
    };

    M4aWriter();
    ~M4aWriter();
    M4aWriter(const M4aWriter&) = delete;
    M4aWriter& operator=(const M4aWriter&) = delete;

    // Creates the file and writes its header. False with error() set on failure.
    bool open(const std::string& path, const Format& format);
    bool isOpen() const { return formatContext_ != nullptr; }

    // planes[c] holds `frames` samples of channel c.
    bool write(const float* const* planes, int frames);
    // Encodes what is buffered, writes the trailer and closes the file.
    bool finish();
    // Closes the file without finishing it (what is on disk stays there).
    void close();

    int64_t framesWritten() const { return encoder_.framesWritten(); }
    const std::string& error() const { return error_; }
    // The last failure's cause alone, without what was being done or the file's name
    // ("No space left on device"): for a caller that names the file its own way.
    const std::string& errorCause() const { return cause_; }

private:
    bool fail(const std::string& what, int code);
    bool failFromEncoder();

    AVFormatContext* formatContext_ = nullptr;
    AacEncoder encoder_;
    std::string error_;
    std::string cause_;
};
