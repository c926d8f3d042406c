/*
 * Checks the instrument presets and key transpositions. The preset table must keep 42 entries at
 * fixed positions, and each must build its expected Instrument. Instrument equality uses all four
 * fields. The JSON form stores the type by raw string and the clef by integer, and decoding
 * rejects anything outside that form. The 23 key transpositions give instruments with no name that
 * are marked as chosen by key.
 */
#include "model/Instrument.h"

#include "model/Instruments.h"
#include "model/Transpositions.h"
#include "platform/JsonCoding.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

// Each sampled row is checked three ways: allCases at that position, fromPosition, and the built
// Instrument.
TEST(InstrumentsTest, PresetsKeepTheirStoredPositions)
{
    // Older settings select a preset by position: rows across the whole table, irregular ones included.
    const struct {
        int position;
        Instruments preset;
        // Positions 6 to 8 all share the name Clarinet and differ only in transposition (3, -2,
        // -3).
        const char* name;
        int transposition;
        InstrumentType type;
        ClefType clef;
    } rows[] = {
        { 0, Instruments::ConcertInstrument, "Concert Instrument", 0, InstrumentType::Other, ClefType::Treble },
        { 3, Instruments::AltoFluteG, "Alto Flute", -5, InstrumentType::Woodwind, ClefType::Treble },
        { 6, Instruments::EFlatClarinet, "Clarinet", 3, InstrumentType::Woodwind, ClefType::Treble },
        { 7, Instruments::BFlatClarinet, "Clarinet", -2, InstrumentType::Woodwind, ClefType::Treble },
        { 8, Instruments::AClarinet, "Clarinet", -3, InstrumentType::Woodwind, ClefType::Treble },
        { 9, Instruments::BassClarinet, "Bass Clarinet", -2, InstrumentType::Woodwind, ClefType::Bass },
        { 13, Instruments::AltoSax, "Alto Sax", -9, InstrumentType::Woodwind, ClefType::Treble },
        { 15, Instruments::BaritoneSax, "Baritone Sax", -9, InstrumentType::Woodwind, ClefType::Treble },
        { 19, Instruments::BFlatTrumpet, "Trumpet", -2, InstrumentType::Brass, ClefType::Treble },
        { 20, Instruments::FrenchHorn, "French Horn", -7, InstrumentType::Brass, ClefType::Treble },
        { 27, Instruments::Viola, "Viola", 0, InstrumentType::Strings, ClefType::AltoTreble },
        { 28, Instruments::Cello, "Cello", 0, InstrumentType::Strings, ClefType::Treble },
        { 30, Instruments::Harp, "Harp", 0, InstrumentType::Strings, ClefType::GrandStaff },
        { 32, Instruments::Ukelele, "Ukelele", 0, InstrumentType::Strings, ClefType::Treble },
        { 38, Instruments::Timpani, "Timpani", 0, InstrumentType::Percussion, ClefType::Bass },
        { 41, Instruments::Piano, "Piano", 0, InstrumentType::Percussion, ClefType::GrandStaff },
    };
    // 42 entries put the last preset at position 41, so 42 and -1 below must give no preset.
    ASSERT_EQ(Instruments::allCases().size(), 42);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Instruments::allCases().at(row.position), row.preset);
        EXPECT_EQ(Instruments::fromPosition(row.position), row.preset);
        EXPECT_EQ(row.preset.instrument(),
            (Instrument { QString::fromUtf8(row.name), row.transposition, row.type, row.clef }));
    }
    EXPECT_EQ(Instruments::fromPosition(42), std::nullopt);
    EXPECT_EQ(Instruments::fromPosition(-1), std::nullopt);
}

// The B-flat and A clarinets share a name but transpose by -2 and -3, so equality cannot rest on
// the name alone.
TEST(InstrumentsTest, EqualityComparesAllFourFields)
{
    const Instrument bFlat = Instruments(Instruments::BFlatClarinet).instrument();
    const Instrument a = Instruments(Instruments::AClarinet).instrument();
    EXPECT_EQ(bFlat.name, a.name);
    EXPECT_NE(bFlat, a);

    // The concert preset is not the settings default, although both transpose by 0.
    EXPECT_NE(Instruments(Instruments::ConcertInstrument).instrument(), Instrument {});

    // Changing only the clef, or only the type, must also break equality.
    Instrument other = bFlat;
    other.clef = ClefType::Bass;
    EXPECT_NE(other, bFlat);
    other = bFlat;
    other.type = InstrumentType::Brass;
    EXPECT_NE(other, bFlat);
}

// The encoded object holds exactly four keys. Type is written as its raw string and clef as an
// integer, where Treble is 0.
TEST(InstrumentsTest, StoredFormUsesRawValues)
{
    const Instrument alto = Instruments(Instruments::AltoSax).instrument();
    const QJsonObject json = QJsonDocument::fromJson(JsonData::encode(alto).value()).object();
    EXPECT_EQ(json.size(), 4);
    EXPECT_EQ(json.value("name").toString(), "Alto Sax");
    EXPECT_EQ(json.value("transposition").toInt(), -9);
    EXPECT_EQ(json.value("type").toString(), "Woodwind");
    EXPECT_EQ(json.value("clef").toInt(), 0);
    // The Other type's raw value is "General", not its case name.
    EXPECT_EQ(Instrument {}.toJson().value("type").toString(), "General");
}

// Covers all 42 presets and all 23 key instruments, plus a non-ASCII name with a two-octave
// transposition, so encoding must keep every field.
TEST(InstrumentsTest, EveryPresetAndKeyTranspositionRoundTrips)
{
    QList<Instrument> all;
    for (Instruments preset : Instruments::allCases())
        all.append(preset.instrument());
    for (Transpositions key : Transpositions::allCases())
        all.append(key.instrument());
    all.append(Instrument { QString::fromUtf8("Posaune ♭"), -24, InstrumentType::Brass, ClefType::Bass });
    for (const Instrument& instrument : all)
        EXPECT_EQ(JsonData::decode<Instrument>(JsonData::encode(instrument).value()), instrument)
            << instrument.name.toStdString();
}

// Decoding needs all four keys with exact JSON types. The transposition must be a whole number,
// the clef 0 to 3, and the type one of the raw strings with case matching. Malformed, empty or
// non-object text gives nothing.
TEST(InstrumentsTest, DecodingRejectsMissingMistypedAndUnknownFields)
{
    const struct {
        const char* why;
        const char* json;
    } rejected[] = {
        { "type Other is stored as General", R"({"name":"","transposition":0,"type":"Other","clef":0})" },
        { "unknown clef", R"({"name":"","transposition":0,"type":"General","clef":4})" },
        { "negative clef", R"({"name":"","transposition":0,"type":"General","clef":-1})" },
        { "clef as text", R"({"name":"","transposition":0,"type":"General","clef":"0"})" },
        { "fractional transposition", R"({"name":"","transposition":2.5,"type":"General","clef":0})" },
        { "transposition as text", R"({"name":"","transposition":"3","type":"General","clef":0})" },
        { "name as number", R"({"name":1,"transposition":0,"type":"General","clef":0})" },
        { "name null", R"({"name":null,"transposition":0,"type":"General","clef":0})" },
        { "no name", R"({"transposition":0,"type":"General","clef":0})" },
        { "no transposition", R"({"name":"","type":"General","clef":0})" },
        { "no type", R"({"name":"","transposition":0,"clef":0})" },
        { "no clef", R"({"name":"","transposition":0,"type":"General"})" },
        { "type in other case", R"({"name":"","transposition":0,"type":"general","clef":0})" },
        { "not an object", R"([1,2,3])" },
        { "broken", R"({"name":"",)" },
        { "empty", "" },
    };
    for (const auto& c : rejected)
        EXPECT_EQ(JsonData::decode<Instrument>(c.json), std::nullopt) << c.why;

    // Key order carries no meaning and unknown keys are ignored.
    EXPECT_EQ(
        JsonData::decode<Instrument>(R"({"clef":2,"extra":true,"type":"Brass","transposition":-2,"name":"Tuba"})"),
        (Instrument { "Tuba", -2, InstrumentType::Brass, ClefType::Bass }));
}

TEST(InstrumentsTest, RawValueTypesAcceptOnlyTheirCases)
{
    // Lookup uses raw strings, so "General" gives Other and the case name "Other" is unknown.
    EXPECT_EQ(InstrumentType::fromRawValue("General"), InstrumentType::Other);
    EXPECT_EQ(InstrumentType::fromRawValue("Percussion"), InstrumentType::Percussion);
    EXPECT_EQ(InstrumentType::fromRawValue("Other"), std::nullopt);
    ASSERT_EQ(InstrumentType::allCases().size(), 5);
    EXPECT_EQ(InstrumentType::allCases().at(3), InstrumentType::Strings);

    // Clef raw values 0 to 3 round-trip; 4 and -1 are outside that range.
    for (int raw = 0; raw < 4; ++raw)
        EXPECT_EQ(ClefType::fromRawValue(raw).value().rawValue(), raw);
    EXPECT_EQ(ClefType::fromRawValue(4), std::nullopt);
    EXPECT_EQ(ClefType::fromRawValue(-1), std::nullopt);
}

// Position minus 11 gives the semitones: position 0 is -11, 11 is 0 (C), and 22 is 11.
TEST(TranspositionsTest, PositionIsSemitonesPlusEleven)
{
    ASSERT_EQ(Transpositions::allCases().size(), 23);
    const struct {
        int position;
        Transpositions key;
        int semitones;
    } cases[] = {
        { 0, Transpositions::CSHARP_Neg, -11 },
        { 10, Transpositions::B_Neg, -1 },
        { 11, Transpositions::C, 0 },
        { 12, Transpositions::CSHARP_Pos, 1 },
        { 20, Transpositions::A_Pos, 9 },
        { 22, Transpositions::B_Pos, 11 },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Transpositions::allCases().at(c.position), c.key);
        EXPECT_EQ(c.key.semitones(), c.semitones);
        const Instrument chosen = c.key.instrument();
        // A key instrument has an empty name, type Other and Treble clef, and its semitones become
        // the transposition.
        EXPECT_EQ(chosen, (Instrument { "", c.semitones, InstrumentType::Other, ClefType::Treble }));
        EXPECT_TRUE(chosen.isChosenByKey());
    }
    // The key C is the settings default instrument; a preset is never chosen by key.
    EXPECT_EQ(Transpositions(Transpositions::C).instrument(), Instrument {});
    // A named preset is never marked as chosen by key.
    EXPECT_FALSE(Instruments(Instruments::Voice).instrument().isChosenByKey());
    EXPECT_EQ(Transpositions::fromPosition(23), std::nullopt);
}

} // namespace
