// playAudioFile: a decoded file reaches the patch's "array99" as one channel, decoded and
// handed over on a worker, with the file player's other messages kept behind it.
#include "audio/PatchMessages.h"
#include "audio/PdBase.h"
#include "platform/AlertPresenter.h"
#include "support/AudioServiceFixture.h"
#include "support/RecordingAlertPresenter.h"
#include "support/RecordingPdSender.h"
#include "support/SettledAudio.h"

#include <QCoreApplication>
#include <QMutex>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Writes a 16-bit PCM WAV file; `frames` holds one vector of samples per channel.
void writeWav(const std::string& path, int rate, const std::vector<std::vector<int16_t>>& channels)
{
    const auto put32 = [](std::ofstream& out, uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    const auto put16 = [](std::ofstream& out, uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const uint16_t count = static_cast<uint16_t>(channels.size());
    const uint32_t frames = static_cast<uint32_t>(channels[0].size());
    const uint32_t dataBytes = frames * count * 2;
    std::ofstream out(path, std::ios::binary);
    out.write("RIFF", 4);
    put32(out, 36 + dataBytes);
    out.write("WAVEfmt ", 8);
    put32(out, 16);
    put16(out, 1);
    put16(out, count);
    put32(out, static_cast<uint32_t>(rate));
    put32(out, static_cast<uint32_t>(rate) * count * 2);
    put16(out, static_cast<uint16_t>(count * 2));
    put16(out, 16);
    out.write("data", 4);
    put32(out, dataBytes);
    for (uint32_t i = 0; i < frames; ++i)
        for (const auto& channel : channels)
            put16(out, static_cast<uint16_t>(channel[i]));
}

std::vector<int16_t> pattern(int frames, int step, int offset)
{
    std::vector<int16_t> values(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        values[static_cast<size_t>(i)] = static_cast<int16_t>(((i * step + offset) % 60000) - 30000);
    return values;
}

class AudioServicePlayback : public AudioServiceFixture {
protected:
    void TearDown() override
    {
        service.filePlayer().setDecoder({});
        waitForTheFilePlayer();
        AudioServiceFixture::TearDown();
    }

    QTemporaryDir dir;
    std::string path(const char* name) const { return dir.filePath(name).toStdString(); }

    // The file decodes and goes to the patch on a worker; this waits until it has (a long
    // file takes over 20 s in the sanitizer build on a loaded machine).
    void waitForTheFilePlayer()
    {
        ASSERT_TRUE(QTest::qWaitFor([this] { return !service.filePlayer().isBusy(); }, 120000));
    }
    void playAndWait(const std::string& file)
    {
        service.playAudioFile(QString::fromStdString(file));
        waitForTheFilePlayer();
    }
};

TEST_F(AudioServicePlayback, StereoFileReachesTheArrayAsTheMeanOfItsChannels)
{
    const int frames = 40000;
    const auto left = pattern(frames, 7, 0), right = pattern(frames, 13, 1234);
    writeWav(path("stereo.wav"), 44100, { left, right });

    playAndWait(path("stereo.wav"));

    PdBase& pd = PdBase::shared();
    ASSERT_EQ(pd.arraySize(patch::playbackArray::array), frames)
        << "the patch sized the array from the size sent first";
    std::vector<float> stored(frames);
    ASSERT_TRUE(pd.readArray(stored.data(), frames, patch::playbackArray::array, 0));
    for (int i = 0; i < frames; ++i) {
        const float mean = (left[static_cast<size_t>(i)] / 32768.0f + right[static_cast<size_t>(i)] / 32768.0f) / 2;
        ASSERT_NEAR(stored[static_cast<size_t>(i)], mean, 1e-6) << "frame " << i;
    }
}

TEST_F(AudioServicePlayback, MessagesGoOutInOrderWithTheArrayInChunks)
{
    const int frames = 40000;
    const auto mono = pattern(frames, 3, 99);
    writeWav(path("mono.wav"), 44100, { mono });
    RecordingPdSender sender;
    sender.install();

    playAndWait(path("mono.wav"));

    ASSERT_GE(sender.messages.size(), 4u);
    EXPECT_EQ(sender.messages.front().receiver, patch::playbackArray::size);
    EXPECT_EQ(sender.messages.front().values, std::vector<float> { frames });
    std::vector<float> written;
    std::size_t i = 1;
    for (; i < sender.messages.size() && sender.messages[i].receiver == patch::playbackArray::array; ++i) {
        EXPECT_EQ(sender.messages[i].offset, static_cast<int>(written.size())) << "chunks follow each other";
        EXPECT_LE(sender.messages[i].values.size(), static_cast<size_t>(AudioService::playbackChunkFrames));
        written.insert(written.end(), sender.messages[i].values.begin(), sender.messages[i].values.end());
    }
    EXPECT_GT(i, 2u) << "more than one chunk";
    ASSERT_EQ(written.size(), static_cast<size_t>(frames));
    for (int f = 0; f < frames; ++f)
        ASSERT_EQ(written[static_cast<size_t>(f)], mono[static_cast<size_t>(f)] / 32768.0f)
            << "a mono file is passed as it is";
    ASSERT_EQ(sender.messages.size(), i + 2);
    EXPECT_EQ(sender.messages[i].receiver, patch::filePlayer::sampleRate);
    EXPECT_EQ(sender.messages[i].values, std::vector<float> { 44100 }) << "the engine's rate";
    EXPECT_EQ(sender.messages[i + 1].receiver, patch::filePlayer::play);
    EXPECT_EQ(sender.messages[i + 1].kind, RecordingPdSender::Kind::Bang);
}

TEST_F(AudioServicePlayback, ALongFileKeepsItsLastChunkWhenItsLengthIsNoFloat)
{
    // 2^24 + 16381 frames: as a float the count rounds down by one, which once cost
    // the whole last chunk (16381 frames).
    const int frames = 16777216 + 16381;
    const auto mono = pattern(frames, 3, 7);
    writeWav(path("long.wav"), 44100, { mono });

    playAndWait(path("long.wav"));

    PdBase& pd = PdBase::shared();
    const int size = pd.arraySize(patch::playbackArray::array);
    EXPECT_GE(size, frames - 8) << "at most the few frames no float size can hold are left out";
    const int tail = 16384;
    std::vector<float> stored(static_cast<size_t>(tail));
    ASSERT_TRUE(pd.readArray(stored.data(), tail, patch::playbackArray::array, size - tail));
    for (int i = 0; i < tail; ++i) {
        const size_t frame = static_cast<size_t>(size - tail + i);
        ASSERT_EQ(stored[static_cast<size_t>(i)], mono[frame] / 32768.0f) << "frame " << frame;
    }
}

// Growing the array clears it under the engine's lock: a long file grows it a step at a
// time, each size ahead of the samples that need it, the file's own size last.
TEST_F(AudioServicePlayback, ALongFileGrowsTheArrayAStepAtATimeAheadOfItsSamples)
{
    const int step = FilePlayer::arrayGrowthFrames;
    const int frames = 2 * step + 5000;
    writeWav(path("long.wav"), 44100, { pattern(frames, 3, 7) });
    RecordingPdSender sender;
    sender.install();
    playAndWait(path("long.wav"));

    std::vector<float> sizes;
    float announced = 0;
    int written = 0;
    for (const RecordingPdSender::Message& message : sender.messages) {
        if (message.receiver == patch::playbackArray::size) {
            sizes.push_back(message.values.front());
            announced = message.values.front();
        } else if (message.receiver == patch::playbackArray::array) {
            written = message.offset + int(message.values.size());
            ASSERT_LE(written, announced) << "samples beyond the size sent";
        }
    }
    EXPECT_EQ(sizes, std::vector<float>({ float(step), float(2 * step), float(frames) }));
    EXPECT_EQ(written, frames);
}

// A WAV header for `frames` frames of 16-bit mono silence, the data left as a hole in
// a sparse file: long files without the disk space or the time to write them.
void writeSilentWav(const std::string& path, int rate, int64_t frames)
{
    writeWav(path, rate, { std::vector<int16_t>(1, 0) });
    const uint32_t dataBytes = static_cast<uint32_t>(frames * 2);
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    const uint32_t riff = 36 + dataBytes;
    out.seekp(4);
    out.write(reinterpret_cast<const char*>(&riff), 4);
    out.seekp(40);
    out.write(reinterpret_cast<const char*>(&dataBytes), 4);
    out.close();
    std::filesystem::resize_file(path, 44 + static_cast<std::uintmax_t>(dataBytes));
}

TEST_F(AudioServicePlayback, AFileAtAnotherRateReachesThePatchAtTheEngineRateWithItsPitch)
{
    // One second of 441 Hz at 22050 Hz: 44100 frames at the engine's rate, and still
    // 441 rising zero crossings in them.
    const int rate = 22050;
    std::vector<int16_t> tone(static_cast<size_t>(rate));
    for (int i = 0; i < rate; ++i)
        tone[static_cast<size_t>(i)] = static_cast<int16_t>(16000 * std::sin(2 * M_PI * 441 * i / rate));
    writeWav(path("low.wav"), rate, { tone });
    RecordingPdSender sender;
    sender.install();

    playAndWait(path("low.wav"));

    ASSERT_GE(sender.messages.size(), 4u);
    const float size = sender.messages.front().values.at(0);
    EXPECT_NEAR(size, 44100, 64);
    std::vector<float> written;
    for (const auto& message : sender.messages)
        if (message.receiver == patch::playbackArray::array)
            written.insert(written.end(), message.values.begin(), message.values.end());
    EXPECT_EQ(written.size(), static_cast<size_t>(size));
    int crossings = 0;
    for (size_t i = 1; i < written.size(); ++i)
        crossings += written[i - 1] < 0 && written[i] >= 0;
    EXPECT_NEAR(crossings, 441, 1);
    EXPECT_EQ(sender.messages[sender.messages.size() - 2].values, std::vector<float> { 44100 });
}

struct LengthCase {
    const char* name;
    int seconds;
    bool cut;
};

void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.name; }

class AudioServicePlaybackLength : public AudioServicePlayback, public ::testing::WithParamInterface<LengthCase> { };

TEST_P(AudioServicePlaybackLength, DecodingStopsAtTheCapAndTheUserIsToldAfterTheStart)
{
    // A low engine rate keeps twenty minutes small; the file runs at twice that rate.
    const int engineRate = 8000;
    service.configureSampleRate(engineRate, 1, 1);
    settleAudio();
    writeSilentWav(path("take.wav"), 2 * engineRate, static_cast<int64_t>(GetParam().seconds) * 2 * engineRate);
    RecordingAlertPresenter alerts;
    struct Watch : AlertPresenter {
        RecordingAlertPresenter* inner;
        int sentBefore = -1;
        void present(const Alert& alert) override
        {
            sentBefore = PdBase::shared().arraySize(patch::playbackArray::array);
            inner->present(alert);
        }
    } watch;
    watch.inner = &alerts;
    AlertPresenter::setCurrent(&watch);

    playAndWait(path("take.wav"));
    AlertPresenter::setCurrent(&alerts);

    const int cap = AudioService::maximumPlaybackSeconds * engineRate;
    const int size = PdBase::shared().arraySize(patch::playbackArray::array);
    if (GetParam().cut) {
        EXPECT_EQ(size, cap);
        ASSERT_EQ(alerts.alerts.size(), 1u);
        EXPECT_TRUE(alerts.alerts[0].message.contains("20 minutes")) << alerts.alerts[0].message.toStdString();
        EXPECT_EQ(watch.sentBefore, cap) << "the alert comes after the file reached the patch";
    } else {
        EXPECT_NEAR(size, GetParam().seconds * engineRate, 64);
        EXPECT_TRUE(alerts.alerts.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AudioServicePlaybackLength,
    ::testing::Values(LengthCase { "UnderTheCap", 19 * 60 + 59, false }, LengthCase { "OverTheCap", 21 * 60, true }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AudioServicePlayback, UnreadableFilesSendNothing)
{
    std::ofstream(path("broken.wav"), std::ios::binary) << "RIFF\x10\0\0\0WAVEnot really audio";
    RecordingPdSender sender;
    sender.install();
    QSignalSpy failed(&service.filePlayer(), &FilePlayer::failed);
    for (const char* name : { "broken.wav", "missing.wav" })
        playAndWait(path(name));
    EXPECT_TRUE(sender.messages.empty());
    ASSERT_EQ(failed.size(), 2);
    EXPECT_FALSE(failed[0][1].toString().isEmpty()) << "with the reason";
}

// The patch's array refuses the second chunk (it could not grow): the file does not
// start, nothing more of it is written, and the reason says how far it got.
TEST_F(AudioServicePlayback, AFileThePatchDidNotTakeWholeDoesNotStartAndSaysWhy)
{
    const int frames = 3 * AudioService::playbackChunkFrames;
    writeWav(path("mono.wav"), 44100, { pattern(frames, 3, 99) });
    RecordingPdSender sender;
    sender.arrayWritesTaken = 1;
    sender.install();
    QSignalSpy failed(&service.filePlayer(), &FilePlayer::failed);
    QSignalSpy handedOver(&service.filePlayer(), &FilePlayer::handedOver);

    playAndWait(path("mono.wav"));

    EXPECT_EQ(sender.to(patch::playbackArray::array).size(), 1u) << "no write after the refused one";
    EXPECT_TRUE(sender.to(patch::filePlayer::play).empty());
    EXPECT_TRUE(sender.to(patch::filePlayer::sampleRate).empty());
    EXPECT_EQ(handedOver.size(), 0);
    ASSERT_EQ(failed.size(), 1);
    const QString reason = failed[0][1].toString();
    EXPECT_TRUE(reason.contains("could not be loaded into the player whole")) << reason.toStdString();
    EXPECT_TRUE(reason.contains(QString::number(AudioService::playbackChunkFrames / 44100.0, 'f', 1)))
        << reason.toStdString();
}

// A decoder held by the test: the file stays on its way until the test lets it go.
class HeldDecoder {
public:
    explicit HeldDecoder(FilePlayer& player)
    {
        player.setDecoder([this](const QString& path, int64_t maximum, int rate, const std::atomic<bool>& cancelled) {
            thread_ = std::this_thread::get_id();
            // Held for a minute at most: a decoder wrongly run on the main thread fails the
            // test instead of hanging it, and a busy machine never outlasts the hold.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!released_ && !cancelled && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return MonoAudioFileDecoder::decode(path, maximum, rate, &cancelled);
        });
    }
    void release() { released_ = true; }
    std::thread::id thread() const { return thread_; }

private:
    std::atomic<bool> released_ { false };
    std::atomic<std::thread::id> thread_;
};

// A take whose decoding the test holds, messages recorded.
class AudioServicePlaybackHeld : public AudioServicePlayback {
protected:
    void SetUp() override
    {
        AudioServicePlayback::SetUp();
        writeWav(path("take.wav"), 44100, { pattern(20000, 3, 5) });
        sender.install();
    }
    void TearDown() override
    {
        decoder.release();
        AudioServicePlayback::TearDown();
    }
    uint64_t playTake() { return service.playAudioFile(QString::fromStdString(path("take.wav"))); }

    RecordingPdSender sender;
    FilePlayer& player = service.filePlayer();
    HeldDecoder decoder { player };
    QSignalSpy handedOver { &player, &FilePlayer::handedOver };
    QSignalSpy failed { &player, &FilePlayer::failed };
};

// The main thread does not wait for a file: what it sends meanwhile keeps its order behind it.
TEST_F(AudioServicePlaybackHeld, AFileDecodesOffTheMainThreadAndWhatIsSentMeanwhileFollowsIt)
{
    const uint64_t file = playTake();
    EXPECT_TRUE(player.isBusy()) << "play returned while the file is still decoding";
    player.sendFloat(50, patch::filePlayer::speed);
    player.sendBang(patch::filePlayer::pause);
    player.sendFloat(30, patch::filePlayer::playhead);
    player.sendFloat(1, patch::filePlayer::throughTuner);
    QCoreApplication::processEvents();
    EXPECT_TRUE(sender.messages.empty()) << "nothing overtakes the file";
    EXPECT_NE(decoder.thread(), std::this_thread::get_id());

    decoder.release();
    waitForTheFilePlayer();
    ASSERT_EQ(handedOver.size(), 1);
    EXPECT_EQ(handedOver[0][0].value<uint64_t>(), file);
    std::vector<std::string> receivers = sender.receivers();
    receivers.erase(std::unique(receivers.begin(), receivers.end()), receivers.end()); // one per chunk
    EXPECT_EQ(receivers,
        std::vector<std::string>({ patch::playbackArray::size, patch::playbackArray::array,
            patch::filePlayer::sampleRate, patch::filePlayer::play, patch::filePlayer::speed, patch::filePlayer::pause,
            patch::filePlayer::playhead, patch::filePlayer::throughTuner }));
}

// A stop while the file is on its way: the file never starts, and what waited still goes out.
TEST_F(AudioServicePlaybackHeld, AStopWhileTheFileDecodesDropsIt)
{
    playTake();
    player.sendFloat(50, patch::filePlayer::speed);
    player.sendBang(patch::filePlayer::stop);
    player.sendFloat(0, patch::filePlayer::playhead);
    waitForTheFilePlayer();
    EXPECT_EQ(sender.receivers(),
        std::vector<std::string>({ patch::filePlayer::speed, patch::filePlayer::stop, patch::filePlayer::playhead }));
    EXPECT_TRUE(handedOver.isEmpty());
    EXPECT_TRUE(failed.isEmpty()) << "a stopped file is no failure";

    // The next file goes over as usual.
    sender.clear();
    decoder.release();
    playTake();
    waitForTheFilePlayer();
    ASSERT_EQ(handedOver.size(), 1);
    EXPECT_EQ(sender.receivers().back(), patch::filePlayer::play);
}

QMutex analysisLogMutex;
QStringList analysisLog;
void captureAnalysisLog(QtMsgType, const QMessageLogContext&, const QString& text)
{
    QMutexLocker lock(&analysisLogMutex);
    analysisLog << text;
}

TEST_F(AudioServicePlayback, AnalysisStopsTheControllerAndRunsTheFileOffTheMainThread)
{
    writeWav(path("take.wav"), 44100, { pattern(44100, 5, 0) });
    const QtMessageHandler previous = qInstallMessageHandler(captureAnalysisLog);
    service.analyzeAudioFile(QString::fromStdString(path("take.wav")));
    ASSERT_NO_FATAL_FAILURE(settleAudio());
    EXPECT_FALSE(device->isRunning());
    const bool finished = QTest::qWaitFor(
        [] {
            QMutexLocker lock(&analysisLogMutex);
            return !analysisLog.filter("stop analyzing = ").isEmpty();
        },
        60000);
    qInstallMessageHandler(previous);
    EXPECT_TRUE(finished);
    QMutexLocker lock(&analysisLogMutex);
    EXPECT_TRUE(analysisLog.contains("start analyzing"));
}

} // namespace
