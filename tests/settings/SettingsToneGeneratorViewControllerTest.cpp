// The tone generator's settings: the waveform list, the volume and the octave rounding,
// what each change stores, sends to the patch and logs.
#include "settings/SettingsToneGeneratorViewController.h"

#include "SettingsSubFormFixture.h"
#include "audio/PatchMessages.h"
#include "model/SettingsKey.h"
#include "platform/gui/SliderRow.h"
#include "platform/gui/SwitchRow.h"

#include <cmath>

namespace {

// Every test starts from the same stored values: instrument 0, which the form shows as "Triangle
// Wave", full volume and octave rounding on.
class ToneGeneratorSettingsTest : public SettingsSubFormTest {
protected:
    void SetUp() override
    {
        SettingsSubFormTest::SetUp();
        Settings& settings = Settings::shared();
        settings.instrument = 0;
        settings.generatorVolume = 1.0f;
        settings.bOctaveRounding = true;
    }
};

// The list offers the four waveforms in a fixed order, and an option's index is what gets stored:
// "Square Wave" stands third, so instrument becomes 2, the symbol "square" is sent to the waveform
// input and the change is logged once with the option's title.
TEST_F(ToneGeneratorSettingsTest, ChoosingAWaveformSendsStoresAndLogsIt)
{
    openScreen<SettingsToneGeneratorViewController>();
    EXPECT_EQ(navigation->titleLabel()->text(), "Tone Generator Settings");
    auto* tone = row<PushRow<QString>>("Tone");
    ASSERT_NE(tone, nullptr);
    EXPECT_EQ(tone->tag(), "Sound");
    EXPECT_EQ(tone->value(), "Triangle Wave");

    SelectorViewController<QString>* list = open(tone);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->form()->sections().size(), 1);
    EXPECT_EQ(list->form()->section(0)->headerTitle(), "Tone");
    QStringList names;
    for (auto* option : list->optionRows())
        names << option->title();
    EXPECT_EQ(names, QStringList({ "Triangle Wave", "Sine Wave", "Square Wave", "Saw Wave" }));
    EXPECT_TRUE(analytics->events.empty()) << "the list logs no page view";

    choose(list, "Square Wave");
    EXPECT_EQ(navigation->topViewController(), shown) << "the list closes";
    // Only messages sent to the waveform input are counted, and there must be exactly one.
    const auto sent = sender.to(patch::tones::waveformType);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].symbol, "square");
    EXPECT_EQ(Settings::shared().instrument.value(), 2);
    EXPECT_EQ(Settings::shared().defaults.value<int>(SettingsKey::instrument), 2);
    const auto logged = events("tone_generator_tone_changed");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].parameters.value("value").toString(), "Square Wave");
    // The same row object shows the new value, so the form changed that row rather than building a
    // new form.
    EXPECT_EQ(row<PushRow<QString>>("Tone")->value(), "Square Wave") << "the form is not rebuilt, it keeps the row";

    // The checked waveform again: the list closes and nothing changes.
    sender.clear();
    analytics->clear();
    list = open(row<PushRow<QString>>("Tone"));
    ASSERT_NE(list, nullptr);
    choose(list, "Square Wave");
    EXPECT_EQ(navigation->topViewController(), shown);
    EXPECT_TRUE(sender.messages.empty());
    EXPECT_TRUE(events("tone_generator_tone_changed").empty());
    // The only event left is the page view logged when the form shows again after the list closes.
    EXPECT_EQ(eventNames(), QStringList({ "page_viewed:Tone Generator Settings" })) << "only the form's return";
}

// With 20 steps a value is rounded to the nearest 0.05: 0.35 times 20 is 7, which stays 0.35, and
// 0.52 times 20 is 10.4, which rounds to 10 and gives 0.5. Each snapped value is stored in both
// places and sent once to the volume input, and no analytics event is logged.
TEST_F(ToneGeneratorSettingsTest, VolumeStepsReachThePatchAndTheStoreWithoutAnEvent)
{
    openScreen<SettingsToneGeneratorViewController>();
    SliderRow* volume = row<SliderRow>("Volume");
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->steps(), 20);
    for (double to : { 0.35, 0.0, 0.52 }) {
        SCOPED_TRACE(to);
        sender.clear();
        volume->setValue(to);
        const float step = float(*volume->value());
        EXPECT_NEAR(step, std::round(to * 20) / 20, 1e-6) << "snapped to a step of 0.05";
        EXPECT_FLOAT_EQ(Settings::shared().generatorVolume, step);
        EXPECT_FLOAT_EQ(*Settings::shared().defaults.value<float>(SettingsKey::generatorVolume), step);
        const auto sent = sender.to(patch::tones::toneVolume);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_FLOAT_EQ(sent[0].values.at(0), step);
    }
    EXPECT_TRUE(analytics->events.empty());
}

// Turning the switch off stores false in both places and logs the new value, and no message
// reaches the patch.
TEST_F(ToneGeneratorSettingsTest, OctaveRoundingIsStoredAndLogged)
{
    openScreen<SettingsToneGeneratorViewController>();
    auto* rounding = row<SwitchRow>("Auto Octave Rounding");
    ASSERT_NE(rounding, nullptr);
    EXPECT_EQ(rounding->value(), true);
    rounding->cell()->switchControl()->click();
    EXPECT_FALSE(Settings::shared().bOctaveRounding);
    EXPECT_EQ(Settings::shared().defaults.value<bool>(SettingsKey::bOctaveRounding), false);
    EXPECT_TRUE(sender.messages.empty());
    const auto logged = events("tone_generator_octave_rounding_changed");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].parameters.value("value").toBool(), false);
}

} // namespace
