// The file player of resources/MAIN_TUNER.pd (fileplayer.pd), rendered offline through libpd.

#include "audio/MainPatchRender.h"
#include "audio/PatchMessages.h"
#include "audio/PdBase.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace RenderedAudio;

namespace {

std::vector<float> sineFile(double frequency, long long frames, int rate)
{
    std::vector<float> samples(static_cast<size_t>(frames));
    for (long long i = 0; i < frames; ++i)
        samples[size_t(i)] = float(0.5 * std::sin(2 * std::numbers::pi * frequency * double(i) / rate));
    return samples;
}

class FilePlayerPatchTest : public MainPatchRender {
protected:
    void SetUp() override
    {
        MainPatchRender::SetUp();
        watch(patch::filePlayer::playbackPercent);
    }

    void TearDown() override
    {
        sendBang(patch::filePlayer::stop);
        send(patch::filePlayer::throughTuner, 0);
        MainPatchRender::TearDown();
    }

    // Hands a file to the patch the way the audio service does.
    void load(const std::vector<float>& samples, int rate)
    {
        send(patch::playbackArray::size, float(samples.size()));
        for (size_t at = 0; at < samples.size(); at += 16384) {
            const int count = int(std::min<size_t>(16384, samples.size() - at));
            ASSERT_TRUE(PdBase::shared().copyArray(samples.data() + at, count, patch::playbackArray::array, int(at)));
        }
        send(patch::filePlayer::sampleRate, float(rate));
    }

    std::vector<Event> percents() const
    {
        const auto found = events.find(patch::filePlayer::playbackPercent);
        return found == events.end() ? std::vector<Event> {} : found->second;
    }

    static double secondsSince(const Event& event, long long frame) { return double(event.frame - frame) / sampleRate; }

    // Seconds after `start` at which 100 was reported (negative when it was not).
    double secondsToEnd(long long start) const
    {
        for (const Event& event : percents())
            if (event.value >= 100.0f)
                return double(event.frame - start) / sampleRate;
        return -1;
    }
};

} // namespace

TEST_F(FilePlayerPatchTest, PercentRisesToOneHundredInTheTimeTheSpeedGives)
{
    load(sineFile(500, 2 * 48000, 48000), 48000); // two seconds
    struct Case {
        float speed;
        double seconds;
        double frequency;
    };
    for (const Case& c : { Case { 100, 2.0, 500 }, Case { 50, 4.0, 250 }, Case { 200, 1.0, 1000 } }) {
        SCOPED_TRACE(c.speed);
        events.clear();
        send(patch::filePlayer::speed, c.speed);
        const long long start = framesRendered();
        sendBang(patch::filePlayer::play);
        const std::vector<float> out = render(c.seconds + 0.5);

        EXPECT_NEAR(secondsToEnd(start), c.seconds, 64.0 / sampleRate + 1e-9);
        const std::vector<Event> reported = percents();
        ASSERT_GT(reported.size(), size_t(c.seconds * 15));
        for (size_t i = 1; i < reported.size(); ++i)
            EXPECT_GE(reported[i].value, reported[i - 1].value);
        EXPECT_EQ(reported.back().value, 100.0f) << "reports went on after the end";
        // Halfway through time, halfway through the file.
        for (const Event& event : reported) {
            const double elapsed = double(event.frame - start) / sampleRate;
            EXPECT_NEAR(event.value, std::min(100.0, 100 * elapsed / c.seconds), 100 * 0.002 / c.seconds + 0.2);
        }
        const std::vector<float> middle(out.begin() + 4800, out.begin() + 4800 + 24000);
        EXPECT_NEAR(fundamentalFrequency(middle, sampleRate), c.frequency, 0.05);
        EXPECT_LT(rms(out, size_t(c.seconds * sampleRate) + 960), 1e-6) << "sound after the end";
    }
}

TEST_F(FilePlayerPatchTest, PauseHoldsThePositionAndUnpauseGoesOnFromIt)
{
    load(sineFile(500, 2 * 48000, 48000), 48000);
    send(patch::filePlayer::speed, 100);
    const long long start = framesRendered();
    sendBang(patch::filePlayer::play);
    render(0.5);
    sendBang(patch::filePlayer::pause);
    events.clear();
    const std::vector<float> paused = render(1.0);
    EXPECT_TRUE(percents().empty()) << "reports while paused";
    EXPECT_LT(rms(paused, 480), 1e-6) << "sound while paused";

    const long long resumed = framesRendered();
    sendBang(patch::filePlayer::unpause);
    render(0.1);
    ASSERT_FALSE(percents().empty());
    // The pause lets the sound fade for 5 ms (0.25 % of this file) before the position stops.
    EXPECT_NEAR(percents().front().value, 25.0 + 100 * secondsSince(percents().front(), resumed) / 2, 0.3);
    render(1.6);
    EXPECT_NEAR(secondsToEnd(start), 2.0 + 1.0, 0.01) << "two seconds of playing and one of pause";

    // Unpausing what is not paused does nothing.
    events.clear();
    sendBang(patch::filePlayer::unpause);
    render(0.3);
    EXPECT_TRUE(percents().empty());
}

TEST_F(FilePlayerPatchTest, PlayheadSeeksAndStopSilences)
{
    load(sineFile(500, 4 * 48000, 48000), 48000); // four seconds
    send(patch::filePlayer::speed, 100);
    sendBang(patch::filePlayer::play);
    render(0.5);
    send(patch::filePlayer::playhead, 75);
    events.clear();
    const long long seek = framesRendered();
    render(0.2);
    ASSERT_FALSE(percents().empty());
    EXPECT_NEAR(percents().front().value, 75.0 + 100 * secondsSince(percents().front(), seek) / 4, 0.1);
    render(1.0);
    EXPECT_NEAR(secondsToEnd(seek), 1.0, 0.01);

    // Stop: no sound, no reports, and a new play starts from the beginning.
    sendBang(patch::filePlayer::play);
    render(0.5);
    sendBang(patch::filePlayer::stop);
    send(patch::filePlayer::playhead, 0);
    events.clear();
    EXPECT_LT(rms(render(1.0), 480), 1e-6);
    EXPECT_TRUE(percents().empty());
    sendBang(patch::filePlayer::play);
    render(0.1);
    ASSERT_FALSE(percents().empty());
    EXPECT_LT(percents().front().value, 2.5);

    // A paused player seeks too, and resumes from there.
    sendBang(patch::filePlayer::pause);
    send(patch::filePlayer::playhead, 50);
    sendBang(patch::filePlayer::unpause);
    events.clear();
    const long long resumed = framesRendered();
    render(0.1);
    ASSERT_FALSE(percents().empty());
    EXPECT_NEAR(percents().front().value, 50.0 + 100 * secondsSince(percents().front(), resumed) / 4, 0.1);
}

TEST_F(FilePlayerPatchTest, SpeedZeroHoldsAndFileRateIsHonoured)
{
    // A 24 kHz file of 440 Hz plays at 440 Hz on a 48 kHz engine.
    load(sineFile(440, 2 * 24000, 24000), 24000);
    send(patch::filePlayer::speed, 100);
    const long long start = framesRendered();
    sendBang(patch::filePlayer::play);
    const std::vector<float> out = render(0.5);
    EXPECT_NEAR(fundamentalFrequency({ out.begin() + 2400, out.end() }, sampleRate), 440.0, 0.05);

    send(patch::filePlayer::speed, 0);
    events.clear();
    render(1.0);
    ASSERT_FALSE(percents().empty());
    EXPECT_NEAR(percents().front().value, percents().back().value, 0.01) << "the position moved at speed 0";
    send(patch::filePlayer::speed, 100);
    render(2.0);
    EXPECT_NEAR(secondsToEnd(start), 3.0, 0.02);
}

// Past 2^24 samples a single float cannot count every sample; the player's position must.
TEST_F(FilePlayerPatchTest, LongFilesPlayAsCleanlyAtTheirEnd)
{
    const long long frames = (1LL << 24) + (1LL << 21); // about 6.5 minutes at 48 kHz
    const double frequency = 441.3;
    load(sineFile(frequency, frames, 48000), 48000);
    send(patch::filePlayer::speed, 100);
    sendBang(patch::filePlayer::play);
    send(patch::filePlayer::playhead, 99.0f);
    render(0.05);
    const std::vector<float> out = render(0.2);
    // The played samples are consecutive samples of the sine: the second difference of a sine
    // is -w^2 times the signal, and any skipped or repeated sample breaks that.
    const double w = 2 * std::numbers::pi * frequency / sampleRate;
    double worst = 0;
    for (size_t i = 1; i + 1 < out.size(); ++i)
        worst = std::max(worst, std::abs(double(out[i + 1]) - 2 * out[i] + out[i - 1] + w * w * out[i]));
    EXPECT_LT(worst, 1e-4);
    EXPECT_GT(rms(out), 0.3);
}

TEST_F(FilePlayerPatchTest, ThroughTheTunerTheFileIsAnalysed)
{
    watch(patch::tuner::tuningData);
    load(sineFile(440, 3 * 48000, 48000), 48000);
    send(patch::filePlayer::speed, 100);
    send(patch::filePlayer::throughTuner, 1);
    sendBang(patch::filePlayer::play);
    int readings = 0;
    PdFunctionListener tuning;
    std::vector<float> notes;
    tuning.onList = [&](const std::vector<float>& values, const std::string&) {
        ++readings;
        if (values.size() == 5)
            notes.push_back(values[3]);
    };
    PdDispatcher::shared().addListener(&tuning, patch::tuner::tuningData);
    render(1.0);
    PdDispatcher::shared().removeAllListeners(&tuning);
    ASSERT_GT(readings, 3);
    EXPECT_EQ(notes.back(), 69.0f);
}
