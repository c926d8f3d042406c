#pragma once

#include <QString>
#include <QVariantMap>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// Converts the first audio track of any file FFmpeg reads into AAC in an .m4a file.
//
// export() returns at once; the work runs on a thread of its own named
// "mediaInputQueue", one per export, and every callback is called on that thread
// (never on the main thread): progress with the fraction done, then exactly one
// of completion or failure. Samples stream from decoder to encoder one packet at
// a time; nothing is decoded into memory as a whole.
class AudioExporter {
public:
    // Keys of the output settings; an empty map means the defaults.
    static constexpr const char* formatKey = "format"; // only "aac"
    static constexpr const char* sampleRateKey = "sampleRate"; // Hz, default 44100
    static constexpr const char* bitRateKey = "bitRate"; // bit/s, default 96000
    static constexpr const char* channelCountKey = "channelCount"; // default 2 (stereo)

    struct MetadataItem {
        QString key;
        QString value;
    };
    struct Error {
        QString description;
        enum class Stage { reading, writing, cancelled };
        Stage stage = Stage::reading; // where it went wrong
        // A failed write's cause alone, in the system's words ("No space left on device"),
        // for a caller that names the file its own way; empty otherwise.
        QString cause;
    };
    // Set (from any thread) to end an export early: it then fails as cancelled, leaving no file.
    using Cancellation = std::shared_ptr<const std::atomic_bool>;

    using Completion = std::function<void(const QString& destination)>;
    using Failure = std::function<void(const Error& error)>;
    using Progress = std::function<void(float fraction)>;

    static QVariantMap defaultOutputSettings();

    // An existing file at destination is replaced; a failed export leaves no file there.
    static void exportAudio(const QString& source, const QString& destination, const QVariantMap& outputSettings,
        const std::vector<MetadataItem>& metadata, Completion completion, Failure failure = {}, Progress progress = {},
        Cancellation cancelled = {});

private:
    AudioExporter() = delete;
};
