/*
 * Checks two colour helpers from their tables of cases: reading hexadecimal text into an opaque
 * colour, and lightening a colour by a fixed amount after its components are scaled by its alpha.
 * Each test walks its own table in one loop. Hex cases compare red, green and blue one by one.
 */
#include "platform/gui/ColorUtilities.h"

#include <gtest/gtest.h>

namespace {

// One hex case; an empty rgb means the text must give no colour at all.
struct HexCase {
    const char* text;
    std::optional<std::array<int, 3>> rgb;
};

// After trimming, only text of six characters, with at most one leading '#', gives a colour.
// "12G456" scans as 0x12, so only blue gets 18.
TEST(ColorUtilitiesTest, ColourFromHexText)
{
    const HexCase cases[] = {
        { "#21CE98", std::array { 0x21, 0xCE, 0x98 } },
        { " 21ce98 \n", std::array { 0x21, 0xCE, 0x98 } },
        { "000000", std::array { 0, 0, 0 } },
        { "#FFF", std::nullopt },
        { "##21CE98", std::nullopt },
        { "21CE98AA", std::nullopt },
        { "", std::nullopt },
        // Only the leading hexadecimal digits count, like a hexadecimal scanner.
        { "12G456", std::array { 0, 0, 0x12 } },
        { "ZZZZZZ", std::array { 0, 0, 0 } },
    };
    for (const HexCase& c : cases) {
        const std::optional<QColor> colour = colorFromHex(QString::fromUtf8(c.text));
        // ASSERT rather than EXPECT, since the checks below dereference both optionals.
        ASSERT_EQ(colour.has_value(), c.rgb.has_value()) << c.text;
        if (!colour)
            continue;
        EXPECT_EQ(colour->red(), (*c.rgb)[0]) << c.text;
        EXPECT_EQ(colour->green(), (*c.rgb)[1]) << c.text;
        EXPECT_EQ(colour->blue(), (*c.rgb)[2]) << c.text;
        EXPECT_EQ(colour->alpha(), 255) << c.text;
    }
}

TEST(ColorUtilitiesTest, LightenedColourAddsTheAmountAfterScalingByAlpha)
{
    struct Case {
        QColor input;
        std::array<float, 3> expected;
    };
    // Each expected component is input times alpha plus 0.15, with alpha then set to 1: 0.4 × 0.5
    // + 0.15 = 0.35. At alpha 0 the components are not scaled, so 0.4 gives 0.55.
    const Case cases[] = {
        { QColor::fromRgbF(1, 0, 0, 1), { 1.15f, 0.15f, 0.15f } }, // not clamped
        { QColor::fromRgbF(0.4f, 0.2f, 0.8f, 0.5f), { 0.35f, 0.25f, 0.55f } },
        { QColor::fromRgbF(0.4f, 0.2f, 0.8f, 0.0f), { 0.55f, 0.35f, 0.95f } }, // fully transparent keeps its components
    };
    for (const Case& c : cases) {
        const std::optional<QColor> lightened = lightenedColor(c.input, 0.15);
        ASSERT_TRUE(lightened);
        float r, g, b, a;
        lightened->getRgbF(&r, &g, &b, &a);
        // Extended-range colours keep half-precision components.
        EXPECT_NEAR(r, c.expected[0], 2e-3);
        EXPECT_NEAR(g, c.expected[1], 2e-3);
        EXPECT_NEAR(b, c.expected[2], 2e-3);
        EXPECT_FLOAT_EQ(a, 1.0f);
    }
    // An invalid QColor gives no lightened colour.
    EXPECT_FALSE(lightenedColor(QColor(), 0.15));
}

}
