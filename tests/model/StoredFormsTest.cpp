#include "model/Instruments.h"
#include "model/MusicalKey.h"
#include "model/Notation.h"
#include "model/PracticeTrackerDB.h"
#include "model/Temperaments.h"
#include "model/TunerComponent.h"
#include "model/TuningIndicatorLine.h"
#include "platform/JsonCoding.h"
#include "platform/UserDefaults.h"

#include <QTemporaryDir>
#include <QTimeZone>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// The settings store keeps these values as JSON data through JsonCoding; each must survive
// the trip and come back equal.
template <class T> void expectRoundTrip(const T& value, const char* what)
{
    const std::optional<QByteArray> data = JsonData::encode(value);
    ASSERT_TRUE(data) << what;
    EXPECT_EQ(JsonData::decode<T>(*data), value) << what << ": " << data->toStdString();
}

TEST(StoredFormsTest, ValueTypesTravelThroughTheSettingsJsonCoding)
{
    expectRoundTrip(Instruments(Instruments::FrenchHorn).instrument(), "instrument");
    expectRoundTrip(Instrument {}, "default instrument");
    expectRoundTrip(Temperaments(Temperaments::JUST).temperament(), "temperament");
    expectRoundTrip(Temperament("Mine", "mine.json", true, { 1.25, -3 }), "custom temperament");
    expectRoundTrip(
        PracticeTrackerDB { QDateTime(QDate(2026, 3, 1), QTime(8, 30), QTimeZone::utc()), 900 }, "practice record");
    expectRoundTrip(Notation(Notation::Northern_Eurpoean_IS), "notation");
    expectRoundTrip(MusicalKey(MusicalKey::AFLAT), "key");
    expectRoundTrip(TuningIndicatorLine(TuningIndicatorLine::none), "indicator line");
    expectRoundTrip(TunerComponent(TunerComponent::Piano), "tuner component");

    // A bare raw integer is the whole stored form of the two integer types.
    EXPECT_EQ(JsonData::encode(TunerComponent(TunerComponent::Piano)), QByteArray("1"));
    EXPECT_EQ(JsonData::decode<TunerComponent>("2"), std::nullopt);
    EXPECT_EQ(JsonData::decode<Instrument>("\"Tuba\""), std::nullopt);
    EXPECT_EQ(JsonData::decode<Temperament>("[]"), std::nullopt);
}

// The settings store writes every value type through the one shared coding: the stored
// text is the compact JSON of the type's form, and a value that JSON cannot hold (an
// offset that is not a number) is not stored, so the value stored before it stays.
TEST(StoredFormsTest, TheSettingsStoreWritesValueTypesThroughTheSharedCoding)
{
    QTemporaryDir dir;
    UserDefaults defaults(dir.path() + "/defaults.json");
    const Temperament just = Temperaments(Temperaments::JUST).temperament();
    defaults.set("temperament", just);
    defaults.set("transposition", Instruments(Instruments::FrenchHorn).instrument());
    defaults.set("practiceTrackerDB", PracticeTrackerDB { PracticeTrackerDB::referenceDate().addSecs(10), 1800 });

    EXPECT_EQ(defaults.value<QByteArray>("practiceTrackerDB"), QByteArray(R"({"date":10,"lastDuration":1800})"));
    EXPECT_EQ(defaults.value<QByteArray>("transposition"),
        JsonData::encode(Instruments(Instruments::FrenchHorn).instrument()));
    EXPECT_EQ(defaults.value<Temperament>("temperament"), just);

    defaults.set("temperament", Temperament("Broken", "broken", true, QList<double>(12, std::nan(""))));
    EXPECT_EQ(defaults.value<Temperament>("temperament"), just);
}

} // namespace
