#include "audio/AudioRecorder.h"

#include "audio/FragmentedM4a.h"
#include "audio/ReverbFilter.h"
#include "platform/FileDescriptor.h"
#include "platform/HostClock.h"
#include "platform/MonoAudioFileDecoder.h"
#include "support/AudioFileProbe.h"
#include "support/Eventually.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <limits>
#include <sys/stat.h>
#include <thread>

namespace {

constexpr double pi = 3.14159265358979323846;

// Stands in for the audio device: hands the recorder interleaved blocks from a
// thread of its own, as a render callback would.
class DrivenInput {
public:
    // Channel 0 carries `signal(frame)`, the other channels a loud decoy.
    template <typename Signal>
    static long long feed(
        AudioRecorder& recorder, long long frames, int channels, Signal signal, double realTimeFactor = 0)
    {
        long long fed = 0;
        std::thread render([&] {
            constexpr int block = 256;
            std::vector<float> buffer(static_cast<size_t>(block * channels));
            while (fed < frames) {
                const int count = static_cast<int>(std::min<long long>(block, frames - fed));
                for (int i = 0; i < count; ++i) {
                    buffer[static_cast<size_t>(i * channels)] = signal(fed + i);
                    for (int c = 1; c < channels; ++c)
                        buffer[static_cast<size_t>(i * channels + c)] = (i % 2) ? 0.9f : -0.9f;
                }
                recorder.receiveInput(buffer.data(), count, channels);
                fed += count;
                if (realTimeFactor > 0)
                    std::this_thread::sleep_for(
                        std::chrono::duration<double>(count / recorder.sampleRate() / realTimeFactor));
            }
        });
        render.join();
        return fed;
    }
};

auto sine(double frequency, double rate, float amplitude = 0.5f)
{
    return [=](long long n) { return amplitude * static_cast<float>(std::sin(2 * pi * frequency * n / rate)); };
}

struct RecordCase {
    double rate;
    int channels;
    double seconds;
};

void PrintTo(const RecordCase& c, std::ostream* os)
{
    *os << c.rate << " Hz, " << c.channels << " channels, " << c.seconds << " s";
}

class AudioRecorderFormatTest : public ::testing::TestWithParam<RecordCase> { };

TEST_P(AudioRecorderFormatTest, WritesMonoAacOfTheFramesFed)
{
    const RecordCase c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath("Session.m4a");
    AudioRecorder recorder(c.rate);
    ASSERT_TRUE(recorder.beginRecording(path)) << recorder.error().toStdString();
    EXPECT_TRUE(recorder.isRecording());
    const long long fed
        = DrivenInput::feed(recorder, std::llround(c.seconds * c.rate), c.channels, sine(440, c.rate), 8.0);
    ASSERT_TRUE(recorder.finishRecording()) << recorder.error().toStdString();
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_EQ(recorder.droppedFrames(), 0);

    EXPECT_FALSE(FragmentedM4a::isFragmented(path));
    const AudioFileProbe probe = AudioFileProbe::read(path);
    ASSERT_TRUE(probe.readable) << probe.error;
    EXPECT_EQ(probe.codec, "aac");
    EXPECT_EQ(probe.channels, 1);
    EXPECT_EQ(probe.sampleRate, static_cast<int>(c.rate));
    EXPECT_NEAR(probe.durationSeconds, fed / c.rate, 0.05);
    // Channel 0 and only channel 0: a sine of amplitude 0.5 has an RMS of 0.354.
    // (A recording of a few encoder frames is all onset; its level means little.)
    if (c.seconds > 0.5) {
        EXPECT_NEAR(probe.rms(0.1, c.seconds - 0.1), 0.5 / std::sqrt(2.0), 0.02);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, AudioRecorderFormatTest,
    ::testing::Values(RecordCase { 44100, 1, 2.3 }, RecordCase { 48000, 2, 1.7 }, RecordCase { 44100, 1, 0.05 }),
    [](const auto& info) {
        return std::to_string(static_cast<int>(info.param.rate)) + "Hz_" + std::to_string(info.param.channels) + "ch_"
            + std::to_string(static_cast<int>(info.param.seconds * 1000)) + "ms";
    });

TEST(AudioRecorder, ReverbColoursTheRecordingOnlyWhenNotBypassed)
{
    constexpr double rate = 44100;
    // A 0.2 s burst, then silence: only a reverb leaves anything in the silence.
    auto burst = [](long long n) { return n < 0.2 * rate ? sine(300, rate)(n) : 0.0f; };
    auto record = [&](bool bypass) {
        QTemporaryDir dir;
        ReverbFilter reverb(rate);
        reverb.setDryWetMix(100);
        reverb.setDecayTimeAtNyquist(3);
        reverb.setBypassed(bypass);
        AudioRecorder recorder(rate);
        recorder.setInputFilter(&reverb);
        EXPECT_TRUE(recorder.beginRecording(dir.filePath("r.m4a")));
        DrivenInput::feed(recorder, static_cast<long long>(1.5 * rate), 1, burst);
        EXPECT_TRUE(recorder.finishRecording());
        return AudioFileProbe::read(dir.filePath("r.m4a"));
    };
    const AudioFileProbe dry = record(true);
    const AudioFileProbe wet = record(false);
    ASSERT_TRUE(dry.readable && wet.readable);
    EXPECT_GT(dry.rms(0.05, 0.15), 0.3);
    EXPECT_LT(dry.rms(0.4, 1.4), 0.001);
    EXPECT_GT(wet.rms(0.4, 1.4), 0.02);
    EXPECT_NEAR(wet.durationSeconds, dry.durationSeconds, 0.001);
}

TEST(AudioRecorder, ReportsAFileThatCannotBeCreated)
{
    QTemporaryDir dir;
    AudioRecorder recorder(44100);
    EXPECT_FALSE(recorder.beginRecording(dir.filePath("missing/folder/Session.m4a")));
    EXPECT_FALSE(recorder.error().isEmpty());
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_FALSE(recorder.finishRecording());
    // Input while not recording goes nowhere and does no harm.
    const float block[64] = {};
    recorder.receiveInput(block, 64, 1);
    EXPECT_EQ(recorder.framesWritten(), 0);
}

// A device that hands over garbage now and then (a glitching driver, a capture buffer
// it never filled): the take goes on, through the reverb too, and the bad samples
// are silence rather than the end of the recording.
struct GarbageCase {
    const char* name;
    float value;
    bool reverb;
};

void PrintTo(const GarbageCase& c, std::ostream* os) { *os << c.name; }

class AudioRecorderGarbageTest : public ::testing::TestWithParam<GarbageCase> { };

TEST_P(AudioRecorderGarbageTest, BadSamplesDoNotEndTheRecording)
{
    constexpr double rate = 44100;
    const GarbageCase c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath("Session.m4a");
    ReverbFilter reverb(rate);
    reverb.setDryWetMix(20);
    reverb.setDecayTimeAtNyquist(3);
    reverb.setBypassed(!c.reverb);
    AudioRecorder recorder(rate);
    recorder.setInputFilter(&reverb);
    ASSERT_TRUE(recorder.beginRecording(path));
    // One bad sample in every 1000, from the very first frame on.
    auto signal = [&](long long n) { return n % 1000 == 0 ? c.value : sine(440, rate)(n); };
    const long long fed = DrivenInput::feed(recorder, static_cast<long long>(1.5 * rate), 2, signal, 8.0);
    ASSERT_TRUE(recorder.finishRecording()) << recorder.error().toStdString();
    EXPECT_TRUE(recorder.holdsAudio());

    const AudioFileProbe probe = AudioFileProbe::read(path);
    ASSERT_TRUE(probe.readable) << probe.error;
    EXPECT_NEAR(probe.durationSeconds, fed / rate, 0.05);
    // The tone is there to the end (0.35 dry; the reverb's wet part moves it either way).
    EXPECT_GT(probe.rms(1.0, 1.4), 0.1);
    EXPECT_LT(probe.rms(1.0, 1.4), 0.6);
}

INSTANTIATE_TEST_SUITE_P(Samples, AudioRecorderGarbageTest,
    ::testing::Values(GarbageCase { "NaN", std::numeric_limits<float>::quiet_NaN(), false },
        GarbageCase { "Infinity", -std::numeric_limits<float>::infinity(), false },
        GarbageCase { "Huge", 3e37f, false },
        GarbageCase { "NaNThroughReverb", std::numeric_limits<float>::quiet_NaN(), true },
        GarbageCase { "HugeThroughReverb", 3e37f, true }),
    [](const auto& info) { return std::string(info.param.name); });

// A take with no input at all holds no audio; the shortest real one (less than one
// encoder frame) does.
TEST(AudioRecorder, HoldsAudioOnlyWhenInputArrived)
{
    constexpr double rate = 44100;
    for (const long long frames : { 0LL, 300LL }) {
        SCOPED_TRACE(frames);
        QTemporaryDir dir;
        const QString path = dir.filePath("Session.m4a");
        AudioRecorder recorder(rate);
        ASSERT_TRUE(recorder.beginRecording(path));
        DrivenInput::feed(recorder, frames, 1, sine(440, rate));
        recorder.finishRecording();
        EXPECT_EQ(recorder.holdsAudio(), frames > 0);
        if (frames > 0) {
            const AudioFileProbe probe = AudioFileProbe::read(path);
            ASSERT_TRUE(probe.readable) << probe.error;
            // An encoder frame or two, priming included.
            EXPECT_GT(probe.durationSeconds, 0);
            EXPECT_LT(probe.durationSeconds, 0.1);
        }
    }
}

// The writer held back (a slow disk, a busy machine) while the device goes on: a take
// stopped meanwhile still holds every block that arrived before the stop. What the ring
// cannot hold beyond that is lost, and said.
struct WriterLagCase {
    const char* name;
    double secondsFed;
    double secondsLost;
};

void PrintTo(const WriterLagCase& c, std::ostream* os) { *os << c.name; }

class AudioRecorderWriterLagTest : public ::testing::TestWithParam<WriterLagCase> { };

TEST_P(AudioRecorderWriterLagTest, ATakeStoppedWhileTheWriterLagsHoldsEveryBlockThatArrived)
{
    constexpr double rate = 44100;
    const WriterLagCase c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath("Session.m4a");
    AudioRecorder recorder(rate);
    std::atomic<bool> held { true };
    recorder.setBeforeEachWrite([&held] {
        while (held.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    ASSERT_TRUE(recorder.beginRecording(path)) << recorder.error().toStdString();
    const long long fed = DrivenInput::feed(recorder, std::llround(c.secondsFed * rate), 1, sine(440, rate));
    EXPECT_EQ(recorder.framesWritten(), 0) << "the writer was held back";

    // Stopped while the writer still waits; it catches up only then.
    auto finished = std::async(std::launch::async, [&recorder] { return recorder.finishRecording(); });
    ASSERT_EVENTUALLY(!recorder.isRecording(), 60000);
    held = false;
    ASSERT_TRUE(finished.get()) << recorder.error().toStdString();

    const double kept = fed / rate - c.secondsLost;
    EXPECT_NEAR(recorder.framesWritten() / rate, kept, 0.001);
    EXPECT_NEAR(recorder.lostSeconds(), c.secondsLost, 0.001);
    const AudioFileProbe probe = AudioFileProbe::read(path);
    ASSERT_TRUE(probe.readable) << probe.error;
    EXPECT_NEAR(probe.durationSeconds, kept, 0.05);
    EXPECT_NEAR(recorder.keptSeconds(), kept, 0.05);
    EXPECT_GT(probe.rms(kept - 0.5, kept - 0.1), 0.3) << "the last blocks are sound, not padding";
}

// The ring holds 2^19 frames (11.9 s at 44.1 kHz).
INSTANTIATE_TEST_SUITE_P(Lags, AudioRecorderWriterLagTest,
    ::testing::Values(
        WriterLagCase { "WithinTheRing", 3.0, 0.0 }, WriterLagCase { "BeyondTheRing", 14.0, 14.0 - 524288 / 44100.0 }),
    [](const auto& info) { return std::string(info.param.name); });

// What the device never delivered, by the host clock: its cycles came further apart than
// the sound they brought. A late cycle is no loss once the next comes on time, nor is a
// late first or last one; cycles skipped (a busy machine, a JACK xrun) are, but for a skip
// in the last 0.2 s, which cannot be told from a late cycle.
struct DeviceLossCase {
    const char* name;
    // Per cycle of 256 frames: how late it starts (s), and sound skipped before it (s).
    std::function<double(int cycle)> late;
    std::function<double(int cycle)> skippedBefore;
    double secondsLost;
};

void PrintTo(const DeviceLossCase& c, std::ostream* os) { *os << c.name; }

class AudioRecorderDeviceLossTest : public ::testing::TestWithParam<DeviceLossCase> { };

TEST_P(AudioRecorderDeviceLossTest, SoundTheDeviceSkippedIsCounted)
{
    constexpr double rate = 44100;
    constexpr int block = 256;
    constexpr int cycles = 800; // 4.6 s
    const DeviceLossCase c = GetParam();
    QTemporaryDir dir;
    AudioRecorder recorder(rate);
    ASSERT_TRUE(recorder.beginRecording(dir.filePath("Session.m4a")));
    const double ticks = HostClock::ticksPerSecond();
    std::vector<float> samples(block, 0.25f);
    double skipped = 0;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        skipped += c.skippedBefore(cycle);
        const double start = 1.0 + cycle * block / rate + skipped + c.late(cycle);
        recorder.receiveInput(samples.data(), block, 1, 0, static_cast<uint64_t>(start * ticks));
    }
    ASSERT_TRUE(recorder.finishRecording());
    EXPECT_NEAR(recorder.lostSeconds(), c.secondsLost, 0.002);
    EXPECT_NEAR(recorder.keptSeconds(), cycles * block / rate, 0.05) << "what arrived is all kept";
}

INSTANTIATE_TEST_SUITE_P(Cycles, AudioRecorderDeviceLossTest,
    ::testing::Values(DeviceLossCase { "OnTime", [](int) { return 0.0; }, [](int) { return 0.0; }, 0.0 },
        DeviceLossCase {
            "LateNowAndThen", [](int cycle) { return cycle % 7 == 3 ? 0.04 : 0.0; }, [](int) { return 0.0; }, 0.0 },
        DeviceLossCase { "LateFirst", [](int cycle) { return cycle == 0 ? 0.05 : 0.0; }, [](int) { return 0.0; }, 0.0 },
        DeviceLossCase { "LateLast", [](int cycle) { return cycle == 799 ? 0.3 : 0.0; }, [](int) { return 0.0; }, 0.0 },
        DeviceLossCase { "SkippedNowAndThen", [](int) { return 0.0; },
            [](int cycle) { return cycle % 40 == 20 ? 256 / 44100.0 : 0.0; }, 19 * 256 / 44100.0 },
        DeviceLossCase {
            "SkippedNearTheEnd", [](int) { return 0.0; }, [](int cycle) { return cycle == 750 ? 2.0 : 0.0; }, 2.0 },
        DeviceLossCase { "SkippedThenLateLast", [](int cycle) { return cycle == 799 ? 0.5 : 0.0; },
            [](int cycle) { return cycle == 400 ? 1.0 : 0.0; }, 1.0 }),
    [](const auto& info) { return std::string(info.param.name); });

// Runs in a child process started by the test below; never on its own.
TEST(AudioRecorderCrash, DISABLED_ChildRecordsUntilKilled)
{
    const QString path = qEnvironmentVariable("VELTORO_RECORDER_CHILD_FILE");
    ASSERT_FALSE(path.isEmpty());
    constexpr double rate = 44100;
    AudioRecorder recorder(rate);
    ASSERT_TRUE(recorder.beginRecording(path));
    const auto signal = sine(440, rate);
    std::vector<float> block(441);
    long long fed = 0;
    while (fed < 2.7 * rate) {
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = signal(fed + static_cast<long long>(i));
        recorder.receiveInput(block.data(), static_cast<int>(block.size()), 1);
        fed += static_cast<long long>(block.size());
        std::printf("fed %lld\n", fed);
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A writer that fell behind (a busy machine) loses what it had not written; the loss
    // bounded here is the one of a writer that kept up, so the kill waits until it has.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (recorder.framesWritten() < fed && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::printf("written %lld\n", recorder.framesWritten());
    std::fflush(stdout);
    // Killed here.
    std::this_thread::sleep_for(std::chrono::seconds(120));
}

TEST(AudioRecorderCrash, AKilledRecordingIsRecoveredWithAtMostASecondLost)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Sub/Session.m4a");
    QDir(dir.path()).mkpath("Sub");
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("VELTORO_RECORDER_CHILD_FILE", path);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QCoreApplication::applicationFilePath(),
        { "--gtest_also_run_disabled_tests", "--gtest_filter=AudioRecorderCrash.DISABLED_ChildRecordsUntilKilled" });
    ASSERT_TRUE(child.waitForStarted(60000));
    long long fed = 0;
    long long written = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (written < 0 && child.state() == QProcess::Running && std::chrono::steady_clock::now() < deadline) {
        child.waitForReadyRead(100);
        while (child.canReadLine()) {
            const QByteArray line = child.readLine();
            long long value = 0;
            if (std::sscanf(line.constData(), "fed %lld", &value) == 1)
                fed = value;
            else if (std::sscanf(line.constData(), "written %lld", &value) == 1)
                written = value;
        }
    }
    child.kill(); // SIGKILL: no destructor, no flush, no finishing
    child.waitForFinished(60000);
    ASSERT_GE(fed, 2.7 * 44100) << child.readAllStandardError().toStdString();
    ASSERT_EQ(written, fed) << "the writer never caught up";
    const double fedSeconds = fed / 44100.0;

    ASSERT_TRUE(QFileInfo::exists(path));
    EXPECT_TRUE(FragmentedM4a::isFragmented(path));
    EXPECT_EQ(FragmentedM4a::recoverIn(dir.path()), QStringList { path });
    EXPECT_FALSE(FragmentedM4a::isFragmented(path));
    const AudioFileProbe probe = AudioFileProbe::read(path);
    ASSERT_TRUE(probe.readable) << probe.error;
    EXPECT_EQ(probe.codec, "aac");
    EXPECT_GE(probe.durationSeconds, fedSeconds - 1.0);
    EXPECT_LE(probe.durationSeconds, fedSeconds + 0.2);
    EXPECT_NEAR(probe.rms(0.1, probe.durationSeconds - 0.1), 0.5 / std::sqrt(2.0), 0.02);
    // Nothing is left to recover a second time.
    EXPECT_TRUE(FragmentedM4a::recoverIn(dir.path()).isEmpty());
}

TEST(FragmentedM4a, RecoveryLeavesOrdinaryFilesAlone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(makeWithFfmpeg("sine=frequency=440:duration=1", { "-c:a", "aac" }, dir.filePath("plain.m4a")));
    const QDateTime modified = QFileInfo(dir.filePath("plain.m4a")).lastModified();
    {
        QFile junk(dir.filePath("broken.m4a"));
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write("no boxes here");
    }
    {
        QFile leftover(dir.filePath(".plain.m4a.finishing"));
        ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    }
    EXPECT_FALSE(FragmentedM4a::isFragmented(dir.filePath("plain.m4a")));
    EXPECT_TRUE(FragmentedM4a::recoverIn(dir.path()).isEmpty());
    EXPECT_EQ(QFileInfo(dir.filePath("plain.m4a")).lastModified(), modified);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("broken.m4a")));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(".plain.m4a.finishing")))
        << "nothing shows a finishing made it: it is left as it is";
}

// Something put at the take's freshly chosen name before the recorder makes it (a named
// pipe would hold the writer, and the quit that waits for it): the take does not start,
// says so at once, and leaves it as it is.
TEST(AudioRecorder, ATakeIsNeverWrittenIntoSomethingAlreadyAtItsName)
{
    QTemporaryDir dir;
    const QString pipe = dir.filePath("Session.m4a");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    AudioRecorder recorder(44100);
    EXPECT_FALSE(recorder.beginRecording(pipe));
    EXPECT_TRUE(recorder.error().contains("File exists")) << recorder.error().toStdString();
    EXPECT_FALSE(recorder.isRecording());
    struct stat status { };
    ASSERT_EQ(::lstat(QFile::encodeName(pipe).constData(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

// The finishing has checked that the take's name still leads to it; at that very moment
// the name is removed, or taken by another file. A name gone stays gone, another file
// keeps the name, and nothing of the finishing is left beside them.
TEST(FragmentedM4a, ANameRemovedOrTakenJustBeforeTheFinishedCopyTakesItsPlaceIsLeftAsItIs)
{
    const struct {
        const char* name;
        std::function<void(const QString& take)> meanwhile;
        const char* told;
        QByteArray leftAtTheName; // empty: nothing
    } cases[] = {
        { "removed", [](const QString& take) { QFile::remove(take); }, "was removed before it could be saved", {} },
        { "taken by another file",
            [](const QString& take) {
                QFile::rename(take, take + ".moved");
                QFile other(take);
                (void)(other.open(QIODevice::WriteOnly) && other.write("someone else's"));
            },
            "was replaced while it was being finished", "someone else's" },
    };
    QTemporaryDir made;
    const QString fragmented = made.filePath("fragmented.m4a");
    ASSERT_TRUE(makeWithFfmpeg("sine=frequency=440:duration=1",
        { "-c:a", "aac", "-ac", "1", "-movflags", "frag_keyframe+empty_moov", "-frag_duration", "500000" },
        fragmented));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString take = dir.filePath("Session.m4a");
        ASSERT_TRUE(QFile::copy(fragmented, take));
        const FileDescriptor file(::open(QFile::encodeName(take).constData(), O_RDWR | O_CLOEXEC));
        ASSERT_TRUE(file.isOpen());
        FragmentedM4a::setBeforeReplaceForTesting([&] { c.meanwhile(take); });
        QString error;
        const bool finished = FragmentedM4a::finish(file.get(), take, &error);
        FragmentedM4a::setBeforeReplaceForTesting({});

        EXPECT_FALSE(finished);
        EXPECT_TRUE(error.contains(c.told)) << error.toStdString();
        if (c.leftAtTheName.isEmpty()) {
            EXPECT_FALSE(QFileInfo::exists(take)) << "a name gone was made again";
        } else {
            QFile there(take);
            ASSERT_TRUE(there.open(QIODevice::ReadOnly));
            EXPECT_EQ(there.readAll(), c.leftAtTheName);
        }
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(".Session.m4a.finishing")));
        // The take's own open file holds every fragment still.
        EXPECT_NEAR(FragmentedM4a::audioSeconds(file.get()).value_or(0), 1.0, 0.05);
    }
}

// Another program renames a file of its own onto the finishing's hidden copy just before
// the copy takes the take's place (a watcher of the folder does so now and then). Neither
// file is lost: the take keeps its name and every fragment, the other file stays where it
// was put with its own bytes (the next start's recovery too leaves it), and the finishing
// says the take is left as it was written.
TEST(FragmentedM4a, AFileRenamedOntoTheFinishedCopyJustBeforeItTakesThePlaceLosesNothing)
{
    QTemporaryDir made;
    const QString fragmented = made.filePath("fragmented.m4a");
    ASSERT_TRUE(makeWithFfmpeg("sine=frequency=440:duration=1",
        { "-c:a", "aac", "-ac", "1", "-movflags", "frag_keyframe+empty_moov", "-frag_duration", "500000" },
        fragmented));
    QTemporaryDir dir;
    const QString take = dir.filePath("Session.m4a");
    const QString copy = dir.filePath(".Session.m4a.finishing");
    const QString strangers = dir.filePath("stranger.tmp");
    ASSERT_TRUE(QFile::copy(fragmented, take));
    const FileDescriptor file(::open(QFile::encodeName(take).constData(), O_RDWR | O_CLOEXEC));
    ASSERT_TRUE(file.isOpen());
    struct stat takeBefore { };
    ASSERT_EQ(::fstat(file.get(), &takeBefore), 0);
    {
        QFile stranger(strangers);
        ASSERT_TRUE(stranger.open(QIODevice::WriteOnly) && stranger.write("9 bytes!!") == 9);
    }
    // As a program does that replaces a file by renaming its own onto it.
    FragmentedM4a::setBeforeReplaceForTesting(
        [&] { ASSERT_EQ(::rename(QFile::encodeName(strangers).constData(), QFile::encodeName(copy).constData()), 0); });
    const auto unhook = qScopeGuard([] { FragmentedM4a::setBeforeReplaceForTesting({}); });
    QString error;
    EXPECT_FALSE(FragmentedM4a::finish(file.get(), take, &error));
    FragmentedM4a::setBeforeReplaceForTesting({});

    EXPECT_TRUE(error.contains("was replaced by another file just before it could take its place"))
        << error.toStdString();
    struct stat atTheName { };
    ASSERT_EQ(::lstat(QFile::encodeName(take).constData(), &atTheName), 0) << "the take lost its name";
    EXPECT_EQ(atTheName.st_dev, takeBefore.st_dev);
    EXPECT_EQ(atTheName.st_ino, takeBefore.st_ino) << "the take's name leads to another file";
    EXPECT_TRUE(FragmentedM4a::isFragmented(take));
    const AudioFileProbe probe = AudioFileProbe::read(take);
    ASSERT_TRUE(probe.readable) << probe.error;
    EXPECT_NEAR(probe.durationSeconds, 1.0, 0.05);
    const auto strangersBytes = [&] {
        QFile stranger(copy);
        return stranger.open(QIODevice::ReadOnly) ? stranger.readAll() : QByteArray("(gone)");
    };
    EXPECT_EQ(strangersBytes(), "9 bytes!!");

    // The next start's recovery leaves the other program's file too, and finishes the take
    // beside it under another hidden name.
    EXPECT_EQ(FragmentedM4a::recoverIn(dir.path()), QStringList { take });
    EXPECT_EQ(strangersBytes(), "9 bytes!!");
    EXPECT_FALSE(FragmentedM4a::isFragmented(take));
    EXPECT_TRUE(AudioFileProbe::read(take).readable);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList({ ".Session.m4a.finishing", "Session.m4a" }));
}

QTemporaryDir& fragmentedSource()
{
    static QTemporaryDir made;
    static const bool ok = makeWithFfmpeg("sine=frequency=440:duration=1",
        { "-c:a", "aac", "-ac", "1", "-movflags", "frag_keyframe+empty_moov", "-frag_duration", "500000" },
        made.filePath("fragmented.m4a"));
    EXPECT_TRUE(ok);
    return made;
}

// A take in a folder of its own, fragmented, open as its writer holds it.
struct OpenTake {
    QTemporaryDir dir;
    QString path = dir.filePath("Session.m4a");
    QString hidden = dir.filePath(".Session.m4a.finishing");
    FileDescriptor file;
    bool make()
    {
        return QFile::copy(fragmentedSource().filePath("fragmented.m4a"), path)
            && (file.reset(::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC)), file.isOpen());
    }
    QStringList names() const
    {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
};

// Another program renames a file of its own onto the hidden name a moment after the
// finished copy and the take exchanged names. The take is in place by then: it is saved
// finished, and the other file stays at the hidden name with its own bytes.
TEST(FragmentedM4a, AFileRenamedOntoTheHiddenNameJustAfterTheExchangeLeavesTheTakeFinished)
{
    OpenTake take;
    ASSERT_TRUE(take.make());
    const QString strangers = take.dir.filePath("stranger.tmp");
    {
        QFile stranger(strangers);
        ASSERT_TRUE(stranger.open(QIODevice::WriteOnly) && stranger.write("9 bytes!!") == 9);
    }
    FragmentedM4a::setAfterExchangeForTesting([&] {
        ASSERT_EQ(::rename(QFile::encodeName(strangers).constData(), QFile::encodeName(take.hidden).constData()), 0);
    });
    const auto unhook = qScopeGuard([] { FragmentedM4a::setAfterExchangeForTesting({}); });
    QString error;
    qint64 packets = 0;
    EXPECT_TRUE(FragmentedM4a::finish(take.file.get(), take.path, &error, &packets)) << error.toStdString();
    FragmentedM4a::setAfterExchangeForTesting({});

    EXPECT_GT(packets, 0);
    EXPECT_FALSE(FragmentedM4a::isFragmented(take.path));
    const AudioFileProbe probe = AudioFileProbe::read(take.path);
    ASSERT_TRUE(probe.readable) << probe.error;
    EXPECT_NEAR(probe.durationSeconds, 1.0, 0.05);
    QFile stranger(take.hidden);
    ASSERT_TRUE(stranger.open(QIODevice::ReadOnly));
    EXPECT_EQ(stranger.readAll(), "9 bytes!!");
    EXPECT_EQ(take.names(), QStringList({ ".Session.m4a.finishing", "Session.m4a" }));
}

struct PlantedCase {
    const char* name;
    std::function<bool(const QString& path)> plant;
    const char* kind; // as the log names it
};

// What another program may leave at a take's hidden names: each is left as it is (a file
// of the musician's most of all), and the take is finished beside it under another.
const PlantedCase plantedCases[] = {
    { "a named pipe", [](const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; },
        "a named pipe" },
    { "a folder", [](const QString& path) { return QDir().mkpath(path + "/inside"); }, "a folder" },
    { "a text file",
        [](const QString& path) {
            QFile file(path);
            return file.open(QIODevice::WriteOnly) && file.write("notes") == 5;
        },
        "a file" },
    { "an MPEG-4 file of the musician's",
        [](const QString& path) {
            return makeWithFfmpeg("sine=frequency=220:duration=1", { "-c:a", "aac", "-f", "mp4" }, path);
        },
        "a file" },
    { "a link to a file elsewhere",
        [](const QString& path) { return QFile::link(fragmentedSource().filePath("fragmented.m4a"), path); },
        "a symbolic link" },
};

// What is at a path, to compare before and after.
QByteArray stateOf(const QString& path)
{
    struct stat status { };
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return "nothing";
    if (S_ISLNK(status.st_mode))
        return "link to " + QFile::encodeName(QFile::symLinkTarget(path));
    if (S_ISDIR(status.st_mode))
        return "folder of " + QDir(path).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).join(',').toUtf8();
    if (!S_ISREG(status.st_mode))
        return "mode " + QByteArray::number(status.st_mode & S_IFMT);
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? "file of " + file.readAll() : "unreadable";
}

TEST(FragmentedM4a, WhatLiesAtTheHiddenNamesIsLeftAloneAndTheTakeIsFinishedBesideIt)
{
    for (const PlantedCase& c : plantedCases) {
        SCOPED_TRACE(c.name);
        OpenTake take;
        ASSERT_TRUE(take.make());
        const QString second = take.dir.filePath(".Session.m4a.finishing-2");
        ASSERT_TRUE(c.plant(take.hidden));
        ASSERT_TRUE(c.plant(second)) << "the next hidden name taken too";
        const QByteArray before = stateOf(take.hidden);
        const QByteArray secondBefore = stateOf(second);
        LogCapture log;
        QString error;
        EXPECT_TRUE(FragmentedM4a::finish(take.file.get(), take.path, &error)) << error.toStdString();

        EXPECT_FALSE(FragmentedM4a::isFragmented(take.path));
        EXPECT_NEAR(AudioFileProbe::read(take.path).durationSeconds, 1.0, 0.05);
        EXPECT_EQ(stateOf(take.hidden), before);
        EXPECT_EQ(stateOf(second), secondBefore);
        EXPECT_EQ(take.names(), QStringList({ ".Session.m4a.finishing", ".Session.m4a.finishing-2", "Session.m4a" }))
            << "nothing of the finishing is left";
        const QString told = "“" + take.hidden + "” holds " + c.kind + " that nothing shows Veltoro made; it is left "
            + "as it is, and “" + take.path + "” is finished beside it";
        EXPECT_EQ(log.count("recorder: " + told), 1) << log.lines().join('\n').toStdString();
    }
}

// The input rate changes twice during a recording, away and back: every second of
// it lasts a second in the file, at the rate the recording started with, and a
// 440 Hz tone stays 440 Hz in each part.
TEST(AudioRecorderRateChange, WhatArrivesAtAnotherRateIsConvertedToTheFileRate)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Session.m4a");
    AudioRecorder recorder(44100);
    ASSERT_TRUE(recorder.beginRecording(path));
    const double rates[] = { 44100, 48000, 44100 };
    double seconds = 0;
    std::thread render([&] {
        std::vector<float> block(256);
        for (const double rate : rates) {
            for (long long fed = 0; fed < static_cast<long long>(rate); fed += 256) {
                for (size_t i = 0; i < block.size(); ++i)
                    block[i] = sine(440, rate)(fed + static_cast<long long>(i));
                recorder.receiveInput(block.data(), 256, 1, rate);
                seconds += 256 / rate;
            }
        }
    });
    render.join();
    ASSERT_TRUE(recorder.finishRecording()) << recorder.error().toStdString();

    const auto decoded = MonoAudioFileDecoder::decode(path, 10 * 44100);
    ASSERT_TRUE(decoded.ok) << decoded.error.toStdString();
    EXPECT_EQ(decoded.sampleRate, 44100);
    EXPECT_NEAR(decoded.samples.size() / 44100.0, seconds, 0.05) << "seconds";
    for (int part = 0; part < 3; ++part) {
        // Half a second from the middle of each part: 220 rising zero crossings.
        const size_t start = static_cast<size_t>((part + 0.25) * 44100);
        int crossings = 0;
        for (size_t i = start + 1; i < start + 22050; ++i)
            crossings += decoded.samples[i - 1] < 0 && decoded.samples[i] >= 0;
        EXPECT_NEAR(crossings, 220, 2) << "part " << part;
    }
}

} // namespace
