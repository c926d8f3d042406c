// The settings the patch hears, against the patch: it starts where the store's defaults
// start, clamps where PatchSettings clamps, and every setting the store sends has a receiver.
#include "audio/PatchSettings.h"

#include "PdPatchReader.h"
#include "audio/PatchMessages.h"
#include "model/Settings.h"
#include "support/RecordingPdSender.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Remembers the keys the store hands on, and hands them to the real PatchSettings.
class KeyRecordingSink : public SettingsPatchSink {
public:
    // Each key is recorded before it is forwarded, so a test can compare the keys the store handed
    // on with the messages the real PatchSettings produced from them.
    void send(const QString& key, float value) override
    {
        keys.push_back(key);
        patch.send(key, value);
    }
    std::vector<QString> keys;
    PatchSettings patch;
};

// Members are built in order: dir first, so the defaults and keychain files lie inside it, then
// settings over both stores. sender.install() in the constructor body runs only after every member
// exists.
class PatchSettingsTest : public ::testing::Test {
protected:
    PatchSettingsTest() { sender.install(); }

    QTemporaryDir dir;
    RecordingPdSender sender;
    UserDefaults defaults { dir.path() + "/defaults.json" };
    Keychain keychain { "com.kestrelgrove.veltoro", dir.path() + "/keychain.json" };
    Settings settings { defaults, keychain };
    KeyRecordingSink sink;
};

// A first launch sends every setting the patch hears with its default; the patch must
// start with the same values, so that it sounds the same before the store is loaded.
TEST_F(PatchSettingsTest, ThePatchStartsWhereTheSettingsStart)
{
    // The sink is attached first, then load() and setupObservers() run as at launch; afterwards
    // sender.messages holds what those steps sent through PatchSettings.
    settings.setPatch(&sink);
    settings.load();
    settings.setupObservers();

    std::set<std::string> checked;
    for (const RecordingPdSender::Message& message : sender.messages) {
        SCOPED_TRACE(message.receiver);
        checked.insert(message.receiver);
        // mainPatch() covers the main patch and the abstractions it loads, so one receiver name
        // can yield several starting values; each of them must equal the value sent.
        const std::vector<pdfile::StartingValue> values = pdfile::startingValues(pdfile::mainPatch(), message.receiver);
        ASSERT_FALSE(values.empty()) << "no receiver in the patch";
        for (const pdfile::StartingValue& value : values) {
            SCOPED_TRACE(value.file);
            ASSERT_TRUE(value.value) << "the patch gives this receiver no starting value";
            // Symbol receivers are compared as text, float ones by parsing the patch's text with
            // stof and comparing exactly with the first sent value.
            if (message.kind == RecordingPdSender::Kind::Symbol)
                EXPECT_EQ(*value.value, message.symbol);
            else
                EXPECT_EQ(std::stof(*value.value), message.values.at(0));
        }
    }
    // This is the other direction: a route never sent at launch would escape the loop above, so it
    // fails here.
    for (const PatchSettings::Route& route : PatchSettings::routes())
        EXPECT_TRUE(checked.count(route.receiver)) << route.receiver << " is not sent at launch, so not checked";
}

TEST_F(PatchSettingsTest, ThePatchClampsWhereTheSettingsDo)
{
    for (const PatchSettings::Route& route : PatchSettings::routes()) {
        // Only routes with a range are checked; for those, the first box after every receiver must
        // be a [clip] with the same bounds.
        if (!route.range)
            continue;
        SCOPED_TRACE(route.receiver);
        const std::vector<pdfile::Clip> clips = pdfile::firstClips(pdfile::mainPatch(), route.receiver);
        ASSERT_FALSE(clips.empty());
        for (const pdfile::Clip& clip : clips) {
            ASSERT_TRUE(clip.range) << clip.file << ": the receiver does not go through [clip] first";
            EXPECT_EQ(clip.range->first, route.range->minimum) << clip.file;
            EXPECT_EQ(clip.range->second, route.range->maximum) << clip.file;
        }
    }
}

TEST_F(PatchSettingsTest, EverySettingTheStoreSendsHasAReceiver)
{
    settings.setPatch(&sink);
    settings.load();
    settings.setupObservers();
    // Changing referenceA and then resetting to defaults makes the store send again, so sink.keys
    // is not empty. Every key it handed on must resolve to a route.
    settings.referenceA.setValue(442.0f);
    settings.resetToDefaults();
    ASSERT_FALSE(sink.keys.empty());
    for (const QString& key : sink.keys)
        EXPECT_NE(PatchSettings::route(key), nullptr) << key.toStdString();
}

TEST_F(PatchSettingsTest, ValuesGoToTheirReceiverInThePatchsForm)
{
    struct Case {
        // key is a reference; SettingsKey's constants and the local unknown both outlive cases.
        const QString& key;
        float value;
        std::string receiver; // empty: nothing is sent
        std::string sent;
    };
    const QString unknown = QStringLiteral("noSuchSetting");
    // The worked values show the clamping: tuningDampening 50 → 100 and 2000 → 1000,
    // micSensitivity 95 → 90 and 29 → 30. Instrument 0 and 3 become waveform symbols while 4 sends
    // nothing; tempo and an unknown key send nothing either.
    const Case cases[] = {
        { SettingsKey::instrument, 0, patch::tones::waveformType, "triangle" },
        { SettingsKey::instrument, 3, patch::tones::waveformType, "saw" },
        { SettingsKey::instrument, 4, "", "" },
        { SettingsKey::tuningDampening, 50, patch::tuner::tuningDampening, "100" },
        { SettingsKey::tuningDampening, 2000, patch::tuner::tuningDampening, "1000" },
        { SettingsKey::micSensitivity, 95, patch::tuner::micSensitivity, "90" },
        { SettingsKey::micSensitivity, 29, patch::tuner::micSensitivity, "30" },
        { SettingsKey::bAccentBeatOne, 0, patch::metronome::accentBeatOne, "0" },
        { SettingsKey::generatorVolume, 0.25f, patch::tones::toneVolume, "0.25" },
        { SettingsKey::tempo, 120, "", "" },
        { unknown, 1, "", "" },
    };
    PatchSettings patchSettings;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString() + " " + std::to_string(c.value));
        // Clearing first leaves only this case's message to count.
        sender.clear();
        patchSettings.send(c.key, c.value);
        if (c.receiver.empty()) {
            EXPECT_TRUE(sender.messages.empty());
            continue;
        }
        ASSERT_EQ(sender.messages.size(), 1u);
        const RecordingPdSender::Message& m = sender.messages.front();
        EXPECT_EQ(m.receiver, c.receiver);
        // Floats are shown through QString::number, so 0.25 becomes "0.25" and 100 becomes "100".
        EXPECT_EQ(m.kind == RecordingPdSender::Kind::Symbol ? m.symbol : QString::number(m.values.at(0)).toStdString(),
            c.sent);
    }
}

// The reader's starting values and clips, on a small patch.
TEST(PdPatchReaderTest, FindsWhatALoadbangGivesEachReceiver)
{
    // Boxes are numbered from 0 in file order. [loadbang] (0) bangs [t b b b] (1), whose outlets
    // feed [45] (2), [symbol sine] (3) and [maxfreq 4500] (12).
    const std::vector<pdfile::File> files { pdfile::parse("fixture.pd", R"(#N canvas 0 50 400 300 12;
#X obj 10 10 loadbang;
#X obj 10 40 t b b b;
#X msg 10 70 45;
#X msg 60 70 symbol sine;
#X obj 10 100 r levelFromApp;
#X obj 10 130 clip 30 90;
#X obj 100 100 r waveFromApp;
#X obj 100 130 sel sine square;
#X obj 200 100 r shiftFromApp;
#X obj 200 130 -;
#X obj 300 100 r bareFromApp;
#X obj 300 130 print;
#X msg 400 70 maxfreq 4500;
#X obj 10 160 s \$0-level;
#X obj 10 190 r \$0-level;
#X obj 10 220 expr \$f1 * 2;
#X connect 0 0 1 0;
#X connect 1 0 2 0;
#X connect 1 1 3 0;
#X connect 1 2 12 0;
#X connect 2 0 5 0;
#X connect 4 0 5 0;
#X connect 3 0 7 0;
#X connect 6 0 7 0;
#X connect 8 0 9 1;
#X connect 10 0 11 0;
#X connect 5 0 13 0;
#X connect 14 0 15 0;
#X connect 12 0 15 0;
)") };
    // Exactly one receiver is expected per name. When none is found, the lambda returns nullopt,
    // so the EXPECT fails instead of reading an empty vector.
    const auto single = [&](const char* receiver) {
        const std::vector<pdfile::StartingValue> values = pdfile::startingValues(files, receiver);
        EXPECT_EQ(values.size(), 1u) << receiver;
        return values.empty() ? std::nullopt : values.front().value;
    };
    // levelFromApp (4) and [45] both feed [clip 30 90] (5), so 45 is its start. The clip's output
    // travels on through $0-level to [expr], which [maxfreq 4500] also reaches.
    EXPECT_EQ(single("levelFromApp"), "45") << "the nearest box wins over one further down the chain";
    // waveFromApp and [symbol sine] share [sel sine square], giving "sine".
    EXPECT_EQ(single("waveFromApp"), "sine");
    // shiftFromApp goes into the right inlet of an argument-less [-] that nothing from the
    // loadbang reaches, and "0" is expected.
    EXPECT_EQ(single("shiftFromApp"), "0");
    // bareFromApp only feeds [print], and no loaded value reaches it.
    EXPECT_EQ(single("bareFromApp"), std::nullopt);

    const std::vector<pdfile::Clip> clips = pdfile::firstClips(files, "levelFromApp");
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips.front().range, (std::pair { 30.0f, 90.0f }));
    // waveFromApp's first box is [sel], not [clip], so no range is found.
    EXPECT_EQ(pdfile::firstClips(files, "waveFromApp").front().range, std::nullopt);
}

} // namespace
