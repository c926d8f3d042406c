// Session durations in words.
#include "model/Formatting.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// Fractions are cut off (0.9 gives 0 seconds, 7322.4 gives 2h 2m 2s). Zero units are left out
// (3605 gives "1 hour, 5 seconds"). Singular and plural follow the count, and hours never roll
// over into days (90000 gives 25 hours).
TEST(DateComponentsFormatterTest, FullStyleWritesEachNonZeroUnit)
{
    const std::pair<double, const char*> cases[] = {
        { 0, "0 seconds" },
        { 0.9, "0 seconds" },
        { 1, "1 second" },
        { 5, "5 seconds" },
        { 60, "1 minute" },
        { 61, "1 minute, 1 second" },
        { 125, "2 minutes, 5 seconds" },
        { 3600, "1 hour" },
        { 3605, "1 hour, 5 seconds" },
        { 3725, "1 hour, 2 minutes, 5 seconds" },
        { 7322.4, "2 hours, 2 minutes, 2 seconds" },
        { 90000, "25 hours" },
    };
    const DateComponentsFormatter formatter;
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(formatter.string(seconds).value_or("<none>").toStdString(), text) << seconds;
}

// Any negative value, even -0.1, gives no text, and so do NaN and both infinities.
TEST(DateComponentsFormatterTest, NegativeOrNonFiniteGivesNothing)
{
    const DateComponentsFormatter formatter;
    for (double seconds : { -5.0, -0.1, std::nan(""), double(INFINITY), -double(INFINITY) })
        EXPECT_FALSE(formatter.string(seconds)) << seconds;
}

// The largest allowed unit takes what the larger units would have held. With minutes and seconds,
// 3725 gives 62 minutes and 5 seconds. With hours alone, 3599 is cut to 0 hours and 7300 to 2
// hours. With no units allowed there is no result.
TEST(DateComponentsFormatterTest, LargestAllowedUnitHoldsTheRest)
{
    DateComponentsFormatter formatter;
    formatter.allowedUnits
        = unsigned(DateComponentsFormatter::Unit::minute) | unsigned(DateComponentsFormatter::Unit::second);
    EXPECT_EQ(formatter.string(3725).value(), "62 minutes, 5 seconds");
    formatter.allowedUnits = unsigned(DateComponentsFormatter::Unit::hour);
    EXPECT_EQ(formatter.string(3599).value(), "0 hours");
    EXPECT_EQ(formatter.string(7300).value(), "2 hours");
    formatter.allowedUnits = 0;
    EXPECT_FALSE(formatter.string(5));
}

} // namespace

// In abbreviated style the units are single letters joined by spaces. A zero shows in the smallest
// allowed unit: "0s" with seconds allowed, "0m" without.
TEST(DateComponentsFormatterTest, AbbreviatedStyleWritesUnitLetters)
{
    const struct {
        double seconds;
        bool secondsAllowed;
        const char* text;
    } cases[] = {
        { 0, true, "0s" },
        { 0, false, "0m" },
        { 59.9, true, "59s" },
        { 3725, true, "1h 2m 5s" },
        { 3725, false, "1h 2m" },
        { 3605, true, "1h 5s" },
    };
    for (const auto& c : cases) {
        DateComponentsFormatter formatter;
        formatter.unitsStyle = DateComponentsFormatter::UnitsStyle::abbreviated;
        if (!c.secondsAllowed)
            formatter.allowedUnits
                = unsigned(DateComponentsFormatter::Unit::hour) | unsigned(DateComponentsFormatter::Unit::minute);
        EXPECT_EQ(formatter.string(c.seconds).value_or(QStringLiteral("<none>")), QString(c.text)) << c.seconds;
    }
    // A negative value gives nothing in abbreviated style too.
    DateComponentsFormatter formatter;
    formatter.unitsStyle = DateComponentsFormatter::UnitsStyle::abbreviated;
    EXPECT_FALSE(formatter.string(-5).has_value());
}
