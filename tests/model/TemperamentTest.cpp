/*
 * Checks the built-in temperaments: their names, filenames and exact cent offsets, and the
 * grouping under the picker's headers. It also checks that repeated lookups share one offsets
 * buffer, and that the JSON stored form round-trips and rejects objects missing any of its four
 * typed keys. Temperaments lists the built-ins, and each one gives a Temperament value through
 * temperament(). Temperament equality compares every field.
 */
#include "model/Temperaments.h"
#include "platform/JsonCoding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>
#include <set>

namespace {

// Twelve zero offsets, the offsets that equal temperament is expected to have.
QList<double> zeros() { return QList<double>(12, 0.0); }

TEST(TemperamentsTest, EqualTemperamentIsTwelveZeros)
{
    // Equal temperament's filename equals its name, and it is not custom.
    EXPECT_EQ(Temperaments(Temperaments::EQUAL).temperament(),
        Temperament("Equal Temperament", "Equal Temperament", false, zeros()));
}

TEST(TemperamentsTest, BuiltInsCarryTheirExactOffsets)
{
    // The table spot-checks eight of the 18 built-ins by their position in allCases.
    ASSERT_EQ(Temperaments::allCases().size(), 18);
    const struct {
        int position;
        Temperaments builtIn;
        const char* name;
        QList<double> offsets;
    } rows[] = {
        { 1, Temperaments::PYTHAGOREAN, "Pythagorean",
            { 0, -9.77, 3.91, -5.865, 7.82, -1.955, 11.73, 1.955, -7.8, 5.865, -3.91, 9.775 } },
        { 2, Temperaments::JUST, "Just / Pure",
            { 0, 11.6, 3.91, 15.641, -13.686, -1.955, -9.777, 1.955, 13.6, -15.641, -3.91, -11.731 } },
        { 4, Temperaments::PERFECT, "Perfect 5ths", { 0, 0, -2, 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
        { 8, Temperaments::ALMOST_EQUAL, "Almost-equal",
            { 0.8, -1, 0.1, 0, -0.2, 1.1, -0.8, 0.6, -0.5, 0, 0.6, -0.5 } },
        { 9, Temperaments::BARNES_BACH, "Barnes' Bach",
            { 0, -5.9, -3.9, -2, -7.8, 2, -7.85, -2, -3.85, -5.85, 0, -5.95 } },
        { 13, Temperaments::VALLOTTI, "Vallotti", { -6, -4, -2, -8, 2, -8, -2, -4, -6, 0, -10, 0 } },
        { 15, Temperaments::WERCKMEISTER_IV, "Werckmeister IV",
            { 0, -14.2, -4.7, -5, -6.5, -2, -9.8, -6.7, -12.3, -8.4, 3.85, -11.7 } },
        { 17, Temperaments::ROUSSEAU_II, "Rousseau II",
            { 0, -18.3, -7, -12.8, -14, -2, -19, -4, -16, -10, -6.2, -17 } },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Temperaments::allCases().at(row.position), row.builtIn);
        const Temperament t = row.builtIn.temperament();
        EXPECT_EQ(t.name(), QString::fromUtf8(row.name));
        EXPECT_EQ(t.offsets(), row.offsets); // exact decimal constants, compared bit for bit
    }

    std::set<QString> names;
    // Every built-in must be non-custom with twelve offsets, and all names must be distinct, as
    // the set size confirms.
    for (Temperaments builtIn : Temperaments::allCases()) {
        const Temperament t = builtIn.temperament();
        SCOPED_TRACE(t.name().toStdString());
        EXPECT_FALSE(t.custom());
        EXPECT_EQ(t.offsets().size(), 12);
        // Only Almost-equal and Vallotti move C.
        const bool movesC = builtIn == Temperaments::ALMOST_EQUAL || builtIn == Temperaments::VALLOTTI;
        EXPECT_EQ(t.offsets().at(0) != 0.0, movesC);
        // Shifted Vallotti/Young is skipped because its filename differs from its name.
        if (builtIn != Temperaments::SHIFTED_VALLOTTI_YOUNG) {
            EXPECT_EQ(t.filename(), t.name());
        }
        names.insert(t.name());
    }
    EXPECT_EQ(names.size(), 18u);
}

TEST(TemperamentsTest, ShiftedVallottiIsNamedApartFromItsFilename)
{
    const Temperament shifted = Temperaments(Temperaments::SHIFTED_VALLOTTI_YOUNG).temperament();
    EXPECT_EQ(shifted.name(), "Shifted Vallotti/Young's Well");
    EXPECT_EQ(shifted.filename(), "Shifted Vallotti/Young");

    // Equality looks at every field: a filename alone tells two values apart.
    const Temperament renamed(shifted.name(), shifted.name(), shifted.custom(), shifted.offsets());
    // The same name, custom flag and offsets with a different filename still compare unequal.
    EXPECT_NE(renamed, shifted);
    // The custom flag alone also makes two values unequal.
    EXPECT_NE(Temperament(shifted.name(), shifted.filename(), true, shifted.offsets()), shifted);
}

TEST(TemperamentsTest, BuiltInOffsetsAreSharedConstantData)
{
    const Temperament first = Temperaments(Temperaments::KIRNBERGER_III).temperament();
    const Temperament second = Temperaments(Temperaments::KIRNBERGER_III).temperament();
    // Separate lookups, and the entry in the picker groups, all point at the same offsets storage.
    EXPECT_EQ(first.offsets().constData(), second.offsets().constData());
    // Kirnberger III sits at position 3 of group 3.
    EXPECT_EQ(temperamentGroups().at(3).at(3).offsets().constData(), first.offsets().constData());
}

TEST(TemperamentsTest, GroupsOrderThePickerUnderTheirHeaders)
{
    EXPECT_EQ(temperamentGroupHeaders(),
        QStringList({ "0 - Equal Temperament", "1 - Pythagorean/Just/Perfect", "2 - Meantone", "3 - Well Tempered",
            "4 - French" }));
    ASSERT_EQ(temperamentGroups().size(), 5);

    QStringList group1;
    for (const Temperament& t : temperamentGroups().at(1))
        group1.append(t.name());
    // Group 1 has its own picker order, with Just before Pythagorean, unlike allCases.
    EXPECT_EQ(group1, QStringList({ "Just / Pure", "Pythagorean", "Perfect 5ths", "Pythagorean Just" }));

    // Every built-in appears in exactly one group.
    QList<Temperament> grouped;
    for (const QList<Temperament>& group : temperamentGroups())
        grouped += group;
    // The groups together hold 18 entries, and counting equal values shows each built-in exactly
    // once.
    ASSERT_EQ(grouped.size(), 18);
    for (Temperaments builtIn : Temperaments::allCases())
        EXPECT_EQ(grouped.count(builtIn.temperament()), 1) << builtIn.temperament().name().toStdString();
    // Rousseau II heads the French group.
    EXPECT_EQ(temperamentGroups().at(4).at(0), Temperaments(Temperaments::ROUSSEAU_II).temperament());
}

TEST(TemperamentsTest, StoredFormRoundTrips)
{
    QList<Temperament> all;
    for (Temperaments builtIn : Temperaments::allCases())
        all.append(builtIn.temperament());
    // A custom one keeps whatever its file held, even eleven offsets.
    const Temperament custom("Mine", "mine.tmp", true, { 1.5, -2.25, 0, 0, 0, 0, 0, 0, 0, 0, 0.001 });
    all.append(custom);
    for (const Temperament& t : all)
        EXPECT_EQ(JsonData::decode<Temperament>(JsonData::encode(t).value()), t) << t.name().toStdString();

    // The custom value must differ from every built-in.
    for (Temperaments builtIn : Temperaments::allCases())
        EXPECT_NE(custom, builtIn.temperament());

    // The stored object uses the keys name, filename, custom and offsets, with custom as a JSON
    // boolean.
    const QJsonObject json = QJsonDocument::fromJson(JsonData::encode(custom).value()).object();
    EXPECT_EQ(json.value("name").toString(), "Mine");
    EXPECT_EQ(json.value("filename").toString(), "mine.tmp");
    EXPECT_TRUE(json.value("custom").isBool());
    EXPECT_EQ(json.value("offsets").toArray().size(), 11);
}

TEST(TemperamentsTest, DecodingNeedsAllFourKeysWithTheirTypes)
{
    const struct {
        const char* why;
        const char* json;
    } rejected[] = {
        { "no custom", R"({"name":"a","filename":"a","offsets":[0]})" },
        { "no name", R"({"filename":"a","custom":false,"offsets":[0]})" },
        { "no filename", R"({"name":"a","custom":false,"offsets":[0]})" },
        { "no offsets", R"({"name":"a","filename":"a","custom":false})" },
        { "custom as text", R"({"name":"a","filename":"a","custom":"false","offsets":[0]})" },
        { "custom as number", R"({"name":"a","filename":"a","custom":0,"offsets":[0]})" },
        { "offsets as object", R"({"name":"a","filename":"a","custom":false,"offsets":{"0":1}})" },
        { "offset as text", R"({"name":"a","filename":"a","custom":false,"offsets":[0,"1"]})" },
        { "offset null", R"({"name":"a","filename":"a","custom":false,"offsets":[null]})" },
        { "name as number", R"({"name":3,"filename":"a","custom":false,"offsets":[0]})" },
        { "not an object", R"("Equal Temperament")" },
        { "broken", R"({"name":)" },
    };
    // Each missing key, wrong type, null offset, non-object or truncated text decodes to nothing
    // rather than to a partial value.
    for (const auto& c : rejected)
        EXPECT_EQ(JsonData::decode<Temperament>(c.json), std::nullopt) << c.why;

    // Key order does not matter, extra keys are ignored, and an empty offsets array is accepted.
    EXPECT_EQ(JsonData::decode<Temperament>(R"({"offsets":[],"custom":true,"x":1,"filename":"f","name":"n"})"),
        Temperament("n", "f", true, {}));
}

} // namespace
