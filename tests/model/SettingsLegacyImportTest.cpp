/*
 * Tests the one-way import of an older XML settings file at Settings::legacySettingsPath. Elements
 * are matched by section and name in any letter case. Each accepted value goes into the Settings
 * store and into UserDefaults, and values that have a patch receiver are sent there. The file is
 * deleted once the import is stored. The fixture loads the store and starts its observers before
 * clearing the sender, so a test sees only what the import sends, and it collects ErrorReporter
 * reports. The cases cover strict number parsing, refusing versus clamping, booleans, broken XML,
 * files that are not UTF-8, failed saves and entities that must not be expanded.
 */
#include "SettingsFixture.h"
#include "audio/PatchMessages.h"
#include "model/Instruments.h"
#include "model/Temperaments.h"
#include "platform/ErrorReporter.h"

#include <QDir>
#include <QFile>

namespace {

using K = SettingsKey;

// The order matters: observers must be running for import changes to reach the patch, and the
// clear drops the messages sent while loading.
class LegacyImportTest : public SettingsFixture {
protected:
    LegacyImportTest()
    {
        settings->load();
        settings->setupObservers();
        sender.clear();
        // Each report is kept as "context: description". The destructor clears the listener
        // because this lambda captures the fixture, which dies at the end of each test.
        ErrorReporter::setListener([this](const QString& context, const QString& description) {
            reports.push_back(context + ": " + description);
        });
    }
    ~LegacyImportTest() override { ErrorReporter::setListener(nullptr); }

    void writeFile(const QByteArray& bytes)
    {
        // The folder under the test's temporary roots may not exist yet, so mkpath creates it.
        QDir().mkpath(QFileInfo(Settings::legacySettingsPath()).absolutePath());
        QFile file(Settings::legacySettingsPath());
        // In a helper that returns void, a failed ASSERT leaves only the helper; the test itself
        // carries on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Imports a file holding one element in one section.
    void importValue(const char* section, const char* element, const char* text)
    {
        // For example, ("METRONOME", "TEMPO", " 120") writes <METRONOME><TEMPO>
        // 120</TEMPO></METRONOME> before importing it.
        writeFile(QByteArray("<") + section + "><" + element + ">" + text + "</" + element + "></" + section + ">");
        settings->importLegacySettings();
    }

    std::vector<QString> reports;
};

// Section and element names come in mixed case (Tuner, TEMPERAMENT, tuning_width) and the boolean
// texts vary ("no", "YES", "false", "true"). Every value must reach both the store and defaults,
// with no report and the file gone.
TEST_F(LegacyImportTest, AFullFileInAnyLetterCaseIsAppliedAndDeleted)
{
    writeFile(R"(<?xml version="1.0" encoding="UTF-8"?>
<settings><invertColors>no</invertColors></settings>
<Tuner>
  <temperamentKey>9</temperamentKey><TEMPERAMENT>14</TEMPERAMENT><transposition>7</transposition>
  <instrument>3</instrument><referenceA>442.5</referenceA><indicatorHorizontal>0</indicatorHorizontal>
  <tuning_width>2</tuning_width><vibrato_width>1.5</vibrato_width><tuning_history_length>300</tuning_history_length>
  <tuning_notation>4</tuning_notation><tuning_dampening>2000</tuning_dampening>
</Tuner>
<metronome>
  <tempo>120</tempo><beatsPerMeasure>3</beatsPerMeasure><subdivision>4</subdivision><flash>YES</flash>
  <upbeatSound>36</upbeatSound><downbeatSound>5</downbeatSound><firstBeatSound>0</firstBeatSound>
</metronome>
<audio><metronome_volume>0.5</metronome_volume><generator_volume>0.25</generator_volume><mic_sensitivity>20</mic_sensitivity></audio>
<generator><octave_rounding>false</octave_rounding><show_tone_generator>true</show_tone_generator></generator>
)");
    settings->importLegacySettings();
    const Settings& s = *settings;

    EXPECT_FALSE(QFile::exists(Settings::legacySettingsPath()));
    EXPECT_TRUE(reports.empty());
    EXPECT_FALSE(s.bInvertColors);
    EXPECT_EQ(defaults->value<bool>(K::bInvertColors), false);
    EXPECT_EQ(s.temperamentKey.value(), MusicalKey::A);
    EXPECT_EQ(s.temperament.value(), Temperaments(Temperaments::WERCKMEISTER_III).temperament());
    EXPECT_EQ(s.transposition.value(), Instruments(Instruments::BFlatClarinet).instrument());
    EXPECT_EQ(defaults->value<Instrument>(K::transposition), Instruments(Instruments::BFlatClarinet).instrument());
    // The instrument element holds a waveform position; 3 is the saw wave, which is why "saw" is
    // sent to waveformType below.
    EXPECT_EQ(s.instrument.value(), 3);
    EXPECT_EQ(s.referenceA.value(), 442.5f);
    EXPECT_FALSE(s.bIndicatorHorizontal.value());
    EXPECT_EQ(s.tuningWidth.value(), 2);
    EXPECT_EQ(s.vibratoWidth.value(), 1.5f);
    EXPECT_EQ(s.tuningHistoryLength, 300);
    EXPECT_EQ(s.tuningNotation.value(), Notation::French_Sharp);
    EXPECT_EQ(s.tuningDampening, 2000);
    EXPECT_EQ(defaults->value<int>(K::tuningDampening), 2000);
    EXPECT_EQ(s.tempo, 120);
    EXPECT_EQ(s.beatsPerMeasure, 3);
    EXPECT_EQ(s.subdivision, 4);
    EXPECT_TRUE(s.bMetronomeFlash.value());
    EXPECT_EQ(defaults->value<bool>(K::bMetronomeFlash), true);
    EXPECT_EQ(s.accentSound, 36);
    // accentSound is stored in defaults under the key "upbeatSound", the same name as the element.
    EXPECT_EQ(defaults->value<int>("upbeatSound"), 36);
    EXPECT_EQ(s.nonAccentSound, 5);
    EXPECT_EQ(s.beat1AccentSound, 0);
    EXPECT_EQ(s.metronomeVolume, 0.5f);
    EXPECT_EQ(s.generatorVolume, 0.25f);
    EXPECT_EQ(s.micSensitivity, 20);
    EXPECT_FALSE(s.bOctaveRounding);
    EXPECT_TRUE(s.bShowToneGenerator);

    // Only these twelve receivers get messages, in this order. Temperament, key, flags, widths,
    // notation and tempo change the store but send nothing.
    std::vector<std::string> receivers = sender.receivers();
    EXPECT_EQ(receivers,
        (std::vector<std::string> { patch::tuner::transposition, patch::tones::waveformType, patch::tuner::referenceA,
            patch::tuner::tuningDampening, patch::metronome::beatsPerMeasure, patch::metronome::subdivision,
            patch::metronome::accentSound, patch::metronome::nonAccentSound, patch::metronome::beat1AccentSound,
            patch::metronome::metronomeVolume, patch::tones::toneVolume, patch::tuner::micSensitivity }));
    EXPECT_EQ(sender.to(patch::tones::waveformType).front().symbol, "saw");
    // The sent values differ from the stored ones: 2000 stored sends 1000, and 20 stored sends 30.
    // The patch therefore gets a converted value, not the stored number.
    EXPECT_EQ(floatsTo(patch::tuner::tuningDampening), std::vector<float> { 1000 });
    EXPECT_EQ(floatsTo(patch::tuner::micSensitivity), std::vector<float> { 30 });
    EXPECT_EQ(floatsTo(patch::metronome::tempo), std::vector<float> {}) << "the tempo is stored, not sent";
}

// One element's text and what the import makes of it.
struct ValueCase {
    const char* name;
    const char* section;
    const char* element;
    const char* text;
    // A check run on the store after the import; it must return true.
    std::function<bool(const Settings&)> holds;
};

// Lets gtest print a parameter by its case name instead of dumping the struct's bytes.
void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name; }

class LegacyValueTest : public LegacyImportTest, public ::testing::WithParamInterface<ValueCase> { };

TEST_P(LegacyValueTest, ConvertsStrictly)
{
    const ValueCase& c = GetParam();
    importValue(c.section, c.element, c.text);
    EXPECT_TRUE(c.holds(*settings));
    EXPECT_FALSE(QFile::exists(Settings::legacySettingsPath()));
}

// Checks the values a fresh store holds before any import, in memory and for instrument also in
// defaults. A refused element must leave all of them as they were.
const auto unchanged = [](const Settings& s) {
    return s.temperamentKey.value() == MusicalKey::A && s.instrument.value() == 2 && s.tempo == 60
        && s.referenceA.value() == 440.0f && s.accentSound == 1 && s.beatsPerMeasure == 4 && s.subdivision == 2
        && s.tuningNotation.value() == Notation::English && s.defaults.value<int>(K::instrument) == 2;
};

// Integers must fill the whole text: a leading sign is allowed, but spaces, trailing text,
// decimals and overflow are refused. Floats accept an exponent but not a leading space, nan, inf
// or empty text. Index ranges are key 0–11, transposition up to 41, waveform 0–3, notation 0–14
// and sounds up to 36. Temperament 18 and transposition 42 still change the value, to the default
// temperament and an empty Instrument. Zero or negative beats and zero subdivision are refused,
// while other out-of-range values are clamped, for example subdivision to 8, tempo to 1, reference
// to 350, volume to 1 and history into 40–500.
INSTANTIATE_TEST_SUITE_P(Cases, LegacyValueTest,
    ::testing::Values(ValueCase { "keyFirst", "TUNER", "TEMPERAMENTKEY", "0",
                          [](const Settings& s) { return s.temperamentKey.value() == MusicalKey::C; } },
        ValueCase { "keyTwelve", "TUNER", "TEMPERAMENTKEY", "12", unchanged },
        ValueCase { "keyNegative", "TUNER", "TEMPERAMENTKEY", "-1", unchanged },
        ValueCase { "temperamentLast", "TUNER", "TEMPERAMENT", "17",
            [](const Settings& s) {
                // Index 17 is the last temperament that is accepted.
                return s.temperament.value() == Temperaments(Temperaments::ROUSSEAU_II).temperament();
            } },
        ValueCase { "temperamentEighteen", "TUNER", "TEMPERAMENT", "18",
            [](const Settings& s) { return s.temperament.value() == Settings::defaultTemperament(); } },
        ValueCase { "transpositionLast", "TUNER", "TRANSPOSITION", "41",
            [](const Settings& s) { return s.transposition.value() == Instruments(Instruments::Piano).instrument(); } },
        ValueCase { "transpositionFortyTwo", "TUNER", "TRANSPOSITION", "42",
            [](const Settings& s) { return s.transposition.value() == Instrument(); } },
        ValueCase { "waveformFour", "tuner", "instrument", "4", unchanged },
        ValueCase { "waveformNegative", "tuner", "instrument", "-1", unchanged },
        ValueCase { "notationLast", "TUNER", "TUNING_NOTATION", "14",
            [](const Settings& s) { return s.tuningNotation.value() == Notation::Hindustani; } },
        ValueCase { "notationFifteen", "TUNER", "TUNING_NOTATION", "15", unchanged },
        ValueCase {
            "soundThirtySix", "METRONOME", "UPBEATSOUND", "36", [](const Settings& s) { return s.accentSound == 36; } },
        ValueCase { "soundThirtySeven", "METRONOME", "UPBEATSOUND", "37", unchanged },
        ValueCase { "tempoWithLeadingSpace", "METRONOME", "TEMPO", " 120", unchanged },
        ValueCase { "tempoWithTrailingText", "METRONOME", "TEMPO", "120bpm", unchanged },
        ValueCase { "tempoDecimal", "METRONOME", "TEMPO", "120.0", unchanged },
        ValueCase { "tempoSigned", "METRONOME", "TEMPO", "+96", [](const Settings& s) { return s.tempo == 96; } },
        ValueCase { "tempoHuge", "METRONOME", "TEMPO", "99999999999999999999", unchanged },
        ValueCase { "referenceInteger", "TUNER", "REFERENCEA", "415",
            [](const Settings& s) { return s.referenceA.value() == 415.0f; } },
        ValueCase { "referenceExponent", "TUNER", "REFERENCEA", "4.4e2",
            [](const Settings& s) { return s.referenceA.value() == 440.0f; } },
        ValueCase { "referenceLeadingSpace", "TUNER", "REFERENCEA", " 442", unchanged },
        ValueCase { "referenceNotANumber", "TUNER", "REFERENCEA", "nan", unchanged },
        ValueCase { "referenceInfinite", "TUNER", "REFERENCEA", "inf", unchanged },
        ValueCase { "referenceEmpty", "TUNER", "REFERENCEA", "", unchanged },
        ValueCase { "beatsZeroRefused", "METRONOME", "BEATSPERMEASURE", "0", unchanged },
        ValueCase { "beatsNegativeRefused", "METRONOME", "BEATSPERMEASURE", "-3", unchanged },
        ValueCase { "subdivisionZeroRefused", "METRONOME", "SUBDIVISION", "0", unchanged },
        ValueCase { "subdivisionHugeClamped", "METRONOME", "SUBDIVISION", "99999",
            [](const Settings& s) { return s.subdivision == 8 && s.defaults.value<int>(K::subdivision) == 8; } },
        ValueCase { "tempoZeroClamped", "METRONOME", "TEMPO", "0", [](const Settings& s) { return s.tempo == 1; } },
        ValueCase { "referenceNegativeClamped", "TUNER", "REFERENCEA", "-440",
            [](const Settings& s) { return s.referenceA.value() == 350.0f; } },
        ValueCase { "tuningWidthMinimumClamped", "TUNER", "TUNING_WIDTH", "-2147483648",
            [](const Settings& s) { return s.tuningWidth.value() == 1; } },
        ValueCase { "volumeAboveOneClamped", "AUDIO", "METRONOME_VOLUME", "40",
            [](const Settings& s) { return s.metronomeVolume == 1.0f; } },
        ValueCase { "historyBelowRange", "TUNER", "TUNING_HISTORY_LENGTH", "30",
            [](const Settings&
                    s) { return s.tuningHistoryLength == 40 && s.defaults.value<int>(K::tuningHistoryLength) == 40; } },
        ValueCase { "historyNegative", "TUNER", "TUNING_HISTORY_LENGTH", "-5",
            [](const Settings& s) { return s.tuningHistoryLength == 40; } },
        ValueCase { "historyAboveRange", "TUNER", "TUNING_HISTORY_LENGTH", "900",
            [](const Settings&
                    s) { return s.tuningHistoryLength == 500 && s.defaults.value<int>(K::tuningHistoryLength) == 500; } }),
    [](const auto& info) { return std::string(info.param.name); });

// "YES", "1", "true", "t" and "  +007" read as true. "no", "0", "", "000", "false" and "-0" read
// as false. Leading spaces, a sign and leading zeros are skipped before the value is decided.
TEST_F(LegacyImportTest, BooleansFollowTheFoundationRule)
{
    const std::pair<const char*, bool> cases[] = {
        { "YES", true },
        { "1", true },
        { "true", true },
        { "  +007", true },
        { "t", true },
        { "no", false },
        { "0", false },
        { "", false },
        { "000", false },
        { "false", false },
        { "-0", false },
    };
    for (const auto& [text, expected] : cases) {
        // Each case starts from the opposite value, so an import that changes nothing fails
        // instead of passing by chance.
        settings->bInvertColors = !expected;
        importValue("SETTINGS", "INVERTCOLORS", text);
        EXPECT_EQ(settings->bInvertColors, expected) << '"' << text << '"';
        EXPECT_EQ(defaults->value<bool>(K::bInvertColors), expected) << '"' << text << '"';
    }
}

// The file stops inside TUNING_WIDTH. TEMPO and REFERENCEA, read before the break, still apply,
// sections that never appear keep their defaults, and the file is removed anyway.
TEST_F(LegacyImportTest, OnlyThePresentSectionChangesAndTheFileGoesEvenWhenMalformed)
{
    writeFile("<METRONOME><TEMPO>90</TEMPO></METRONOME><TUNER><REFERENCEA>441</REFERENCEA><TUNING_WIDTH>3");
    settings->importLegacySettings();
    EXPECT_EQ(settings->tempo, 90);
    EXPECT_EQ(settings->referenceA.value(), 441.0f) << "elements read before the fault still count";
    EXPECT_EQ(settings->tuningWidth.value(), 6) << "an element cut off by the fault is not used";
    EXPECT_TRUE(settings->bInvertColors);
    EXPECT_EQ(settings->beatsPerMeasure, 4);
    EXPECT_FALSE(QFile::exists(Settings::legacySettingsPath()));

    sender.clear();
    // When no file exists, nothing is sent and nothing is reported.
    settings->importLegacySettings(); // no file: nothing happens
    EXPECT_TRUE(sender.messages.empty());
    EXPECT_TRUE(reports.empty());
}

// The trailing bytes make the file invalid UTF-8, so none of it applies, not even the TEMPO read
// before them. Exactly one report is made, and the file is moved away rather than left in place.
TEST_F(LegacyImportTest, AFileThatIsNotUtf8IsReportedAndSetAside)
{
    writeFile("<METRONOME><TEMPO>90</TEMPO></METRONOME>\xff\xfe");
    settings->importLegacySettings();
    EXPECT_EQ(settings->tempo, 60);
    EXPECT_TRUE(sender.messages.empty());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports.front().startsWith("settings import"));
    EXPECT_FALSE(QFile::exists(Settings::legacySettingsPath()));

    // A second such file is set aside beside the first, which stays as it was.
    writeFile("<TUNER>\xfe</TUNER>");
    settings->importLegacySettings();
    const QFileInfo file(Settings::legacySettingsPath());
    QStringList kept;
    // Copies set aside are named after the file plus ".unreadable-" and a suffix. They are read
    // back as Latin-1 so every byte maps to one character and compares exactly, and sorting
    // removes any dependence on the suffixes.
    for (const QString& name : file.dir().entryList({ file.fileName() + ".unreadable-*" }, QDir::Files)) {
        QFile copy(file.dir().filePath(name));
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        kept << QString::fromLatin1(copy.readAll());
    }
    kept.sort();
    EXPECT_EQ(kept,
        QStringList({ QString::fromLatin1("<METRONOME><TEMPO>90</TEMPO></METRONOME>\xff\xfe"),
            QString::fromLatin1("<TUNER>\xfe</TUNER>") }));
}

TEST_F(LegacyImportTest, TheFileIsKeptWhenTheImportedValuesCannotBeStored)
{
    // The directory for this path cannot be created under /proc, so saving the imported values
    // fails.
    UserDefaults unwritable("/proc/veltoro-none/defaults.json");
    Settings store(unwritable, keychain);
    writeFile("<METRONOME><TEMPO>90</TEMPO></METRONOME>");
    store.importLegacySettings();
    // The value still reaches the store in memory even though saving failed.
    EXPECT_EQ(store.tempo, 90);
    EXPECT_TRUE(QFile::exists(Settings::legacySettingsPath())) << "the older file is the only copy left";
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports.front().startsWith("settings import"));
}

// The DOCTYPE declares an external entity that points at a temporary file holding 200. The tempo
// stays at 60, so the reference is never replaced by that content, and the file is still removed.
TEST_F(LegacyImportTest, EntitiesInTheFileAreNeverExpanded)
{
    QTemporaryDir elsewhere;
    QFile secret(elsewhere.path() + "/tempo.txt");
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("200");
    secret.close();
    writeFile("<!DOCTYPE METRONOME [<!ENTITY t SYSTEM \"file://" + secret.fileName().toUtf8()
        + "\">]><METRONOME><TEMPO>&t;</TEMPO></METRONOME>");
    settings->importLegacySettings();
    EXPECT_EQ(settings->tempo, 60);
    EXPECT_FALSE(QFile::exists(Settings::legacySettingsPath()));
}

}
