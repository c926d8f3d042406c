/*
 * Parameterized cases for ntof and fton, each run in a fresh harness. The box is created with its
 * arguments, the listed messages such as ref and tet go to the left inlet, and then one input
 * float is sent. After one block, exactly one value must arrive at wrapper 1, within a relative
 * 2e-6 of the expected value. The cases follow equal temperament around note 69: with reference
 * 415 and 19 steps, note 50 gives 207.5, half of 415. fton maps 0 and negative frequencies to
 * −1500.
 */
#include "audio/pd/PdObjectHarness.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

struct Conversion {
    const char* box;
    std::vector<std::pair<std::string, float>> messages; // sent before the input
    float input;
    float expected;
};

class NoteFrequencyTest : public ::testing::TestWithParam<Conversion> { };

TEST_P(NoteFrequencyTest, Converts)
{
    const Conversion c = GetParam();
    PdObjectHarness pd;
    ASSERT_TRUE(pd.isOpen());
    ASSERT_TRUE(pd.create(c.box));
    pd.connect(PdObjectHarness::control, 0, PdObjectHarness::object, 0);
    pd.connect(PdObjectHarness::object, 0, PdObjectHarness::outletA, 0);
    for (const auto& [selector, value] : c.messages)
        pd.sendMessage("ctl", selector, { value });
    pd.sendFloat("ctl", c.input);
    // One block of rendering polls the dispatcher, which delivers the converted value to the
    // listener.
    pd.renderSilence(64);
    const auto out = pd.valuesFrom(1);
    ASSERT_EQ(out.size(), 1u);
    // The tolerance scales with the expected value, so the −1500 case is checked as tightly as the
    // small frequencies.
    EXPECT_NEAR(out[0], c.expected, std::abs(c.expected) * 2e-6);
}

// The case "ntof 430 24 5" expects 81 to give 880, the same result as with no arguments.
INSTANTIATE_TEST_SUITE_P(Cases, NoteFrequencyTest,
    ::testing::Values(Conversion { "ntof", {}, 69, 440 }, Conversion { "ntof", {}, 81, 880 },
        Conversion { "ntof", {}, 60, 261.625565f }, Conversion { "ntof", {}, 0, 8.175799f },
        Conversion { "ntof", { { "tet", 24 } }, 69 + 24, 880 }, Conversion { "ntof", { { "ref", 442 } }, 69, 442 },
        Conversion { "ntof", { { "ref", 415 }, { "tet", 19 } }, 69 - 19, 207.5f },
        Conversion { "ntof 415", {}, 69, 415 }, Conversion { "ntof 440 19", {}, 88, 880 },
        Conversion { "ntof 430 24 5", {}, 81, 880 }, // three arguments: defaults
        Conversion { "fton", {}, 440, 69 }, Conversion { "fton", {}, 880, 81 },
        Conversion { "fton", {}, 261.625565f, 60 }, Conversion { "fton", {}, 0, -1500 },
        Conversion { "fton", {}, -440, -1500 }, Conversion { "fton", { { "tet", 24 } }, 880, 69 + 24 },
        Conversion { "fton", { { "ref", 442 } }, 442, 69 }, Conversion { "fton 415", {}, 830, 81 },
        Conversion { "fton 440 53", {}, 880, 69 + 53 }));

} // namespace
