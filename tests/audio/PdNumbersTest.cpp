#include "audio/PdNumbers.h"

#include <gtest/gtest.h>
#include <limits>
#include <optional>

// Beats, subdivisions and states from the patch: truncated toward zero, nothing for values
// that have no int (their conversion would be undefined).
TEST(PdNumbersTest, WholeBeatTruncatesTowardZeroAndDropsWhatHasNoInt)
{
    struct Case {
        float value;
        std::optional<int> beat;
    };
    const float infinity = std::numeric_limits<float>::infinity();
    const Case cases[] = { { 3.0f, 3 }, { 3.9f, 3 }, { 1.5f, 1 }, { 0.2f, 0 }, { -0.7f, 0 }, { -2.5f, -2 },
        { 2147483520.0f, std::nullopt }, { -3e9f, std::nullopt }, { 3e9f, std::nullopt }, { 2147483392.0f, 2147483392 },
        { infinity, std::nullopt }, { -infinity, std::nullopt },
        { std::numeric_limits<float>::quiet_NaN(), std::nullopt } };
    for (const Case& c : cases)
        EXPECT_EQ(wholeBeat(c.value), c.beat) << c.value;
}
