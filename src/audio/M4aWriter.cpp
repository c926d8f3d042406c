#include "audio/M4aWriter.h"

#include "platform/FfmpegError.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <string>

M4aWriter::M4aWriter() = default;

M4aWriter::~M4aWriter() { close(); }

bool M4aWriter::fail(const std::string& what, int code)
{
    cause_ = code < 0 ? ffmpegErrorText(code) : what;
    error_ = code < 0 ? what + ": " + cause_ : what;
    return false;
}

bool M4aWriter::failFromEncoder()
{
    error_ = encoder_.error();
    cause_ = error_;
    return false;
}

bool M4aWriter::open(const std::string& path, const Format& format)
{
    // FFmpeg's routine notices (encoder statistics and the like) are not ours to show.
    static const bool quiet = (av_log_set_level(AV_LOG_WARNING), true);
    (void)quiet;
    close();
    error_.clear();
    cause_.clear();
    if (format.channels < 1 || format.channels > 8)
        return fail("unsupported channel count " + std::to_string(format.channels), 0);
    if (format.sampleRate <= 0 || format.bitRate <= 0)
        return fail("sample rate and bit rate must be positive", 0);

    // "ipod" is the .m4a flavour of the MPEG-4 muxer. The name given here only
    // keeps it from warning about other extensions; the file is opened below.
    int result = avformat_alloc_output_context2(&formatContext_, nullptr, "ipod", "audio.m4a");
    if (result < 0 || !formatContext_) {
        formatContext_ = nullptr;
        return fail("cannot create the M4A writer", result);
    }
    if (!encoder_.open(formatContext_, format.sampleRate, format.channels, format.bitRate)) {
        close();
        return failFromEncoder();
    }
    // A finished fragment is handed to the operating system at once, so that it
    // survives the process.
    encoder_.flushEachPacket = format.fragmented;
    for (const auto& [key, value] : format.metadata)
        av_dict_set(&formatContext_->metadata, key.c_str(), value.c_str(), 0);

    if ((result = avio_open(&formatContext_->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0) {
        close();
        return fail("cannot create " + path, result);
    }
    AVDictionary* options = nullptr;
    if (format.fragmented) {
        // An empty moov up front, then fragments that each carry their own index.
        av_dict_set(&options, "movflags", "empty_moov+default_base_moof", 0);
        av_dict_set_int(&options, "frag_duration", static_cast<int64_t>(format.fragmentSeconds * 1e6), 0);
    }
    result = avformat_write_header(formatContext_, &options);
    av_dict_free(&options);
    if (result < 0) {
        close();
        return fail("cannot start writing " + path, result);
    }
    if (format.fragmented)
        avio_flush(formatContext_->pb);
    return true;
}

bool M4aWriter::write(const float* const* planes, int frames)
{
    if (!isOpen())
        return fail("the file is not open", 0);
    return encoder_.write(planes, frames) || failFromEncoder();
}

bool M4aWriter::finish()
{
    if (!isOpen())
        return fail("the file is not open", 0);
    bool ok = encoder_.finish() || failFromEncoder();
    if (ok) {
        const int result = av_write_trailer(formatContext_);
        if (result < 0)
            ok = fail("cannot finish the file", result);
    }
    if (ok && formatContext_->pb) {
        avio_flush(formatContext_->pb);
        if (formatContext_->pb->error < 0)
            ok = fail("cannot write the file", formatContext_->pb->error);
    }
    close();
    return ok;
}

void M4aWriter::close()
{
    encoder_.close();
    if (formatContext_) {
        if (formatContext_->pb)
            avio_closep(&formatContext_->pb);
        avformat_free_context(formatContext_);
        formatContext_ = nullptr;
    }
}
