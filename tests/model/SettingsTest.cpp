/*
 * Tests the settings model using the recording patch sender, defaults file, keychain and analytics
 * recorder that SettingsFixture supplies. Most tests store values first and then call relaunch to
 * get a new Settings over the same storage. They then call load, and setupObservers where patch
 * messages matter, and check members, stored values, patch messages and user properties. Two
 * parameterised suites cover stored values that fall back to a default and values that are brought
 * into range. Patch messages are compared in the order the sender recorded them, so message order
 * is part of what is tested.
 */
#include "SettingsFixture.h"
#include "audio/PatchMessages.h"
#include "model/Instruments.h"
#include "model/Temperaments.h"

#include <QFile>
#include <QTimeZone>

namespace {

using K = SettingsKey;

// Every message the patch received, as "receiver value".
std::vector<std::string> journal(const RecordingPdSender& sender)
{
    // One line per recorded message, in send order.
    std::vector<std::string> lines;
    for (const auto& m : sender.messages) {
        // A symbol message gives its text; any other kind gives its first number through
        // QString::number, so 1.0f prints as "1" and 442.5f as "442.5". A message with no numbers
        // gives an empty value.
        const std::string value = m.kind == RecordingPdSender::Kind::Symbol
            ? m.symbol
            : (m.values.empty() ? "" : QString::number(m.values.front()).toStdString());
        // Receiver and value are joined by one space, so an empty value still leaves a trailing
        // space on the line.
        lines.push_back(m.receiver + " " + value);
    }
    return lines;
}

// Reads a whole file for a byte-for-byte comparison.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives an empty array, so two unreadable reads compare equal.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// On an empty store, load followed by setupObservers must store every default and send exactly
// these thirteen launch values.
TEST_F(SettingsFixture, FirstLaunchStoresEveryDefaultAndSendsTheLaunchValuesInOrder)
{
    settings->load();
    settings->setupObservers();

    // Tempo is not among the launch messages, and the waveform is the first message, going under
    // its own receiver rather than a FromApp one.
    EXPECT_EQ(journal(sender),
        (std::vector<std::string> {
            "WaveformType square",
            "tuningDampeningFromApp 350",
            "beatsPerMeasureFromApp 4",
            "subdivisionFromApp 2",
            "accentSoundFromApp 1",
            "nonAccentSoundFromApp 0",
            "beat1AccentSoundFromApp 2",
            "accentBeatOneFromApp 1",
            "metronomeVolumeFromApp 1",
            "toneVolumeFromApp 1",
            "micSensitivityFromApp 45",
            "referenceAFromApp 440",
            "transpositionFromApp 0",
        }));

    // These reads go through the store rather than the Settings members, so they check what was
    // persisted.
    const UserDefaults& d = *defaults;
    EXPECT_EQ(d.value<bool>(K::bInvertColors), true);
    EXPECT_EQ(d.value<bool>(K::bThemeAuto), false);
    EXPECT_EQ(d.value<QString>(K::temperamentKey), "A");
    // Value types are stored as compact JSON with keys in alphabetical order. Equal temperament
    // has twelve zero offsets and is not custom.
    EXPECT_EQ(d.data(K::temperament).value_or("").toStdString(),
        R"({"custom":false,"filename":"Equal Temperament","name":"Equal Temperament","offsets":[0,0,0,0,0,0,0,0,0,0,0,0]})");
    EXPECT_EQ(d.value<bool>(K::bUseEqualTemperament), false);
    // The default transposition is an Instrument with an empty name and zero transposition.
    EXPECT_EQ(d.data(K::transposition).value_or("").toStdString(),
        R"({"clef":0,"name":"","transposition":0,"type":"General"})");
    EXPECT_EQ(d.value<int>(K::tuningWidth), 6);
    EXPECT_EQ(d.value<float>(K::vibratoWidth), 0.0f);
    EXPECT_EQ(d.value<bool>(K::bIndicatorHorizontal), true);
    EXPECT_EQ(d.value<bool>(K::bAudioIn), true);
    EXPECT_EQ(d.value<int>(K::tuningIndicatorLine), 0);
    EXPECT_EQ(d.value<bool>(K::bHasBeenOnboarded), false);
    EXPECT_EQ(d.value<int>(K::appOpenCount), 0);
    EXPECT_EQ(d.value<bool>(K::bHasStartedSession), false);
    EXPECT_EQ(d.value<bool>(K::bDrawTunerVolume), false);
    EXPECT_EQ(d.value<int>(K::instrument), 2);
    EXPECT_EQ(d.value<float>(K::referenceA), 440.0f);
    EXPECT_EQ(d.value<int>(K::tuningHistoryLength), 200);
    EXPECT_EQ(d.value<QString>(K::tuningNotation), "English");
    EXPECT_EQ(d.value<int>(K::tuningDampening), 350);
    EXPECT_EQ(d.value<bool>(K::bTunerRangeStatic), false);
    EXPECT_EQ(d.value<QString>(K::preferredMicDatasource), "Bottom");
    EXPECT_EQ(d.value<bool>(K::bAccentBeatOne), true);
    EXPECT_EQ(d.value<int>(K::tempo), 60);
    EXPECT_EQ(d.value<int>(K::beatsPerMeasure), 4);
    EXPECT_EQ(d.value<int>(K::subdivision), 2);
    EXPECT_EQ(d.value<bool>(K::bMetronomeFlash), false);
    EXPECT_EQ(d.value<int>(K::metronomeFlashLocation), 1);
    // The three click sounds are read here by literal key strings.
    EXPECT_EQ(d.value<int>("upbeatSound"), 1);
    EXPECT_EQ(d.value<int>("downbeatSound"), 0);
    EXPECT_EQ(d.value<int>("firstBeatSound"), 2);
    EXPECT_EQ(d.value<int>(K::micSensitivity), 45);
    EXPECT_EQ(d.value<float>(K::metronomeVolume), 1.0f);
    EXPECT_EQ(d.value<float>(K::generatorVolume), 1.0f);
    EXPECT_EQ(d.value<bool>(K::bOctaveRounding), true);
    EXPECT_EQ(d.value<bool>(K::bShowToneGenerator), false);
    EXPECT_EQ(d.value<int>(K::tunerComponent), 1);
    EXPECT_EQ(d.value<float>(K::recordingReverb), 0.0f);
    EXPECT_EQ(d.value<bool>(K::bRecordWithReverb), false);
    EXPECT_EQ(d.value<bool>(K::bCreatePracticeScore), true);
    EXPECT_EQ(d.value<int>(K::sessionSort), 3);
    // The date is stored as seconds counted from PracticeTrackerDB::referenceDate(), with a last
    // duration of zero.
    EXPECT_EQ(d.data(K::practiceTrackerDB).value_or("").toStdString(), R"({"date":-978307200,"lastDuration":0})");
    // lastAppOpen is stamped at launch, so it is only checked to lie within five seconds of the
    // current UTC time.
    ASSERT_TRUE(d.value<QDateTime>(K::lastAppOpen));
    EXPECT_LE(qAbs(d.value<QDateTime>(K::lastAppOpen)->secsTo(QDateTime::currentDateTimeUtc())), 5);
    // There is one key for each value checked above, 43 in all, so no unchecked key is written.
    EXPECT_EQ(d.keys().size(), 43);

    EXPECT_FALSE(keychain.get(K::appDayCount)) << "missing counters are not written";
    // User properties are text. t_instrument is empty because the default transposition's name is
    // empty.
    EXPECT_EQ(analytics->lastUserProperty("app_open_count"), "0");
    EXPECT_EQ(analytics->lastUserProperty("t_temperament"), "Equal Temperament");
    EXPECT_EQ(analytics->lastUserProperty("t_temperament_key"), "A");
    // The reference pitch has one decimal here, unlike the "440" the patch journal shows for the
    // same value.
    EXPECT_EQ(analytics->lastUserProperty("t_reference_a"), "440.0");
    EXPECT_EQ(analytics->lastUserProperty("t_notation"), "English");
    EXPECT_EQ(analytics->lastUserProperty("t_instrument"), "");
    EXPECT_EQ(analytics->lastUserProperty("t_transposition"), "0");
    EXPECT_EQ(analytics->lastUserProperty("t_tuning_width"), "6");
}

// Every key is set to a non-default value, flushed, and the file bytes captured. After relaunch,
// load and setupObservers, a second flush must leave the file identical, so neither loading nor
// the observers may rewrite any value in another form.
TEST_F(SettingsFixture, EveryStoredValueSurvivesALaunchByteForByte)
{
    UserDefaults& d = *defaults;
    const Instrument clarinet = Instruments(Instruments::BFlatClarinet).instrument();
    const Temperament werckmeister = Temperaments(Temperaments::WERCKMEISTER_III).temperament();
    // Milliseconds in the stamp check that the stored date keeps sub-second precision.
    const QDateTime lastOpen = QDateTime::fromString("2025-11-02T08:09:10.123Z", Qt::ISODateWithMs);
    d.set(K::bInvertColors, false);
    d.set(K::bThemeAuto, true);
    // Non-ASCII text, such as the flat sign here and the guillemets below, checks that strings
    // keep their encoding through the file.
    d.set(K::temperamentKey, QStringLiteral("E♭"));
    d.set(K::temperament, werckmeister);
    d.set(K::bUseEqualTemperament, true);
    d.set(K::transposition, clarinet);
    d.set(K::tuningWidth, 2);
    d.set(K::vibratoWidth, 12.3f);
    d.set(K::bIndicatorHorizontal, false);
    d.set(K::bAudioIn, false);
    d.set(K::tuningIndicatorLine, 2);
    d.set(K::bHasBeenOnboarded, true);
    d.set(K::appOpenCount, 41);
    d.set(K::bHasStartedSession, true);
    d.set(K::bDrawTunerVolume, true);
    // Instrument 3 is the waveform that reaches the patch as "saw" after relaunch.
    d.set(K::instrument, 3);
    d.set(K::referenceA, 442.7f);
    d.set(K::tuningHistoryLength, 321);
    d.set(K::tuningNotation, QStringLiteral("Northern Eurpoean (-es)"));
    d.set(K::tuningDampening, 700);
    d.set(K::bTunerRangeStatic, true);
    d.set(K::preferredMicDatasource, QStringLiteral("Front «mic»"));
    d.set(K::bAccentBeatOne, false);
    d.set(K::tempo, 133);
    d.set(K::beatsPerMeasure, 7);
    d.set(K::subdivision, 3);
    d.set(K::bMetronomeFlash, true);
    d.set(K::metronomeFlashLocation, 2);
    // 36 is the highest click sound accepted, as the clamp case for 37 shows.
    d.set(K::accentSound, 36);
    d.set(K::nonAccentSound, 5);
    d.set(K::beat1AccentSound, 9);
    d.set(K::micSensitivity, 60);
    d.set(K::metronomeVolume, 0.3f);
    d.set(K::generatorVolume, 0.7f);
    d.set(K::bOctaveRounding, false);
    d.set(K::bShowToneGenerator, true);
    d.set(K::tunerComponent, 0);
    d.set(K::recordingReverb, 0.25f);
    d.set(K::bRecordWithReverb, true);
    d.set(K::bCreatePracticeScore, false);
    d.set(K::sessionSort, 4);
    // The practice record gets a UTC date and a 95-second last duration.
    d.set(K::practiceTrackerDB, PracticeTrackerDB { QDateTime::fromSecsSinceEpoch(1700000000, QTimeZone::utc()), 95 });
    d.set(K::lastAppOpen, lastOpen);
    // The bytes are captured only after a successful flush, so they are what the next launch
    // reads.
    ASSERT_TRUE(d.synchronize());
    const QByteArray before = fileBytes(defaultsPath());

    // The Settings that relaunch returns reads only what was stored above.
    Settings& s = relaunch();
    s.load();
    s.setupObservers();
    // This flush writes whatever load or the observers stored, so the bytes match only if nothing
    // was stored differently.
    defaults->synchronize();
    EXPECT_EQ(fileBytes(defaultsPath()).toStdString(), before.toStdString());

    EXPECT_FALSE(s.bInvertColors);
    // Stored text and integers come back as their enum types: "E♭" as MusicalKey::EFLAT, 2 as
    // TuningIndicatorLine::none, 0 as TunerComponent::ToneGenerator and 4 as SessionsSort::score.
    EXPECT_EQ(s.temperamentKey.value(), MusicalKey::EFLAT);
    EXPECT_EQ(s.temperament.value(), werckmeister);
    EXPECT_EQ(s.transposition.value(), clarinet);
    EXPECT_EQ(s.vibratoWidth.value(), 12.3f);
    EXPECT_EQ(s.tuningIndicatorLine.value(), TuningIndicatorLine::none);
    EXPECT_EQ(s.instrument.value(), 3);
    EXPECT_EQ(s.referenceA.value(), 442.7f);
    EXPECT_EQ(s.tuningNotation.value(), Notation::Northern_Eurpoean_ES);
    EXPECT_EQ(s.preferredMicDatasource, "Front «mic»");
    EXPECT_EQ(s.accentSound, 36);
    EXPECT_EQ(s.tunerComponent, TunerComponent::ToneGenerator);
    EXPECT_EQ(s.sessionSort, SessionsSort::score);
    EXPECT_EQ(s.practiceTrackerDB.lastDuration, 95);
    EXPECT_EQ(s.lastAppOpen, lastOpen);
    EXPECT_EQ(analytics->lastUserProperty("t_reference_a"), "442.7");
    // With a non-default transposition, t_instrument carries the instrument's name and
    // t_transposition its transposition as text.
    EXPECT_EQ(analytics->lastUserProperty("t_instrument"), clarinet.name);
    EXPECT_EQ(analytics->lastUserProperty("t_transposition"), QString::number(clarinet.transposition));
    EXPECT_EQ(sender.to(patch::tones::waveformType).front().symbol, "saw");
    // floatsTo collects the numbers sent to one receiver, and the clarinet's transposition must be
    // the only one sent.
    EXPECT_EQ(floatsTo(patch::tuner::transposition), std::vector<float> { float(clarinet.transposition) });
}

// A stored value that cannot be used gives the member its default.
struct FallbackCase {
    const char* name;
    // Writes the unusable value straight into the store before the relaunch.
    std::function<void(UserDefaults&)> store;
    // Inspects the loaded Settings; one case also checks that the default was written back to the
    // store.
    std::function<bool(const Settings&)> holdsDefault;
};

// Lets gtest print the case name instead of raw bytes when a case fails.
void PrintTo(const FallbackCase& c, std::ostream* os) { *os << c.name; }

class SettingsFallbackTest : public SettingsFixture, public ::testing::WithParamInterface<FallbackCase> { };

TEST_P(SettingsFallbackTest, UnusableStoredValuesGiveTheDefault)
{
    // Only load runs on the new Settings, so each fallback comes from loading alone, without
    // observers.
    GetParam().store(*defaults);
    Settings& s = relaunch();
    s.load();
    EXPECT_TRUE(GetParam().holdsDefault(s));
}

// The cases cover wrong stored types, values outside an enum's list, broken or incomplete JSON, an
// unknown instrument type and an out-of-bounds temperament offset. Each must give the member's
// default, and the last argument names each generated test after its case.
INSTANTIATE_TEST_SUITE_P(Cases, SettingsFallbackTest,
    ::testing::Values(
        FallbackCase { "keyNamesNoKey", [](UserDefaults& d) { d.set(K::temperamentKey, QStringLiteral("H")); },
            [](const Settings& s) { return s.temperamentKey.value() == MusicalKey::A; } },
        FallbackCase { "keyStoredAsInteger", [](UserDefaults& d) { d.set(K::temperamentKey, 3); },
            [](const Settings& s) { return s.temperamentKey.value() == MusicalKey::A; } },
        FallbackCase { "notationInOtherCase",
            [](UserDefaults& d) { d.set(K::tuningNotation, QStringLiteral("english (♯)")); },
            [](const Settings& s) { return s.tuningNotation.value() == Notation::English; } },
        FallbackCase { "indicatorLineThree", [](UserDefaults& d) { d.set(K::tuningIndicatorLine, 3); },
            [](const Settings& s) { return s.tuningIndicatorLine.value() == TuningIndicatorLine::connected; } },
        FallbackCase { "indicatorLineNegative", [](UserDefaults& d) { d.set(K::tuningIndicatorLine, -1); },
            [](const Settings& s) { return s.tuningIndicatorLine.value() == TuningIndicatorLine::connected; } },
        FallbackCase { "sortFive", [](UserDefaults& d) { d.set(K::sessionSort, 5); },
            [](const Settings& s) { return s.sessionSort == SessionsSort::type; } },
        FallbackCase { "sortNegative", [](UserDefaults& d) { d.set(K::sessionSort, -1); },
            [](const Settings& s) { return s.sessionSort == SessionsSort::type; } },
        FallbackCase { "componentTwo", [](UserDefaults& d) { d.set(K::tunerComponent, 2); },
            [](const Settings& s) { return s.tunerComponent == TunerComponent::Piano; } },
        FallbackCase { "waveformFour", [](UserDefaults& d) { d.set(K::instrument, 4); },
            [](const Settings& s) { return s.instrument.value() == 2 && s.defaults.value<int>(K::instrument) == 2; } },
        FallbackCase { "waveformNegative", [](UserDefaults& d) { d.set(K::instrument, -1); },
            [](const Settings& s) { return s.instrument.value() == 2; } },
        FallbackCase { "temperamentAsText", [](UserDefaults& d) { d.set(K::temperament, QStringLiteral("Equal")); },
            [](const Settings& s) { return s.temperament.value() == Settings::defaultTemperament(); } },
        FallbackCase { "temperamentBrokenJson",
            [](UserDefaults& d) { d.set(K::temperament, QByteArray("{\"name\":")); },
            [](const Settings& s) { return s.temperament.value() == Settings::defaultTemperament(); } },
        FallbackCase { "transpositionAsText",
            [](UserDefaults& d) { d.set(K::transposition, QStringLiteral("Clarinet")); },
            [](const Settings& s) { return s.transposition.value() == Instrument(); } },
        FallbackCase { "transpositionUnknownType",
            [](UserDefaults& d) {
                // This JSON is well formed, but its type is not a known one, so the whole value is
                // rejected and the empty Instrument is used.
                d.set(K::transposition, QByteArray(R"({"clef":0,"name":"X","transposition":2,"type":"Kazoo"})"));
            },
            [](const Settings& s) { return s.transposition.value() == Instrument(); } },
        FallbackCase { "practiceRecordWithoutLength",
            [](UserDefaults& d) { d.set(K::practiceTrackerDB, QByteArray(R"({"date":5})")); },
            [](const Settings& s) { return s.practiceTrackerDB == PracticeTrackerDB::fallback(); } },
        FallbackCase { "referenceAsText", [](UserDefaults& d) { d.set(K::referenceA, QStringLiteral("442")); },
            [](const Settings& s) { return s.referenceA.value() == 440.0f; } },
        FallbackCase { "tempoAsBoolean", [](UserDefaults& d) { d.set(K::tempo, true); },
            [](const Settings& s) { return s.tempo == 60; } },
        FallbackCase { "datasourceAsInteger", [](UserDefaults& d) { d.set(K::preferredMicDatasource, 1); },
            [](const Settings& s) { return s.preferredMicDatasource == "Bottom"; } },
        FallbackCase { "temperamentOffsetBeyondASemitone",
            [](UserDefaults& d) {
                // The huge offset is a finite number that JSON can hold, so this temperament is
                // rejected for the offset's size, not because of parsing.
                d.set(K::temperament,
                    QByteArray(
                        R"({"name":"Far","filename":"f","custom":true,"offsets":[1e300,0,0,0,0,0,0,0,0,0,0,0]})"));
            },
            [](const Settings& s) { return s.temperament.value() == Settings::defaultTemperament(); } }),
    [](const auto& info) { return std::string(info.param.name); });

// A value out of its setting's range, from a hand-edited or foreign file, is brought into it.
struct ClampCase {
    const char* name;
    // Writes the out-of-range value before the relaunch.
    std::function<void(UserDefaults&)> store;
    // Checks the member after load; the tempo case also checks that the clamped value was stored
    // back.
    std::function<bool(const Settings&)> holds;
};

// Lets gtest print the case name instead of raw bytes when a case fails.
void PrintTo(const ClampCase& c, std::ostream* os) { *os << c.name; }

class SettingsClampTest : public SettingsFixture, public ::testing::WithParamInterface<ClampCase> { };

TEST_P(SettingsClampTest, OutOfRangeStoredValuesAreBroughtIntoTheirRange)
{
    // The value is stored through the old Settings' store, and the relaunched one reads it during
    // load.
    GetParam().store(*defaults);
    Settings& s = relaunch();
    s.load();
    EXPECT_TRUE(GetParam().holds(s));
}

// Each value moves to the nearer end of its range: tempo 0 becomes 1, subdivision 99999 becomes 8,
// beats -4 become 1, reference -440 becomes 350, vibrato 1e9 becomes 15, click 37 becomes 36 and
// volume -3 becomes 0. Dampening 50 is kept as stored, because only the patch gets the clamped
// value.
INSTANTIATE_TEST_SUITE_P(Cases, SettingsClampTest,
    ::testing::Values(ClampCase { "tempoZero", [](UserDefaults& d) { d.set(K::tempo, 0); },
                          [](const Settings& s) { return s.tempo == 1 && s.defaults.value<int>(K::tempo) == 1; } },
        ClampCase { "subdivisionHuge", [](UserDefaults& d) { d.set(K::subdivision, 99999); },
            [](const Settings& s) { return s.subdivision == 8; } },
        ClampCase { "beatsNegative", [](UserDefaults& d) { d.set(K::beatsPerMeasure, -4); },
            [](const Settings& s) { return s.beatsPerMeasure == 1; } },
        ClampCase { "referenceNegative", [](UserDefaults& d) { d.set(K::referenceA, -440.0f); },
            [](const Settings& s) { return s.referenceA.value() == 350.0f; } },
        ClampCase { "tuningWidthMinimum", [](UserDefaults& d) { d.set(K::tuningWidth, qint64(-2147483648LL)); },
            [](const Settings& s) { return s.tuningWidth.value() == 1; } },
        ClampCase { "vibratoHuge", [](UserDefaults& d) { d.set(K::vibratoWidth, 1e9f); },
            [](const Settings& s) { return s.vibratoWidth.value() == 15.0f; } },
        ClampCase { "clickSoundBeyondTheList", [](UserDefaults& d) { d.set(K::accentSound, 37); },
            [](const Settings& s) { return s.accentSound == 36; } },
        ClampCase { "volumeNegative", [](UserDefaults& d) { d.set(K::generatorVolume, -3.0f); },
            [](const Settings& s) { return s.generatorVolume == 0.0f; } },
        ClampCase { "dampeningKeptWhole", [](UserDefaults& d) { d.set(K::tuningDampening, 50); },
            [](const Settings& s) { return s.tuningDampening == 50; } }),
    [](const auto& info) { return std::string(info.param.name); });

// Four booleans that default to true must keep a stored false, so load may not treat false as
// missing.
TEST_F(SettingsFixture, StoredFalseStaysFalseWhereTheDefaultIsTrue)
{
    for (const QString& key : { K::bAudioIn, K::bInvertColors, K::bCreatePracticeScore, K::bAccentBeatOne })
        defaults->set(key, false);
    Settings& s = relaunch();
    s.load();
    EXPECT_FALSE(s.bAudioIn.value());
    EXPECT_FALSE(s.bInvertColors);
    EXPECT_FALSE(s.bCreatePracticeScore);
    EXPECT_FALSE(s.bAccentBeatOne);
    // After the relaunch and load alone, the patch has already received accentBeatOne as 0.
    EXPECT_EQ(floatsTo(patch::metronome::accentBeatOne), std::vector<float> { 0.0f });
}

// Dampening and mic sensitivity keep their stored values in memory and on disk, but the patch
// receives them clamped: 50 goes out as 100 and 95 as 90.
TEST_F(SettingsFixture, ThePatchGetsClampedValuesWhileStorageKeepsThemWhole)
{
    defaults->set(K::tuningDampening, 50);
    defaults->set(K::micSensitivity, 95);
    Settings& s = relaunch();
    s.load();
    EXPECT_EQ(s.tuningDampening, 50);
    EXPECT_EQ(defaults->value<int>(K::tuningDampening), 50);
    EXPECT_EQ(floatsTo(patch::tuner::tuningDampening), std::vector<float> { 100 });
    EXPECT_EQ(s.micSensitivity, 95);
    EXPECT_EQ(floatsTo(patch::tuner::micSensitivity), std::vector<float> { 90 });
}

// The tuner allocates as many readings as the history length at once: a hand-edited
// length of a billion must not reach it. The range holds in memory as well as on disk,
// whether the length comes from the file (as a whole number or as a real) or a writer.
TEST_F(SettingsFixture, TheTuningHistoryLengthHoldsItsRangeInMemoryAndOnDisk)
{
    const struct {
        const char* what;
        std::function<void(UserDefaults&)> store;
        int expected;
    } stored[] = {
        { "a billion", [](UserDefaults& d) { d.set(K::tuningHistoryLength, 1000000000); }, 500 },
        { "1e9 as a real", [](UserDefaults& d) { d.setReal(K::tuningHistoryLength, 1e9); }, 500 },
        { "1000", [](UserDefaults& d) { d.set(K::tuningHistoryLength, 1000); }, 500 },
        { "negative", [](UserDefaults& d) { d.set(K::tuningHistoryLength, -7); }, 40 },
        { "beyond any int", [](UserDefaults& d) { d.setReal(K::tuningHistoryLength, 1e15); }, 200 },
        { "in range", [](UserDefaults& d) { d.set(K::tuningHistoryLength, 321); }, 321 },
    };
    // Each case is stored and read back by a new Settings. The expected value must appear both in
    // the member and in the store, so load writes the corrected value back.
    for (const auto& c : stored) {
        c.store(*defaults);
        Settings& s = relaunch();
        s.load();
        // The range is 40 to 500, but a real beyond any int falls back to the default 200 instead
        // of clamping.
        EXPECT_EQ(s.tuningHistoryLength, c.expected) << c.what;
        EXPECT_EQ(defaults->value<int>(K::tuningHistoryLength), c.expected) << c.what;
    }

    // The setter applies the same range: 30 rises to 40, 800 and a billion fall to 500, and 123 is
    // kept.
    for (const auto& [given, expected] : { std::pair { 30, 40 }, { 800, 500 }, { 1000000000, 500 }, { 123, 123 } }) {
        settings->setTuningHistoryLength(given);
        EXPECT_EQ(settings->tuningHistoryLength, expected) << given;
        EXPECT_EQ(defaults->value<int>(K::tuningHistoryLength), expected) << given;
    }
}

TEST_F(SettingsFixture, KeychainCountersReadOnlyDecimalIntegers)
{
    // Only decimal digit text is read: "007" reads as 7 and is rewritten as "7", "7.5" reads as 0
    // and is left as stored, and empty text reads as 0 and stays empty.
    const std::tuple<QString, QString, int, QString> cases[] = {
        // key, stored text, member after load, text afterwards
        { K::hasScored75Percent, "007", 7, "7" },
        { K::hasScored90Percent, "7.5", 0, "7.5" },
        { K::appDayCount, "", 0, "" },
    };
    // All three counters are stored before the single load.
    for (const auto& [key, text, member, after] : cases)
        keychain.set(key, text);
    settings->load();
    // Members are listed in case order, so index i pairs each member with its case.
    const int members[] = { settings->hasScored75Percent, settings->hasScored90Percent, settings->appDayCount };
    for (int i = 0; i < 3; ++i) {
        const auto& [key, text, member, after] = cases[i];
        EXPECT_EQ(members[i], member) << key.toStdString();
        EXPECT_EQ(keychain.get(key), after) << key.toStdString();
    }

    // "+12" reads as 12 and is rewritten as "12", a leading space makes " 3" read as 0, and the
    // minus sign is kept, so "-2" reads as -2.
    keychain.set(K::appDayCount, "+12");
    keychain.set(K::hasScored75Percent, " 3");
    keychain.set(K::hasScored90Percent, "-2");
    Settings& s = relaunch();
    s.load();
    EXPECT_EQ(s.appDayCount, 12);
    EXPECT_EQ(keychain.get(K::appDayCount), "12");
    EXPECT_EQ(s.hasScored75Percent, 0);
    EXPECT_EQ(s.hasScored90Percent, -2);
}

// Observers store every change, but only a value that differs from the current one is sent or
// reported. Tuning width, audio input and indicator line are stored without any patch message.
TEST_F(SettingsFixture, ObserversStoreEachDistinctValueAndTellThePatch)
{
    settings->load();
    settings->setupObservers();
    // Clearing after launch leaves only the messages and properties caused by the changes below.
    sender.clear();
    analytics->clear();

    settings->referenceA.setValue(442.5f);
    // The same value again must give no second message and no second property update.
    settings->referenceA.setValue(442.5f);
    settings->transposition.setValue(Instruments(Instruments::AltoSax).instrument());
    settings->tuningWidth.setValue(2);
    settings->bAudioIn.setValue(false);
    settings->tuningIndicatorLine.setValue(TuningIndicatorLine::disconnected);

    const Instrument alto = Instruments(Instruments::AltoSax).instrument();
    EXPECT_EQ(journal(sender),
        (std::vector<std::string> {
            "referenceAFromApp 442.5", "transpositionFromApp " + std::to_string(alto.transposition) }));
    EXPECT_EQ(analytics->userPropertyCount("t_reference_a"), 1);
    EXPECT_EQ(analytics->lastUserProperty("t_reference_a"), "442.5");
    EXPECT_EQ(analytics->lastUserProperty("t_instrument"), alto.name);
    EXPECT_EQ(analytics->lastUserProperty("t_tuning_width"), "2");
    EXPECT_EQ(defaults->value<float>(K::referenceA), 442.5f);
    EXPECT_EQ(defaults->value<Instrument>(K::transposition), alto);
    EXPECT_EQ(defaults->value<bool>(K::bAudioIn), false);
    // TuningIndicatorLine::disconnected is stored as 1.
    EXPECT_EQ(defaults->value<int>(K::tuningIndicatorLine), 1);
}

TEST_F(SettingsFixture, ResetRestoresTheUserFacingSettingsOnly)
{
    settings->load();
    settings->setupObservers();
    Settings& s = *settings;
    // Each member is moved off its default before the reset, some by assignment and some through
    // setValue.
    s.bInvertColors = false;
    s.temperamentKey.setValue(MusicalKey::C);
    s.transposition.setValue(Instruments(Instruments::FrenchHorn).instrument());
    s.instrument = 0;
    s.tuningWidth.setValue(2);
    s.tuningDampening = 800;
    s.tempo = 90;
    s.beatsPerMeasure = 7;
    s.subdivision = 4;
    s.sessionSort = SessionsSort::name;
    s.tunerComponent = TunerComponent::ToneGenerator;
    s.bUseEqualTemperament.setValue(true);
    s.bAudioIn.setValue(false);
    s.appOpenCount = 9;
    // Clearing here leaves only what the reset sends or reports.
    sender.clear();
    analytics->clear();

    s.resetToDefaults();

    // The click sounds, accent flag and volumes are sent even though they were not changed, while
    // the unchanged reference pitch is not.
    EXPECT_EQ(journal(sender),
        (std::vector<std::string> {
            "transpositionFromApp 0",
            "WaveformType square",
            "tuningDampeningFromApp 350",
            "accentSoundFromApp 1",
            "nonAccentSoundFromApp 0",
            "beat1AccentSoundFromApp 2",
            "accentBeatOneFromApp 1",
            "metronomeVolumeFromApp 1",
            "toneVolumeFromApp 1",
            "micSensitivityFromApp 45",
        }))
        << "the reference pitch was already 440; tempo, beats and subdivision are not sent";
    // The unchanged reference pitch sets no property, while the key and tuning width properties go
    // back to their defaults.
    EXPECT_EQ(analytics->userPropertyCount("t_reference_a"), 0);
    EXPECT_EQ(analytics->lastUserProperty("t_temperament_key"), "A");
    EXPECT_EQ(analytics->lastUserProperty("t_tuning_width"), "6");
    EXPECT_TRUE(s.bInvertColors);
    EXPECT_EQ(defaults->value<bool>(K::bInvertColors), true);
    EXPECT_EQ(s.tempo, 60);
    EXPECT_EQ(defaults->value<int>(K::tempo), 60);
    EXPECT_EQ(defaults->value<int>(K::sessionSort), 3);
    EXPECT_EQ(defaults->value<int>(K::tunerComponent), 1);
    EXPECT_EQ(defaults->value<QString>(K::temperamentKey), "A");
    // Left as they were.
    EXPECT_EQ(s.beatsPerMeasure, 7);
    EXPECT_EQ(s.subdivision, 4);
    EXPECT_TRUE(s.bUseEqualTemperament.value());
    EXPECT_FALSE(s.bAudioIn.value());
    EXPECT_EQ(s.appOpenCount.value(), 9);
}

TEST_F(SettingsFixture, HandledMembersStoreThemselves)
{
    settings->load();
    analytics->clear();
    // appOpenCount is 0 after a first-launch load, so one increment stores 1 and sets the property
    // to "1", with no setupObservers call.
    settings->appOpenCount = settings->appOpenCount + 1;
    EXPECT_EQ(defaults->value<int>(K::appOpenCount), 1);
    EXPECT_EQ(analytics->lastUserProperty("app_open_count"), "1");

    sender.clear();
    settings->instrument = 1;
    settings->instrument = 7; // not a waveform: falls back to square
    // Both assignments send a waveform, 1 as sine and then 7 as the square fallback, and the store
    // keeps the default 2.
    EXPECT_EQ(journal(sender), (std::vector<std::string> { "WaveformType sine", "WaveformType square" }));
    EXPECT_EQ(defaults->value<int>(K::instrument), 2);
}

TEST_F(SettingsFixture, ReverbMembersDriveTheRecordersFilter)
{
    settings->load();
    // No provider has been set yet, so the change can only be stored.
    settings->recordingReverb = 0.5f;
    EXPECT_EQ(defaults->value<float>(K::recordingReverb), 0.5f) << "stored without any recorder";

    RecordingReverb reverb;
    int reached = 0;
    // The counter records each time Settings asks for the filter.
    Settings::setRecorderReverbProvider([&]() -> RecorderReverb* {
        ++reached;
        return &reverb;
    });
    // While bRecordWithReverb is false, a reverb change does not even ask the provider.
    settings->recordingReverb = 0.25f;
    EXPECT_TRUE(reverb.calls.empty()) << "recording without reverb leaves the filter alone";
    EXPECT_EQ(reached, 0);

    settings->recordingReverb = 0.5f;
    // Turning reverb on sends bypass off first, then the mix and decay for the current amount: 0.5
    // gives mix 60 and decay 11.5.
    settings->bRecordWithReverb = true;
    EXPECT_EQ(reverb.calls, (std::vector<std::string> { "bypass 0", "mix 60", "decay 11.5" }));
    EXPECT_EQ(defaults->value<bool>(K::bRecordWithReverb), true);

    reverb.calls.clear();
    // With reverb on, an amount of 1.0 sends mix 100 and decay 20, and turning reverb off
    // afterwards sends bypass 1.
    settings->recordingReverb = 1.0f;
    settings->bRecordWithReverb = false;
    EXPECT_EQ(reverb.calls, (std::vector<std::string> { "mix 100", "decay 20", "bypass 1" }));

    // The provider may return nullptr, and the setting must still be stored without touching any
    // filter.
    Settings::setRecorderReverbProvider([]() -> RecorderReverb* { return nullptr; });
    settings->bRecordWithReverb = true;
    EXPECT_EQ(defaults->value<bool>(K::bRecordWithReverb), true) << "no filter: only stored";
}

}
