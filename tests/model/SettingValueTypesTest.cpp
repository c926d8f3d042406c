/*
 * Checks the small value types kept as settings against their raw values and JSON forms.
 * SessionsSort, TuningIndicatorLine and TunerComponent convert from integers and accept only
 * integers that name one of their cases. ToneGeneratorSounds keeps a fixed order that ties each
 * position to an exact display name and a waveform symbol. PracticeTrackerDB goes through JsonData
 * with its date as a seconds count from a reference instant, and decoding needs both keys with the
 * right JSON types.
 */
#include "model/PracticeTrackerDB.h"
#include "model/SessionsSort.h"
#include "model/ToneGeneratorSounds.h"
#include "model/TunerComponent.h"
#include "model/TuningIndicatorLine.h"
#include "platform/JsonCoding.h"

#include <QJsonDocument>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <unordered_set>

namespace {

// Each row tries one raw value on all three types, with nullopt where a type has no case. So
// SessionsSort covers 0 to 4, TuningIndicatorLine 0 to 2 and TunerComponent 0 to 1, and -1 and 5
// fall outside all three.
TEST(SettingValueTypesTest, IntegerRawValuesAcceptOnlyTheirCases)
{
    const struct {
        int raw;
        std::optional<SessionsSort> sort;
        std::optional<TuningIndicatorLine> line;
        std::optional<TunerComponent> component;
    } cases[] = {
        { -1, std::nullopt, std::nullopt, std::nullopt },
        { 0, SessionsSort::date, TuningIndicatorLine::connected, TunerComponent::ToneGenerator },
        { 1, SessionsSort::name, TuningIndicatorLine::disconnected, TunerComponent::Piano },
        { 2, SessionsSort::size, TuningIndicatorLine::none, std::nullopt },
        { 3, SessionsSort::type, std::nullopt, std::nullopt },
        { 4, SessionsSort::score, std::nullopt, std::nullopt },
        { 5, std::nullopt, std::nullopt, std::nullopt },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SessionsSort::fromRawValue(c.raw), c.sort) << c.raw;
        EXPECT_EQ(TuningIndicatorLine::fromRawValue(c.raw), c.line) << c.raw;
        EXPECT_EQ(TunerComponent::fromRawValue(c.raw), c.component) << c.raw;
        // Only SessionsSort is also checked going back from case to raw value.
        if (c.sort) {
            EXPECT_EQ(c.sort->rawValue(), c.raw);
        }
    }
}

// A TuningIndicatorLine encodes as a JSON number equal to its raw value and decodes back to the
// same case; TunerComponent is checked only for the round trip.
TEST(SettingValueTypesTest, IndicatorLineAndTunerComponentEncodeAsBareIntegers)
{
    for (TuningIndicatorLine line : TuningIndicatorLine::allCases()) {
        EXPECT_EQ(line.toJson(), QJsonValue(line.rawValue()));
        EXPECT_EQ(TuningIndicatorLine::fromJson(line.toJson()), line);
    }
    for (TunerComponent component : TunerComponent::allCases())
        EXPECT_EQ(TunerComponent::fromJson(component.toJson()), component);
    // Only whole numbers that name a case decode.
    for (const QJsonValue& json : { QJsonValue("1"), QJsonValue(1.5), QJsonValue(true), QJsonValue(), QJsonValue(7) }) {
        // A string "1", a fraction, a bool, a null value and the out-of-range 7 are all refused,
        // so decoding does not coerce types.
        EXPECT_EQ(TuningIndicatorLine::fromJson(json), std::nullopt);
        EXPECT_EQ(TunerComponent::fromJson(json), std::nullopt);
    }
}

// The order of allCases fixes positions 0 to 3. rawValue is the display name and is matched
// exactly, and waveformSymbol is the short lowercase form.
TEST(SettingValueTypesTest, WaveformsMatchTheirNameExactly)
{
    const struct {
        int position;
        ToneGeneratorSounds sound;
        const char* raw;
        const char* symbol;
    } cases[] = {
        { 0, ToneGeneratorSounds::triangle, "Triangle Wave", "triangle" },
        { 1, ToneGeneratorSounds::sine, "Sine Wave", "sine" },
        { 2, ToneGeneratorSounds::square, "Square Wave", "square" },
        { 3, ToneGeneratorSounds::saw, "Saw Wave", "saw" },
    };
    // The test stops here if the count differs, because the at() calls below depend on four
    // entries.
    ASSERT_EQ(ToneGeneratorSounds::allCases().size(), 4);
    for (const auto& c : cases) {
        EXPECT_EQ(ToneGeneratorSounds::allCases().at(c.position), c.sound);
        EXPECT_EQ(ToneGeneratorSounds::fromPosition(c.position), c.sound);
        EXPECT_EQ(c.sound.rawValue(), c.raw);
        EXPECT_EQ(ToneGeneratorSounds::fromRawValue(c.raw), c.sound);
        EXPECT_EQ(c.sound.waveformSymbol(), c.symbol);
    }
    // Near misses fail: a different letter case, a missing " Wave" suffix, or a leading space.
    for (const char* text : { "sine wave", "SINE WAVE", "Sine", "sine", " Sine Wave" })
        EXPECT_EQ(ToneGeneratorSounds::fromRawValue(text), std::nullopt) << text;
    EXPECT_EQ(ToneGeneratorSounds::fromPosition(4), std::nullopt);

    // Usable as keys of hashed containers.
    std::unordered_set<ToneGeneratorSounds> seen(
        ToneGeneratorSounds::allCases().begin(), ToneGeneratorSounds::allCases().end());
    // Adding a value already present leaves the size at 4, so equal cases hash and compare as
    // equal.
    seen.insert(ToneGeneratorSounds::sine);
    EXPECT_EQ(seen.size(), 4u);
}

// The record sits 10.5 s after the reference instant with a duration of 1800. The date goes out as
// a double in seconds, so the half second survives.
TEST(SettingValueTypesTest, PracticeRecordCountsSecondsFromTwoThousandOne)
{
    const PracticeTrackerDB record {
        QDateTime(QDate(2001, 1, 1), QTime(0, 0, 10, 500), QTimeZone::utc()),
        1800,
    };
    const QJsonObject json = QJsonDocument::fromJson(JsonData::encode(record).value()).object();
    EXPECT_DOUBLE_EQ(json.value("date").toDouble(), 10.5);
    EXPECT_EQ(json.value("lastDuration").toInt(), 1800);
    // Decoding the encoded bytes must give back an equal record, with the sub-second part intact.
    EXPECT_EQ(JsonData::decode<PracticeTrackerDB>(JsonData::encode(record).value()), record);

    // A moment before the reference gives a negative seconds count, and that must also survive the
    // round trip.
    const PracticeTrackerDB older { QDateTime(QDate(1999, 6, 30), QTime(12, 0), QTimeZone::utc()), 0 };
    EXPECT_EQ(JsonData::decode<PracticeTrackerDB>(JsonData::encode(older).value()), older);

    // A value another writer stored: 2024-01-01 00:00 UTC is 725760000 s after the reference.
    const std::optional<PracticeTrackerDB> decoded
        = JsonData::decode<PracticeTrackerDB>(R"({"date":725760000,"lastDuration":42})");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->date, QDateTime(QDate(2024, 1, 1), QTime(0, 0), QTimeZone::utc()));
    EXPECT_EQ(decoded->lastDuration, 42);
}

// Decoding gives nullopt when either key is missing, the date is a string, lastDuration has a
// fraction, the date is too large to be a time (1e300), the top level is an array, or the input is
// empty.
TEST(SettingValueTypesTest, PracticeRecordNeedsBothKeys)
{
    const char* rejected[] = {
        R"({"date":0})",
        R"({"lastDuration":3})",
        R"({"date":"2024-01-01","lastDuration":3})",
        R"({"date":0,"lastDuration":3.5})",
        R"({"date":1e300,"lastDuration":3})",
        R"([0,3])",
        "",
    };
    for (const char* json : rejected)
        EXPECT_EQ(JsonData::decode<PracticeTrackerDB>(json), std::nullopt) << json;

    // The fallback record is the Unix epoch with a duration of zero.
    const PracticeTrackerDB fallback = PracticeTrackerDB::fallback();
    EXPECT_EQ(fallback.date, QDateTime(QDate(1970, 1, 1), QTime(0, 0), QTimeZone::utc()));
    EXPECT_EQ(fallback.lastDuration, 0);
}

} // namespace
