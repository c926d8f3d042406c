// Reading an audio file's length and format through FFmpeg.
#include "audio/AudioFile.h"

#include "audio/AudioFileDuration.h"
#include "support/AudioFileProbe.h"
#include "support/WavFixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Each WAV is written silent by the fixture, then reopened; every property is checked against the
// values it was written with.
TEST(AudioFileTest, ReadsLengthRateChannelsAndFormatOfWavFiles)
{
    QTemporaryDir dir;
    // `frames` counts sample frames per channel, and samplesCount() is compared to it directly:
    // the stereo ten-second case expects 80000, not 160000.
    struct Case {
        const char* name;
        int sampleRate, channels, frames, bits;
        bool isFloat;
        const char* format;
    };
    // The 24-bit case expects "OtherFormat", since the other expected strings cover only 16-bit
    // and 32-bit integer and 32-bit and 64-bit float.
    const Case cases[] = {
        { "ten seconds.wav", 8000, 2, 80000, 16, false, "PCMFormatInt16" },
        { "float.wav", 48000, 1, 24000, 32, true, "PCMFormatFloat32" },
        { "int32.wav", 22050, 1, 22050, 32, false, "PCMFormatInt32" },
        { "double.wav", 11025, 1, 11025, 64, true, "PCMFormatFloat64" },
        { "twentyfour.wav", 44100, 1, 4410, 24, false, "OtherFormat" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(writeSilentWav(path, c.sampleRate, c.channels, c.frames, c.bits, c.isFloat));
        QString error;
        const auto file = AudioFile::openForReading(path, &error);
        ASSERT_TRUE(file) << error.toStdString();
        EXPECT_EQ(file->samplesCount(), c.frames);
        EXPECT_EQ(file->sampleRate(), c.sampleRate);
        EXPECT_EQ(file->channelCount(), quint32(c.channels));
        // Duration is exactly frames over rate, so no tolerance is allowed: 24000 frames at 48000
        // Hz give 0.5 s.
        EXPECT_DOUBLE_EQ(file->duration(), double(c.frames) / c.sampleRate);
        EXPECT_EQ(file->commonFormatString(), c.format);
        EXPECT_TRUE(file->interleaved());
        // Every case here, integer or float, mono or stereo, expects standard() to be false and
        // interleaved() to be true.
        EXPECT_FALSE(file->standard());
        EXPECT_EQ(file->mimeType(), QStringLiteral("audio/wav"));
    }
}

TEST(AudioFileTest, CompressedM4aHasItsDuration)
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    // ffmpeg is looked up on PATH; without it, the test is skipped rather than failed.
    if (ffmpeg.isEmpty())
        GTEST_SKIP() << "ffmpeg is not installed";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Session.m4a"));
    QProcess process;
    // The lavfi sine source makes a mono 2 s tone at 44.1 kHz, which is AAC-encoded into an .m4a
    // container.
    process.start(ffmpeg,
        { "-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2", "-c:a", "aac", path });
    // The exit code is not checked; if ffmpeg fails, openForReading() fails on the next line
    // instead.
    ASSERT_TRUE(process.waitForFinished(60000));
    const auto file = AudioFile::openForReading(path);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->sampleRate(), 44100);
    EXPECT_EQ(file->channelCount(), 1u);
    // The 0.03 s tolerance is about 1323 frames at 44.1 kHz, which leaves room for the AAC
    // encoder's extra frames.
    EXPECT_NEAR(file->duration(), 2.0, 0.03);
    EXPECT_EQ(file->commonFormatString(), "OtherFormat");
    // fileName() drops the extension, and directoryPath() is compared as a local-file QUrl of the
    // absolute folder.
    EXPECT_EQ(file->fileName(), "Session");
    EXPECT_EQ(file->fileNamePlusExtension(), "Session.m4a");
    EXPECT_EQ(file->fileExt(), "m4a");
    EXPECT_EQ(file->directoryPath(), QUrl::fromLocalFile(QDir(dir.path()).absolutePath()));
    EXPECT_EQ(file->mimeType(), QStringLiteral("audio/x-m4a"));
    EXPECT_TRUE(file->description().contains('\n'));
}

// Four inputs that must each be refused with an error message: text under an audio extension, a
// folder named like a WAV, a zero-byte file and a path that does not exist.
TEST(AudioFileTest, WhatIsNotAudioDoesNotOpen)
{
    QTemporaryDir dir;
    QFile text(dir.filePath(QStringLiteral("notes.m4a")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("These are not samples, only words about them.\n");
    text.close();
    QDir(dir.path()).mkdir(QStringLiteral("folder.wav"));
    QFile empty(dir.filePath(QStringLiteral("empty.wav")));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    for (const char* name : { "notes.m4a", "folder.wav", "empty.wav", "missing.wav" }) {
        SCOPED_TRACE(name);
        QString error;
        // The returned handle is tested only for being empty.
        EXPECT_FALSE(AudioFile::openForReading(dir.filePath(QString::fromLatin1(name)), &error));
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(AudioFileTest, MimeTypeByExtensionIgnoresCase)
{
    // Lookup ignores case ("AIFF", "MP3"), and all three AIFF spellings map to one type; unknown
    // and empty extensions give nullopt.
    const std::pair<const char*, std::optional<QString>> cases[] = {
        { "wav", "audio/wav" },
        { "caf", "audio/x-caf" },
        { "aif", "audio/aiff" },
        { "AIFF", "audio/aiff" },
        { "aifc", "audio/aiff" },
        { "m4r", "audio/x-m4r" },
        { "m4a", "audio/x-m4a" },
        { "mp4", "audio/mp4" },
        { "m2a", "audio/mpeg" },
        { "mp2", "audio/mpeg" },
        { "aac", "audio/aac" },
        { "MP3", "audio/mpeg3" },
        { "flac", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& [extension, mime] : cases)
        EXPECT_EQ(AudioFile::mimeTypeForExtension(QString::fromLatin1(extension)), mime) << extension;
}

TEST(AudioFileTest, TheScansDurationIsTheDurationOfTheOpenedFile)
{
    // The scan reads a length from the header when it states one and opens the file only
    // otherwise: either way it is the length of the file opened for reading.
    QTemporaryDir dir;
    struct Case {
        const char* name;
        const char* source; // lavfi source; none for a WAV of our own
        QStringList options;
    };
    // "interrupted.m4a" is written fragmented with an empty moov and 1 s fragments; "piped.wav"
    // has no source because it is made through the pipe below.
    const Case cases[] = {
        { "stereo.wav", nullptr, {} },
        { "sine.m4a", "sine=frequency=440:sample_rate=44100:duration=2", { "-c:a", "aac" } },
        { "odd length.m4a", "sine=frequency=220:sample_rate=48000:duration=2.337", { "-c:a", "aac", "-ac", "1" } },
        { "lossless.m4a", "sine=frequency=330:sample_rate=22050:duration=1.5", { "-c:a", "alac" } },
        { "interrupted.m4a", "sine=frequency=440:duration=3",
            { "-c:a", "aac", "-ac", "1", "-movflags", "frag_keyframe+empty_moov", "-frag_duration", "1000000" } },
        { "piped.wav", nullptr, {} },
    };
    // Written through a pipe, a WAV cannot go back to state its length in its header.
    {
        QProcess ffmpeg;
        ffmpeg.setStandardOutputFile(dir.filePath("piped.wav"));
        ffmpeg.start("ffmpeg",
            { "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=1.5", "-f", "wav",
                "pipe:1" });
        ASSERT_TRUE(ffmpeg.waitForFinished(60000));
        // Unlike the m4a test above, the exit code is checked, because the file is only ever read
        // back afterwards.
        ASSERT_EQ(ffmpeg.exitCode(), 0);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        if (c.source) {
            ASSERT_TRUE(makeWithFfmpeg(QString::fromLatin1(c.source), c.options, path));
        } else if (QString::fromLatin1(c.name) != "piped.wav") {
            // 12345 stereo frames at 8000 Hz last about 1.54 s, which is enough to pass the 1 s
            // floor below.
            ASSERT_TRUE(writeSilentWav(path, 8000, 2, 12345));
        }
        const auto opened = AudioFile::openForReading(path);
        ASSERT_TRUE(opened);
        const std::optional<double> scanned = audioFileDuration(path);
        ASSERT_TRUE(scanned);
        // The shortest cases ("lossless.m4a" and "piped.wav") last 1.5 s, so every scan must
        // exceed 1 s.
        EXPECT_GT(*scanned, 1.0);
        // The scan and the opened file must agree exactly, not just to within a tolerance.
        EXPECT_DOUBLE_EQ(*scanned, opened->duration());
    }
    QFile broken(dir.filePath("broken.m4a"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not audio at all");
    broken.close();
    // Text under an .m4a name and a folder path both give nullopt rather than a length.
    EXPECT_FALSE(audioFileDuration(broken.fileName()));
    EXPECT_FALSE(audioFileDuration(dir.path()));
}
