// The offset fields' formatter: what it shows and how it reads typed text, under an
// English and a German locale, and the text the save event gives the offsets.
#include "settings/TemperamentFormatter.h"

#include "settings/SettingsTunerAddTemperament.h"

#include <QLocale>
#include <gtest/gtest.h>
#include <optional>

namespace {

// The two locales differ in their decimal separator: a point in the United States English locale
// and a comma in the German one.
const QLocale english(QLocale::English, QLocale::UnitedStates);
const QLocale german(QLocale::German, QLocale::Germany);

} // namespace

// value() reads the point as a separator in both locales and the comma only in German. It then
// drops every other character, such as letters, spaces and a foreign comma. Text that still is no
// number gives 0. Only the empty field gives std::nullopt. For example, in English "-5,86543"
// loses its comma and reads as -586543.
TEST(TemperamentFormatterTest, ReadsTheLocalesSeparatorAndThePointAndDropsEverythingElse)
{
    // One text and what each locale's formatter should read from it.
    struct Case {
        QString text;
        std::optional<double> inEnglish;
        std::optional<double> inGerman;
    };
    const Case cases[] = {
        { "1,5", 15, 1.5 }, // an English comma is no separator and goes
        { "1.5", 1.5, 1.5 }, { "-5,86543", -586543, -5.86543 }, { "-5.86543", -5.86543, -5.86543 },
        { "12a3", 123, 123 }, { "+4", 4, 4 }, { " 7 ", 7, 7 }, { "1.200", 1.2, 1.2 },
        { "1.2.3", 0, 0 }, // still not a number after the sweep
        { "-", 0, 0 }, { "abc", 0, 0 }, { "--5", 0, 0 },
        { "", std::nullopt, std::nullopt }, // only an empty field is no value
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // A new formatter for each call, so no case can leave state behind for the next one.
        EXPECT_EQ(TemperamentFormatter(english).value(c.text), c.inEnglish);
        EXPECT_EQ(TemperamentFormatter(german).value(c.text), c.inGerman);
    }
}

// string() rounds to at most five fraction digits, drops trailing zeros and writes no group
// separators, as 1200 and 12345.5 show. -0.000001 rounds to zero and is written as a plain "0".
// readBack is the rounded value, not the input.
TEST(TemperamentFormatterTest, ShowsUpToFiveFractionDigitsWithoutGroupsAndReadsItsOwnTextBack)
{
    struct Case {
        double value;
        QString inEnglish;
        QString inGerman;
        double readBack;
    };
    const Case cases[] = {
        { -5.8654321, "-5.86543", "-5,86543", -5.86543 }, { 1200, "1200", "1200", 1200 },
        { 12345.5, "12345.5", "12345,5", 12345.5 }, { 0, "0", "0", 0 }, { 13.7, "13.7", "13,7", 13.7 },
        { -0.000001, "0", "0", 0 }, // rounds to nothing, and no "-0"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const TemperamentFormatter inEnglish(english);
        const TemperamentFormatter inGerman(german);
        EXPECT_EQ(inEnglish.string(c.value), c.inEnglish);
        EXPECT_EQ(inGerman.string(c.value), c.inGerman);
        // The round trip has to hold in each locale. German "12345,5" reads back as 12345.5 only
        // because the comma is that locale's separator.
        EXPECT_EQ(inEnglish.value(inEnglish.string(c.value)), c.readBack);
        EXPECT_EQ(inGerman.value(inGerman.string(c.value)), c.readBack);
    }
}

// cursorPosition() shifts the typed cursor by formatted length minus typed length. For "1,50" at 4
// becoming "1,5", that is 4 + (3 − 4) = 3. A shift that would go below 0 leaves the cursor at 0.
TEST(TemperamentFormatterTest, TheCursorMovesByTheChangeInLengthOrStays)
{
    struct Case {
        QString typed;
        int cursor;
        QString formatted;
        int expected;
    };
    const Case cases[] = {
        { "5", 1, "-5", 2 },
        { "-5", 2, "5", 1 },
        { "1,50", 4, "1,5", 3 },
        { "-5", 0, "5", 0 }, // -1 is no place in the field
        { "", 0, "0", 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Only the lengths matter in these cases, so the English formatter alone is used.
        EXPECT_EQ(TemperamentFormatter(english).cursorPosition(c.typed, c.cursor, c.formatted), c.expected);
    }
}

// offsetsText() writes each offset with the fewest digits that read back exactly. Whole numbers
// get ".0" and exponent forms are left as they are. 2^53 is still written in full, while 2^54 (the
// hex literal 0x1p54) switches to an exponent. 0.1 + 0.2 needs all seventeen significant digits.
TEST(TemperamentFormatterTest, SavedOffsetsReadBackExactlyAndAlwaysShowAFraction)
{
    struct Case {
        double value;
        QString text;
    };
    const Case cases[] = {
        { 0, "0.0" },
        { 2, "2.0" },
        { -5.5, "-5.5" },
        { 1e-05, "1e-05" },
        { 0.0001, "0.0001" },
        { -13.7, "-13.7" },
        { 0.1 + 0.2, "0.30000000000000004" },
        { 9007199254740992.0, "9007199254740992.0" },
        { 0x1p54, "1.8014398509481984e+16" },
        { -1e-300, "-1e-300" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(SettingsTunerAddTemperament::offsetsText({ c.value }), c.text);
    }
    // Several offsets keep their order and are joined by a comma and a space.
    EXPECT_EQ(SettingsTunerAddTemperament::offsetsText({ 0, 2, -5.5, 1e-05 }), "0.0, 2.0, -5.5, 1e-05");
}
