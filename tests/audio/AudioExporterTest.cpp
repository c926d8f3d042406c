/*
 * Tests for AudioExporter that build source files with ffmpeg or a hand-written WAV header, export
 * them, and probe the result. Every export goes through ExportOutcome::run. It blocks the test
 * thread until the exporter calls back completion or failure, then waits a short grace time so
 * that a second or late callback would still be counted. Successful cases check the default output
 * (AAC, 44100 Hz, two channels, near 96 kbps), the length, the level and the progress order.
 * Failure cases require exactly one failure callback and no file left at the destination.
 */
#include "audio/AudioExporter.h"

#include "support/AudioFileProbe.h"
#include "support/WavFixture.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>

namespace {

// Collects everything an export calls back, from whatever thread it comes on.
struct ExportOutcome {
    // Guards every field below, because the callbacks arrive on the exporter's thread while the
    // test thread reads the results.
    std::mutex mutex;
    // Notified by both end callbacks; the wait in run checks the counts as its predicate, so a
    // notify that comes before the wait starts is not lost.
    std::condition_variable finished;
    std::vector<float> progress;
    int completions = 0;
    int failures = 0;
    // Adds the number of ends seen so far at each progress call, so it stays 0 only if no progress
    // arrives after a completion or failure.
    int progressAfterEnd = 0;
    QString destination;
    QString error;
    std::vector<std::string> threadNames;
    bool onCallerThread = false;
    // Captured when the outcome is built, so the test thread that constructs it is the one
    // callbacks must not run on.
    std::thread::id caller = std::this_thread::get_id();

    // Called with the mutex held; the zeroed buffer means a thread whose name cannot be read is
    // recorded as an empty string.
    void note()
    {
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        threadNames.emplace_back(name);
        onCallerThread = onCallerThread || std::this_thread::get_id() == caller;
    }

    // Empty settings leave every choice to the exporter, which the source tests expect to mean AAC
    // at 44100 Hz in stereo.
    void run(const QString& source, const QString& destinationPath, const QVariantMap& settings = {})
    {
        AudioExporter::exportAudio(
            source, destinationPath, settings, {},
            [this](const QString& written) {
                std::lock_guard lock(mutex);
                note();
                ++completions;
                destination = written;
                finished.notify_all();
            },
            [this](const AudioExporter::Error& failure) {
                std::lock_guard lock(mutex);
                note();
                ++failures;
                error = failure.description;
                finished.notify_all();
            },
            [this](float fraction) {
                std::lock_guard lock(mutex);
                note();
                progressAfterEnd += completions + failures;
                progress.push_back(fraction);
            });
        std::unique_lock lock(mutex);
        // Gives up after 60 seconds, so an export that never ends leaves both counts at 0 and the
        // test's assertions fail instead of hanging.
        finished.wait_for(lock, std::chrono::seconds(60), [this] { return completions + failures > 0; });
        // Unlocked before the grace sleep so that late callbacks can take the mutex and be
        // counted.
        lock.unlock();
        // Anything called twice would arrive within this grace time.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
};

class AudioExporterTest : public ::testing::Test {
protected:
    // A fresh folder for each test, removed with the fixture, so paths like out.m4a never collide
    // between tests.
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
};

struct SourceCase {
    const char* name;
    const char* lavfi;
    QStringList options;
    double seconds;
};

// Lets gtest print a parameter by its file name instead of its raw bytes.
void PrintTo(const SourceCase& c, std::ostream* os) { *os << c.name; }

class AudioExporterSourceTest : public AudioExporterTest, public ::testing::WithParamInterface<SourceCase> { };

TEST_P(AudioExporterSourceTest, ConvertsToStereoAacOfTheSameLength)
{
    const SourceCase& source = GetParam();
    const QString input = path(source.name);
    // The lavfi string is ffmpeg's generated source and the options are its extra output flags;
    // the test stops here if ffmpeg cannot make the file.
    ASSERT_TRUE(makeWithFfmpeg(source.lavfi, source.options, input));
    const AudioFileProbe original = AudioFileProbe::read(input);
    ASSERT_TRUE(original.readable) << original.error;

    ExportOutcome outcome;
    outcome.run(input, path("out.m4a"));

    ASSERT_EQ(outcome.failures, 0) << outcome.error.toStdString();
    ASSERT_EQ(outcome.completions, 1);
    EXPECT_EQ(outcome.destination, path("out.m4a"));
    const AudioFileProbe converted = AudioFileProbe::read(path("out.m4a"));
    ASSERT_TRUE(converted.readable) << converted.error;
    EXPECT_EQ(converted.codec, "aac");
    EXPECT_EQ(converted.sampleRate, 44100);
    EXPECT_EQ(converted.channels, 2);
    // Allows 84 to 108 kbps around the 96 kbps target.
    EXPECT_NEAR(converted.bitRate, 96000, 12000);
    EXPECT_NEAR(converted.durationSeconds, source.seconds, 0.05);
    EXPECT_NEAR(converted.durationSeconds, original.durationSeconds, 0.05);
    // Level survives: a mono source is not lowered by the spread to two channels.
    EXPECT_NEAR(converted.rms(0.2, source.seconds - 0.2), original.rms(0.2, source.seconds - 0.2), 0.01);

    // Progress starts near the beginning, never falls, and ends on exactly 1 before completion.
    ASSERT_GE(outcome.progress.size(), 2u);
    EXPECT_LT(outcome.progress.front(), 0.1f);
    EXPECT_TRUE(std::is_sorted(outcome.progress.begin(), outcome.progress.end()));
    // Exact equality: the last report must be 1.0f itself, not a value that merely rounds to it.
    EXPECT_EQ(outcome.progress.back(), 1.0f);
    EXPECT_EQ(outcome.progressAfterEnd, 0);
    EXPECT_FALSE(outcome.onCallerThread);
    // Every callback, whether progress or end, must come from the thread the exporter names
    // mediaInputQueue.
    for (const auto& name : outcome.threadNames)
        EXPECT_EQ(name, "mediaInputQueue");
}

INSTANTIATE_TEST_SUITE_P(Sources, AudioExporterSourceTest,
    ::testing::Values(SourceCase { "mono48k.wav", "sine=frequency=440:sample_rate=48000:duration=2.5", {}, 2.5 },
        SourceCase { "stereo.aiff", "sine=frequency=330:sample_rate=44100:duration=1.7", { "-ac", "2" }, 1.7 },
        SourceCase { "stereo.mp3", "sine=frequency=550:sample_rate=44100:duration=3",
            { "-ac", "2", "-c:a", "libmp3lame", "-b:a", "128k" }, 3.0 },
        SourceCase { "mono22k.caf", "sine=frequency=220:sample_rate=22050:duration=2", { "-c:a", "pcm_s16le" }, 2.0 }),
    [](const auto& info) {
        std::string name = info.param.name;
        // Test names may not contain dots, so "mono48k.wav" becomes "mono48k_wav".
        std::replace(name.begin(), name.end(), '.', '_');
        return name;
    });

TEST_F(AudioExporterTest, HonoursGivenSettingsAndReplacesAnExistingFile)
{
    ASSERT_TRUE(makeWithFfmpeg("sine=frequency=440:sample_rate=44100:duration=1", { "-ac", "2" }, path("in.wav")));
    {
        // A non-audio file already at the destination; the export must overwrite it rather than
        // fail or append.
        QFile old(path("out.m4a"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("not audio at all");
    }
    const AudioFileProbe original = AudioFileProbe::read(path("in.wav"));
    ExportOutcome outcome;
    outcome.run(path("in.wav"), path("out.m4a"),
        { { AudioExporter::sampleRateKey, 48000 }, { AudioExporter::channelCountKey, 1 },
            { AudioExporter::bitRateKey, 64000 } });
    ASSERT_EQ(outcome.completions, 1) << outcome.error.toStdString();
    const AudioFileProbe converted = AudioFileProbe::read(path("out.m4a"));
    ASSERT_TRUE(converted.readable) << converted.error;
    EXPECT_EQ(converted.sampleRate, 48000);
    EXPECT_EQ(converted.channels, 1);
    EXPECT_NEAR(converted.durationSeconds, 1.0, 0.05);
    // The mix down to mono is the channels' mean, not 3 dB below it.
    EXPECT_NEAR(converted.rms(0.1, 0.9), original.rms(0.1, 0.9), 0.01);
}

struct BrokenCase {
    const char* name;
    // Makes the broken source in the folder; returns its path.
    std::function<QString(const QString& folder)> make;
    const char* says = ""; // part of the failure's description
};

void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

class AudioExporterFailureTest : public AudioExporterTest, public ::testing::WithParamInterface<BrokenCase> { };

// Writes four seconds with ffmpeg, then halves the file's byte size to cut off its tail. It
// returns an empty path if ffmpeg fails, which the assertion in the test catches.
QString truncated(const QString& folder, const QString& name, const QStringList& options)
{
    const QString file = folder + "/" + name;
    if (!makeWithFfmpeg("sine=frequency=440:sample_rate=44100:duration=4", options, file))
        return {};
    QFile f(file);
    f.resize(f.size() / 2);
    return file;
}

TEST_P(AudioExporterFailureTest, FailsOnceAndLeavesNoFile)
{
    // Each case builds its own broken source inside the test folder.
    const QString source = GetParam().make(dir.path());
    ASSERT_FALSE(source.isEmpty());
    {
        // An empty file at the destination beforehand shows that a failed export also removes a
        // file that was already there.
        QFile old(path("out.m4a"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    }
    ExportOutcome outcome;
    outcome.run(source, path("out.m4a"));
    EXPECT_EQ(outcome.failures, 1);
    EXPECT_EQ(outcome.completions, 0);
    EXPECT_FALSE(outcome.error.isEmpty());
    // A case without a phrase keeps says as "", which every string contains, so such a case only
    // needs a non-empty error.
    EXPECT_TRUE(outcome.error.contains(GetParam().says)) << outcome.error.toStdString();
    EXPECT_FALSE(outcome.onCallerThread);
    EXPECT_FALSE(QFile::exists(path("out.m4a")));
}

INSTANTIATE_TEST_SUITE_P(Sources, AudioExporterFailureTest,
    ::testing::Values(BrokenCase { "Missing", [](const QString& folder) { return folder + "/nothing.wav"; } },
        BrokenCase { "NotMedia",
            [](const QString& folder) {
                QFile f(folder + "/notes.wav");
                f.open(QIODevice::WriteOnly);
                f.write("these are not the samples you are looking for\n");
                return f.fileName();
            } },
        BrokenCase { "VideoWithoutAudio",
            [](const QString& folder) {
                const QString file = folder + "/picture.mp4";
                // The file holds one second of video and no audio stream.
                return makeWithFfmpeg("color=c=black:s=32x32:d=1", { "-c:v", "mpeg4" }, file) ? file : QString();
            } },
        // Never opened: a pipe would block the reading, maybe for ever.
        BrokenCase { "NamedPipe",
            [](const QString& folder) {
                const QString file = folder + "/fifo.wav";
                return ::mkfifo(QFile::encodeName(file).constData(), 0600) == 0 ? file : QString();
            },
            "is not a regular file" },
        // 10 KB whose header claims 1 Hz, or 1 GHz: hours of samples, or none, if converted.
        BrokenCase { "RateOfOneHertz",
            [](const QString& folder) {
                const QString file = folder + "/slow.wav";
                // Differs from the next case only in the claimed rate; both carry 10000 bytes of
                // data.
                return writeWav(file, 1, 1, 1, 16, 10000, QByteArray(10000, '\x10')) ? file : QString();
            },
            "claims a sample rate of 1 Hz" },
        BrokenCase { "RateOfOneGigahertz",
            [](const QString& folder) {
                const QString file = folder + "/fast.wav";
                return writeWav(file, 1, 1, 1000000000, 16, 10000, QByteArray(10000, '\x10')) ? file : QString();
            },
            "claims a sample rate of 1000000000 Hz" },
        BrokenCase { "NoSamples",
            [](const QString& folder) {
                const QString file = folder + "/empty.wav";
                // Zero data bytes under a valid header.
                return writeWav(file, 1, 1, 44100, 16, 0, {}) ? file : QString();
            },
            "holds no audio" },
        BrokenCase { "TruncatedM4a",
            [](const QString& folder) {
                return truncated(folder, "cut.m4a", { "-c:a", "aac", "-movflags", "+faststart" });
            } }),
    [](const auto& info) { return std::string(info.param.name); });

// A WAV cut off in the middle (a copy that stopped, a take whose writer was killed) gives the
// samples it holds; the half sample at the cut is left out.
TEST_F(AudioExporterTest, ACutOffWavGivesTheSamplesItHolds)
{
    // Two seconds of a sine and half of the next sample, under a header that claims four.
    QByteArray held;
    // 88200 frames of 16-bit mono, which is 176400 bytes, or two seconds at 44100 Hz.
    for (int frame = 0; frame < 2 * 44100; ++frame) {
        const qint16 value = qint16(8000 * std::sin(2 * M_PI * 440 * frame / 44100.0));
        held.append(reinterpret_cast<const char*>(&value), 2);
    }
    // One byte past the last whole sample: the half sample the export must drop.
    held.append('\x10');
    const QString source = path("cut.wav");
    // The header claims 352800 bytes, twice what follows it.
    ASSERT_TRUE(writeWav(source, 1, 1, 44100, 16, 4 * 44100 * 2, held));
    ExportOutcome outcome;
    outcome.run(source, path("out.m4a"));
    ASSERT_EQ(outcome.completions, 1) << outcome.error.toStdString();
    EXPECT_EQ(outcome.failures, 0);
    const AudioFileProbe converted = AudioFileProbe::read(path("out.m4a"));
    ASSERT_TRUE(converted.readable) << converted.error;
    EXPECT_NEAR(converted.durationSeconds, 2.0, 0.05);
    EXPECT_GT(converted.rms(0.1, 0.9), 0.05) << "the sine it holds, not silence";
}

TEST_F(AudioExporterTest, RefusesToExportAFileOntoItself)
{
    ASSERT_TRUE(makeWithFfmpeg("sine=frequency=440:duration=0.5", { "-c:a", "aac" }, path("take.m4a")));
    const qint64 size = QFileInfo(path("take.m4a")).size();
    ExportOutcome outcome;
    // The "/./" spelling names the same file by a different string, so the export has to see
    // through the path rather than compare text.
    outcome.run(path("take.m4a"), dir.path() + "/./take.m4a");
    EXPECT_EQ(outcome.failures, 1);
    EXPECT_EQ(outcome.completions, 0);
    // The source keeps its size and stays readable, so the refused export never opened it for
    // writing.
    EXPECT_EQ(QFileInfo(path("take.m4a")).size(), size);
    EXPECT_TRUE(AudioFileProbe::read(path("take.m4a")).readable);
}

struct WriterCase {
    const char* name;
    // Made into a full path by the fixture's path().
    const char* destination; // below the test folder
    QVariantMap settings;
};

void PrintTo(const WriterCase& c, std::ostream* os) { *os << c.name; }

class AudioExporterWriterFailureTest : public AudioExporterTest, public ::testing::WithParamInterface<WriterCase> { };

TEST_P(AudioExporterWriterFailureTest, FailsWhenTheWriterCannotStart)
{
    ASSERT_TRUE(makeWithFfmpeg("sine=frequency=440:duration=0.5", {}, path("in.wav")));
    ExportOutcome outcome;
    outcome.run(path("in.wav"), path(GetParam().destination), GetParam().settings);
    EXPECT_EQ(outcome.failures, 1);
    EXPECT_EQ(outcome.completions, 0);
    EXPECT_FALSE(outcome.error.isEmpty());
    // Even the destination whose folder does not exist must not appear.
    EXPECT_FALSE(QFile::exists(path(GetParam().destination)));
}

INSTANTIATE_TEST_SUITE_P(Writers, AudioExporterWriterFailureTest,
    ::testing::Values(WriterCase { "MissingFolder", "no/such/folder/out.m4a", {} },
        WriterCase { "UnsupportedFormat", "out.m4a", { { AudioExporter::formatKey, "mp3" } } },
        WriterCase { "UnsupportedRate", "out.m4a", { { AudioExporter::sampleRateKey, 12345 } } },
        WriterCase { "MalformedChannels", "out.m4a", { { AudioExporter::channelCountKey, "two" } } }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
