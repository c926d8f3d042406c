// The recording settings: the reverb switch and its level, what reaches the recorder's
// reverb filter, and the practice-score switch, with their events.
#include "settings/SettingsSessionsViewController.h"

#include "SettingsSubFormFixture.h"
#include "audio/ReverbFilter.h"
#include "model/SettingsKey.h"
#include "platform/gui/SliderRow.h"
#include "platform/gui/SwitchRow.h"

namespace {

// The fixture points Settings' recorder reverb provider at a ReverbFilter it owns. It starts each
// test with reverb off, level 0.25 and the practice score on.
class SessionsSettingsTest : public SettingsSubFormTest {
protected:
    void SetUp() override
    {
        SettingsSubFormTest::SetUp();
        // The recorder's filter, as the recorder hands it to the settings store.
        Settings::setRecorderReverbProvider([this] { return &filter; });
        Settings& settings = Settings::shared();
        settings.bRecordWithReverb = false;
        settings.recordingReverb = 0.25f;
        settings.bCreatePracticeScore = true;
    }
    void TearDown() override
    {
        Settings::setRecorderReverbProvider({});
        SettingsSubFormTest::TearDown();
    }

    SwitchRow* reverb() const { return row<SwitchRow>("Add Reverb While Recording"); }
    SliderRow* level() const { return form().rowBy<SliderRow>("Reverb Level"); }

    ReverbFilter filter { 44100.0 };
};

// The level row exists only while reverb is on. Switching reverb off hides the row but keeps the
// stored 0.25, which shows again once reverb is back on.
TEST_F(SessionsSettingsTest, TheLevelRowShowsOnlyWhileReverbIsOnAndKeepsTheLevel)
{
    openScreen<SettingsSessionsViewController>();
    EXPECT_EQ(navigation->titleLabel()->text(), "Sessions & Recordings Settings");
    EXPECT_FALSE(isShown("Level"));

    reverb()->cell()->switchControl()->click();
    EXPECT_TRUE(Settings::shared().bRecordWithReverb.value());
    EXPECT_EQ(Settings::shared().defaults.value<bool>(SettingsKey::bRecordWithReverb), true);
    ASSERT_TRUE(isShown("Level"));
    EXPECT_DOUBLE_EQ(*level()->value(), 0.25);

    reverb()->cell()->switchControl()->click();
    EXPECT_FALSE(isShown("Level"));
    EXPECT_FLOAT_EQ(Settings::shared().recordingReverb.value(), 0.25f) << "switching off keeps the level";
    reverb()->cell()->switchControl()->click();
    EXPECT_DOUBLE_EQ(*level()->value(), 0.25);

    // With reverb stored on, the form opens with the row.
    openScreen<SettingsSessionsViewController>();
    EXPECT_TRUE(isShown("Level"));
}

// The slider moves in steps of 0.05, and step k logs 5k: step 7 gives 0.35 and logs 35. A value
// between steps, 0.33, is stored as 0.35.
TEST_F(SessionsSettingsTest, EverySliderStepLogsFiveTimesItsNumber)
{
    Settings::shared().bRecordWithReverb = true;
    openScreen<SettingsSessionsViewController>();
    // Each step from the left end to the right, then one between two steps.
    level()->setValue(0.0);
    analytics->clear();
    for (int step = 1; step <= 20; ++step) {
        SCOPED_TRACE(step);
        level()->setValue(step * 0.05);
        const auto logged = events("reverb_level_changed");
        ASSERT_EQ(logged.size(), std::size_t(step));
        EXPECT_EQ(logged.back().parameters.value("value").toInt(), 5 * step);
    }
    EXPECT_FLOAT_EQ(Settings::shared().recordingReverb.value(), 1.0f);
    EXPECT_FLOAT_EQ(*Settings::shared().defaults.value<float>(SettingsKey::recordingReverb), 1.0f);
    level()->setValue(0.33);
    EXPECT_FLOAT_EQ(Settings::shared().recordingReverb.value(), 0.35f) << "the slider stops only on its steps";
    EXPECT_EQ(events("reverb_level_changed").back().parameters.value("value").toInt(), 35);
}

// The filter's mix is level*80+20 and its decay is level*17+3. At 0.25 that gives 40 and 7.25; at
// 0.75 it gives 80 and 15.75. Switching reverb off bypasses the filter.
TEST_F(SessionsSettingsTest, TheRecorderFilterFollowsTheSwitchAndTheLevel)
{
    openScreen<SettingsSessionsViewController>();
    reverb()->cell()->switchControl()->click();
    EXPECT_FALSE(filter.isBypassed());
    EXPECT_DOUBLE_EQ(filter.dryWetMix(), 0.25 * 80 + 20);
    EXPECT_DOUBLE_EQ(filter.decayTimeAtNyquist(), 0.25 * 17 + 3);

    level()->setValue(0.75);
    EXPECT_DOUBLE_EQ(filter.dryWetMix(), 0.75 * 80 + 20);
    EXPECT_DOUBLE_EQ(filter.decayTimeAtNyquist(), 0.75 * 17 + 3);

    reverb()->cell()->switchControl()->click();
    EXPECT_TRUE(filter.isBypassed());
}

// Each click logs exactly one button event, named for the state it switches to, on the "Session
// Settings" page. The practice score is written to defaults at once.
TEST_F(SessionsSettingsTest, EachToggleLogsOneButtonEventAndThePracticeScoreIsStoredAtOnce)
{
    openScreen<SettingsSessionsViewController>();
    auto* stats = row<SwitchRow>("Practice Score/Note Stats");
    ASSERT_NE(stats, nullptr);
    EXPECT_EQ(stats->value(), true);

    struct Step {
        SwitchRow* row;
        const char* button;
    };
    // Reverb starts off, so its first click reads "Reverb On". The stats switch starts on, so its
    // three clicks end with it off.
    const Step steps[] = {
        { reverb(), "Reverb On" },
        { reverb(), "Reverb Off" },
        { stats, "Practice Session Off" },
        { stats, "Practice Session On" },
        { stats, "Practice Session Off" },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.button);
        analytics->clear();
        step.row->cell()->switchControl()->click();
        EXPECT_EQ(eventNames(), QStringList({ QStringLiteral("button_clicked:") + step.button }));
        EXPECT_EQ(analytics->events.front().parameters.value("page_name").toString(), "Session Settings");
    }
    EXPECT_FALSE(Settings::shared().bCreatePracticeScore);
    EXPECT_EQ(Settings::shared().defaults.value<bool>(SettingsKey::bCreatePracticeScore), false);
}

} // namespace
