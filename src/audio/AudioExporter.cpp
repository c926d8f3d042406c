/*
 * Runs one audio export on a detached thread. exportAudio() copies the arguments and callbacks
 * into an ExportJob, and the thread owns it. convert() opens an AudioSourceReader on the source,
 * then an M4aWriter from the output settings. It then has the reader convert to the writer's rate
 * and channel count and streams each block into the writer, checking for cancellation before every
 * block. stage_ and cause_ record where a failure happened so run() can report it; after any
 * failure past the self-export check, the writer is closed and the destination file removed.
 */
#include "audio/AudioExporter.h"

#include "audio/AudioSourceReader.h"
#include "audio/M4aWriter.h"
#include "platform/Log.h"

#include <QFile>
#include <QFileInfo>
#include <memory>
#include <pthread.h>
#include <thread>

namespace {

// One export: owns every FFmpeg object it opens and runs on its own thread.
class ExportJob {
public:
    // Set by exportAudio before the thread starts and only read afterwards.
    QString source;
    QString destination;
    QVariantMap settings;
    std::vector<AudioExporter::MetadataItem> metadata;
    AudioExporter::Completion completion;
    AudioExporter::Failure failure;
    AudioExporter::Progress progress;
    // May be null, in which case the export cannot be cancelled.
    AudioExporter::Cancellation cancelled;

    void run()
    {
        QString error;
        const QFileInfo sourceInfo(source), destinationInfo(destination);
        // canonicalFilePath is empty for a missing file, so the existence check keeps two empty
        // paths from matching.
        if (sourceInfo.exists() && sourceInfo.canonicalFilePath() == destinationInfo.canonicalFilePath()) {
            // Replacing the destination would delete the source before it is read.
            error = "Cannot export " + source + " onto itself";
            qCWarning(lcAudio) << "export failed:" << error;
            if (failure)
                failure(AudioExporter::Error { error, AudioExporter::Error::Stage::reading, {} });
            return;
        }
        if (convert(error)) {
            // The final progress report comes just before completion.
            if (progress)
                progress(1.0f);
            if (completion)
                completion(destination);
            return;
        }
        // The writer is closed before the partial file is removed, so the removal does not race an
        // open output.
        writer_.close();
        QFile::remove(destination);
        qCWarning(lcAudio) << "export of" << source << "failed:" << error;
        if (failure)
            failure(AudioExporter::Error { error, stage_, cause_ });
    }

private:
    static QString text(const std::string& s) { return QString::fromStdString(s); }

    bool convert(QString& error)
    {
        // Clears any existing file first, so an earlier export is replaced rather than appended
        // to.
        QFile::remove(destination);
        if (!reader_.open(source, error))
            return false;
        // stage_ is updated before each step so a failure is reported under the step that made it;
        // reader failures keep the reading stage.
        stage_ = AudioExporter::Error::Stage::writing;
        if (!openWriter(error))
            return false;
        stage_ = AudioExporter::Error::Stage::reading;
        // The rate and channel count that openWriter stored, so the reader's blocks match what the
        // writer was opened with.
        if (!reader_.startConversion(outputRate_, outputChannels_, error))
            return false;
        const bool read = reader_.read(
            [this](const float* const* planes, int frames, QString& blockError) {
                // Checked before every block, so a cancellation takes effect at the next block;
                // returning false stops the read.
                if (cancelled && cancelled->load()) {
                    stage_ = AudioExporter::Error::Stage::cancelled;
                    blockError = "The export of " + source + " was cancelled";
                    return false;
                }
                if (writer_.write(planes, frames))
                    return true;
                // Marks the failure as a writing one even though it surfaced inside the read.
                stage_ = AudioExporter::Error::Stage::writing;
                blockError = "Cannot write " + destination + ": " + text(writer_.error());
                cause_ = text(writer_.errorCause());
                return false;
            },
            error, 0, progress);
        if (!read)
            return false;
        // All blocks were written, so any failure from here on is a writing one.
        stage_ = AudioExporter::Error::Stage::writing;
        if (!writer_.finish()) {
            error = "Cannot write " + destination + ": " + text(writer_.error());
            cause_ = text(writer_.errorCause());
            return false;
        }
        return true;
    }

    bool openWriter(QString& error)
    {
        // An empty map takes the defaults; a partial map falls back per key. For example,
        // {sampleRate: 48000} gives 48000 Hz, 96000 bit/s and 2 channels.
        const QVariantMap effective = settings.isEmpty() ? AudioExporter::defaultOutputSettings() : settings;
        const QString formatName = effective.value(AudioExporter::formatKey, "aac").toString();
        if (formatName.compare("aac", Qt::CaseInsensitive) != 0) {
            error = "Unsupported output format " + formatName;
            return false;
        }
        bool rateOk = true, bitRateOk = true, channelsOk = true;
        M4aWriter::Format format;
        // The ok flags turn false when a value does not convert, for example the string "fast" as
        // a rate.
        format.sampleRate = effective.value(AudioExporter::sampleRateKey, 44100).toInt(&rateOk);
        format.bitRate = effective.value(AudioExporter::bitRateKey, 96000).toLongLong(&bitRateOk);
        format.channels = effective.value(AudioExporter::channelCountKey, 2).toInt(&channelsOk);
        if (!rateOk || !bitRateOk || !channelsOk) {
            error = "Malformed output settings";
            return false;
        }
        for (const auto& item : metadata)
            format.metadata.emplace_back(item.key.toStdString(), item.value.toStdString());
        // encodeName gives the path in the local file-system encoding.
        if (!writer_.open(QFile::encodeName(destination).toStdString(), format)) {
            error = "Cannot write " + destination + ": " + text(writer_.error());
            cause_ = text(writer_.errorCause());
            return false;
        }
        // Stored only after the writer opens; convert() passes them to startConversion.
        outputRate_ = format.sampleRate;
        outputChannels_ = format.channels;
        return true;
    }

    AudioSourceReader reader_;
    M4aWriter writer_;
    AudioExporter::Error::Stage stage_ = AudioExporter::Error::Stage::reading;
    QString cause_;
    int outputRate_ = 44100;
    int outputChannels_ = 2;
};

} // namespace

// The same values openWriter falls back to for each missing key.
QVariantMap AudioExporter::defaultOutputSettings()
{
    return QVariantMap {
        { formatKey, "aac" },
        { sampleRateKey, 44100 },
        { bitRateKey, 96000 },
        { channelCountKey, 2 },
    };
}

void AudioExporter::exportAudio(const QString& source, const QString& destination, const QVariantMap& outputSettings,
    const std::vector<MetadataItem>& metadata, Completion completion, Failure failure, Progress progress,
    Cancellation cancelled)
{
    auto job = std::make_unique<ExportJob>();
    job->source = source;
    job->destination = destination;
    job->settings = outputSettings;
    job->metadata = metadata;
    job->completion = std::move(completion);
    job->failure = std::move(failure);
    job->progress = std::move(progress);
    job->cancelled = std::move(cancelled);
    // The lambda takes ownership of the job and frees it when run() returns; detaching lets
    // exportAudio return at once, and all callbacks run on this thread.
    std::thread([job = std::move(job)]() {
        pthread_setname_np(pthread_self(), "mediaInputQueue");
        job->run();
    }).detach();
}
