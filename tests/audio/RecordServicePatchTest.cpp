// A recording scored from what the application's own patch heard: known tones go
// into resources/MAIN_TUNER.pd, its readings reach RecordService through the
// dispatcher, and the stored session's statistics must describe those tones.

#include "audio/MainTunerPatchFixture.h"
#include "audio/RecordService.h"
#include "audio/RecordServiceEnvironment.h"
#include "audio/pd/TestSignals.h"

#include <QTest>
#include <cmath>

namespace {

class RecordServicePatchTest : public MainTunerPatchFixture {
protected:
    void SetUp() override
    {
        MainTunerPatchFixture::SetUp();
        environment = std::make_unique<RecordServiceEnvironment>();
    }
    void TearDown() override
    {
        environment.reset();
        MainTunerPatchFixture::TearDown();
    }

    static std::vector<float> tone(double frequency, double seconds)
    {
        return TestSignals::sine(frequency, 0.5, static_cast<int>(seconds * sampleRate), sampleRate);
    }

    std::unique_ptr<RecordServiceEnvironment> environment;
};

TEST_F(RecordServicePatchTest, ScoresTheTonesThePatchHeard)
{
    RecordService service;
    // The patch runs faster than real time here: date the readings by the input's own clock.
    const QDateTime origin = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    service.setClock([&] { return origin.addMSecs(std::llround(secondsFed() * 1000)); });
    ASSERT_TRUE(service.toggleRecording());
    QTest::qWait(RecordService::listeningDelayMs + 60);
    // A loaded machine may run the delayed start late.
    (void)QTest::qWaitFor([&] { return service.currentSessionHistory().has_value(); }, 60000);
    ASSERT_TRUE(service.currentSessionHistory().has_value());
    ASSERT_NE(service.inputTapForTesting(), nullptr);

    // The take hears what the patch hears: a session stands only for sound that was kept.
    auto play = [&](const std::vector<float>& sound) {
        service.inputTapForTesting()->audioInput(sound.data(), int(sound.size()), 1, sampleRate, 0);
        feed(sound);
    };
    play(tone(440.0, 1.0)); // A4, in tune
    play(std::vector<float>(size_t(0.5 * sampleRate), 0.0f));
    play(tone(493.883 * std::pow(2.0, 30.0 / 1200), 1.0)); // B4, 30 cents sharp
    play(std::vector<float>(size_t(0.3 * sampleRate), 0.0f));
    ASSERT_TRUE(stopTake(service));

    const auto stored = environment->storedRecordings();
    ASSERT_EQ(stored.size(), 1u);
    ASSERT_TRUE(stored[0].data.has_value());
    const SessionData& data = *stored[0].data;
    ASSERT_EQ(data.noteHistory.size(), 2u);
    for (const NoteHistory& note : data.noteHistory) {
        SCOPED_TRACE(note.note);
        EXPECT_EQ(note.playCount, 1);
        if (note.note == 69) {
            EXPECT_GT(note.percentInTune, 90);
            EXPECT_NEAR(note.averageDeviation, 0, 1);
            EXPECT_GE(note.averageTimeUntilInTune, 0);
            EXPECT_LT(note.averageTimeUntilInTune, 0.2);
        } else {
            EXPECT_EQ(note.note, 71);
            EXPECT_LT(note.percentInTune, 10);
            EXPECT_NEAR(note.averageDeviation, 30, 3);
            EXPECT_NEAR(note.averageSustainDeviation, 30, 1);
        }
    }
    // About half of all readings were in tune: those of the A.
    EXPECT_GT(data.percentInTune, 35);
    EXPECT_LT(data.percentInTune, 65);
}

} // namespace
