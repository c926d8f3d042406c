#include "platform/MonoAudioFileDecoder.h"

#include "support/AudioFileProbe.h"
#include "support/WavFixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

struct DecodeCase {
    const char* name;
    const char* file;
    int rate;
    int channels;
    double tolerance; // lossy formats come back close, not exact
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.file; }

class MonoAudioFileDecoderFormats : public ::testing::TestWithParam<DecodeCase> { };

// Left 0.5 and right -0.25: the mean is 0.125 throughout.
TEST_P(MonoAudioFileDecoderFormats, DecodesToTheMeanOfTheChannelsAtTheFileRate)
{
    const DecodeCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(c.file);
    const QString source = QStringLiteral("aevalsrc=0.5|-0.25:sample_rate=%1:duration=1").arg(c.rate);
    ASSERT_TRUE(makeWithFfmpeg(source, { "-ac", QString::number(c.channels) }, path));

    const auto decoded = MonoAudioFileDecoder::decode(path, 10 * c.rate);
    ASSERT_TRUE(decoded.ok) << decoded.error.toStdString();
    EXPECT_EQ(decoded.sampleRate, c.rate);
    EXPECT_EQ(decoded.channels, c.channels);
    EXPECT_FALSE(decoded.truncated);
    EXPECT_NEAR(static_cast<double>(decoded.samples.size()), c.rate, c.rate * 0.05);
    const float expected = 0.125f; // a mono file was mixed down by ffmpeg itself
    const size_t middle = decoded.samples.size() / 2;
    for (size_t i = middle - 100; i < middle + 100; ++i)
        ASSERT_NEAR(decoded.samples[i], expected, c.tolerance) << "sample " << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, MonoAudioFileDecoderFormats,
    ::testing::Values(DecodeCase { "StereoWav", "stereo.wav", 44100, 2, 1e-4 },
        DecodeCase { "MonoWav", "mono.wav", 22050, 1, 1e-4 },
        DecodeCase { "StereoAiff", "stereo.aiff", 48000, 2, 1e-4 },
        DecodeCase { "StereoM4a", "stereo.m4a", 44100, 2, 0.02 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MonoAudioFileDecoder, StopsAtTheFrameLimit)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("long.wav");
    ASSERT_TRUE(makeWithFfmpeg("sine=frequency=440:sample_rate=8000:duration=5", {}, path));
    const auto decoded = MonoAudioFileDecoder::decode(path, 12345);
    ASSERT_TRUE(decoded.ok);
    EXPECT_TRUE(decoded.truncated);
    EXPECT_EQ(decoded.samples.size(), 12345u);
}

struct ConvertCase {
    const char* name;
    int64_t limit;
};

void PrintTo(const ConvertCase& c, std::ostream* os) { *os << c.name; }

class MonoAudioFileDecoderConversion : public ::testing::TestWithParam<ConvertCase> { };

// Thirty seconds of 440 Hz at 44100 Hz, delivered at 8000 Hz: the pitch stays, and the
// samples are held in one buffer sized up front, never grown by doubling (which
// would briefly hold them twice, and keep up to twice their size).
TEST_P(MonoAudioFileDecoderConversion, ConvertsWhileDecodingIntoOneBufferSizedUpFront)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("tone.wav");
    ASSERT_TRUE(makeWithFfmpeg("sine=frequency=440:sample_rate=44100:duration=30", {}, path));

    const auto decoded = MonoAudioFileDecoder::decode(path, GetParam().limit, 8000);
    ASSERT_TRUE(decoded.ok) << decoded.error.toStdString();
    EXPECT_EQ(decoded.sampleRate, 8000);
    EXPECT_EQ(decoded.fileSampleRate, 44100);
    const int64_t whole = 30 * 8000;
    const auto expected = static_cast<size_t>(std::min(GetParam().limit, whole));
    EXPECT_NEAR(static_cast<double>(decoded.samples.size()), expected, 64);
    EXPECT_EQ(decoded.truncated, GetParam().limit < whole);
    // The file's length, a tenth of a second and one decoder buffer, or the limit.
    EXPECT_LE(decoded.samples.capacity(), static_cast<size_t>(std::min(GetParam().limit, whole + 800 + 8192)));
    int crossings = 0;
    for (size_t i = 8001; i < 16000; ++i)
        crossings += decoded.samples[i - 1] < 0 && decoded.samples[i] >= 0;
    EXPECT_NEAR(crossings, 440, 1) << "one second";
}

INSTANTIATE_TEST_SUITE_P(Cases, MonoAudioFileDecoderConversion,
    ::testing::Values(ConvertCase { "WholeFile", 1000000 }, ConvertCase { "StopsAtTheLimit", 20000 }),
    [](const auto& info) { return std::string(info.param.name); });

// The block form hands on the very samples decode() keeps, a frame at a time, and stops
// when its handler says so.
TEST(MonoAudioFileDecoder, BlocksCarryTheSameSamplesAndCanStopEarly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("tone.m4a");
    ASSERT_TRUE(makeWithFfmpeg("sine=frequency=440:sample_rate=48000:duration=2", { "-ac", "2" }, path));
    const auto whole = MonoAudioFileDecoder::decode(path, 1 << 20, 44100);
    ASSERT_TRUE(whole.ok);

    std::vector<float> joined;
    int blocks = 0;
    const auto streamed = MonoAudioFileDecoder::decodeBlocks(path, 1 << 20, 44100, [&](const float* samples, int n) {
        joined.insert(joined.end(), samples, samples + n);
        ++blocks;
        return true;
    });
    ASSERT_TRUE(streamed.ok);
    EXPECT_TRUE(streamed.samples.empty());
    EXPECT_EQ(streamed.frames, static_cast<int64_t>(joined.size()));
    EXPECT_GT(blocks, 10);
    EXPECT_EQ(joined, whole.samples);

    int64_t seen = 0;
    const auto stopped = MonoAudioFileDecoder::decodeBlocks(path, 1 << 20, 0, [&](const float*, int n) {
        seen += n;
        return seen < 10000;
    });
    EXPECT_TRUE(stopped.ok);
    EXPECT_LT(stopped.frames, 20000);
    EXPECT_EQ(stopped.frames, seen);
}

TEST(MonoAudioFileDecoder, FilesWithoutAudioAreErrors)
{
    QTemporaryDir dir;
    const QString text = dir.filePath("notes.txt");
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not audio at all");
    file.close();
    for (const QString& path : { text, dir.filePath("missing.wav") }) {
        const auto decoded = MonoAudioFileDecoder::decode(path, 1000);
        EXPECT_FALSE(decoded.ok) << path.toStdString();
        EXPECT_FALSE(decoded.error.isEmpty());
        EXPECT_TRUE(decoded.samples.empty());
    }
}

// What veltoro-analyze reads: a damaged channel is silenced on its own before the channels
// are mixed, and a file that is no regular file or lies about its rate is refused at once.
TEST(MonoAudioFileDecoder, ANaNInOneChannelOfEightSilencesOnlyThatChannel)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("eight.wav");
    QByteArray data;
    for (int frame = 0; frame < 8000; ++frame) {
        for (int channel = 0; channel < 8; ++channel) {
            const float value = channel == 3 ? std::nanf("") : 0.5f;
            data.append(reinterpret_cast<const char*>(&value), 4);
        }
    }
    ASSERT_TRUE(writeWav(path, 3, 8, 8000, 32, quint32(data.size()), data));
    const auto decoded = MonoAudioFileDecoder::decode(path, 100000);
    ASSERT_TRUE(decoded.ok) << decoded.error.toStdString();
    EXPECT_EQ(decoded.channels, 8);
    ASSERT_EQ(decoded.samples.size(), 8000u);
    // Seven channels at 0.5 and a silent one: the mean is 0.4375 everywhere.
    for (size_t i = 0; i < decoded.samples.size(); i += 500)
        ASSERT_NEAR(decoded.samples[i], 0.4375f, 1e-4) << "sample " << i;
}

TEST(MonoAudioFileDecoder, APipeOrALyingRateIsRefusedAtOnce)
{
    QTemporaryDir dir;
    const QString pipe = dir.filePath("fifo.wav");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString slow = dir.filePath("slow.wav");
    ASSERT_TRUE(writeWav(slow, 1, 1, 1, 16, 10000, QByteArray(10000, '\x10')));
    const QString fast = dir.filePath("fast.wav");
    ASSERT_TRUE(writeWav(fast, 1, 1, 1000000000, 16, 10000, QByteArray(10000, '\x10')));
    const struct {
        QString path;
        const char* says;
    } cases[] = {
        { pipe, "is not a regular file" },
        { slow, "claims a sample rate of 1 Hz" },
        { fast, "claims a sample rate of 1000000000 Hz" },
    };
    for (const auto& c : cases) {
        const auto decoded = MonoAudioFileDecoder::decode(c.path, 1 << 30);
        EXPECT_FALSE(decoded.ok) << c.path.toStdString();
        EXPECT_TRUE(decoded.error.contains(c.says)) << decoded.error.toStdString();
        EXPECT_TRUE(decoded.samples.empty());
    }
}

} // namespace
