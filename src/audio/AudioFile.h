#pragma once

#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

// An audio file opened for reading, with the conveniences the recordings scan
// and others ask of it: length, rate, channels, duration, format and name texts.
// The format is read through FFmpeg when the file is opened; nothing is decoded.
class AudioFile {
public:
    // The common sample formats, numbered as the stored contract has them.
    enum class CommonFormat {
        OtherFormat = 0,
        PCMFormatFloat32 = 1,
        PCMFormatFloat64 = 2,
        PCMFormatInt16 = 3,
        PCMFormatInt32 = 4
    };

    // None when the file does not open as audio (missing, a folder, not an audio format).
    static std::unique_ptr<AudioFile> openForReading(const QString& path, QString* error = nullptr);

    qint64 samplesCount() const { return samplesCount_; }
    double sampleRate() const { return sampleRate_; }
    quint32 channelCount() const { return channelCount_; }
    double duration() const;
    bool interleaved() const { return interleaved_; }
    // Deinterleaved 32-bit float.
    bool standard() const;
    CommonFormat commonFormat() const { return commonFormat_; }
    QString commonFormatString() const;

    QUrl url() const { return url_; }
    QUrl directoryPath() const;
    QString fileNamePlusExtension() const;
    QString fileName() const;
    QString fileExt() const;
    QString description() const;
    std::optional<QString> mimeType() const;

    static QString commonFormatName(CommonFormat format);
    static std::optional<QString> mimeTypeForExtension(const QString& extension);

private:
    AudioFile() = default;

    QUrl url_;
    qint64 samplesCount_ = 0;
    double sampleRate_ = 0;
    quint32 channelCount_ = 0;
    bool interleaved_ = true;
    CommonFormat commonFormat_ = CommonFormat::OtherFormat;
    QString codecName_;
};
