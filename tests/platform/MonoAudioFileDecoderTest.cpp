#include "platform/MonoAudioFileDecoder.h"

#include "support/AudioFileProbe.h"

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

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

} // namespace
