/*
 * Tests the history object by building it in the host patch at 44.1 kHz and sending numbers to its
 * left inlet, with 5 ms of silence rendered after each one. Averages are read from outlet wrapper
 * 1 and trends from wrapper 2. Each test makes its own harness through history(), so the object
 * starts empty. averagesOf returns only the averages caused by its own sends, so a test can call
 * it again and again. Logical time moves only when blocks are rendered, so advance() is what lets
 * values grow older than the window.
 */
#include "audio/pd/PdObjectHarness.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>

namespace {

constexpr int historyRate = 44100;
// Frames per render step; advance() rounds every wait up to whole blocks of this size.
constexpr int block = 64;

// A history in the host patch: numbers from "ctl", the window from "ctl1", the average
// to outlet wrapper 1 and the trend to wrapper 2.
std::unique_ptr<PdObjectHarness> history(const std::string& arguments)
{
    auto harness = std::make_unique<PdObjectHarness>(historyRate);
    EXPECT_TRUE(harness->isOpen());
    EXPECT_TRUE(harness->create("history " + arguments));
    harness->connect(PdObjectHarness::control, 0, PdObjectHarness::object, 0);
    harness->connect(PdObjectHarness::control1, 0, PdObjectHarness::object, 1);
    harness->connect(PdObjectHarness::object, 0, PdObjectHarness::outletA, 0);
    harness->connect(PdObjectHarness::object, 1, PdObjectHarness::outletB, 0);
    harness->renderSilence(block); // logical time moves on from where the engine was
    return harness;
}

void advance(PdObjectHarness& pd, double milliseconds)
{
    // Rounds up so the wait is never shorter than asked: 5 ms at 44100 Hz is 220.5 frames, about
    // 3.45 blocks, so 4 blocks (256 frames) are rendered.
    pd.renderSilence(static_cast<int>(std::ceil(milliseconds / 1000.0 * historyRate / block)) * block);
}

std::vector<float> averagesOf(PdObjectHarness& pd, const std::vector<float>& values)
{
    // Counts the averages that arrived earlier, so the slice below holds only those caused by
    // these sends.
    const size_t before = pd.valuesFrom(1).size();
    for (float value : values) {
        pd.sendFloat("ctl", value);
        // Rendering after each send delivers its average and spaces the values 5 ms apart, well
        // inside a 100 ms or 1000 ms window.
        advance(pd, 5);
    }
    const auto all = pd.valuesFrom(1);
    return { all.begin() + static_cast<long>(before), all.end() };
}

struct ModeCase {
    const char* mode; // message, or "" for the initial mode
    // Console line expected after the mode message; an empty string skips the check.
    const char* posted;
    std::vector<float> averages;
};

TEST(HistoryTest, AveragesByMode)
{
    for (const ModeCase& c :
        { ModeCase { "", "", { 1.0f, 1.5f, 2.0f } }, ModeCase { "linear", "history: linear", { 1.0f, 1.5f, 2.0f } },
            ModeCase { "geometric", "history: geometric", { 1.0f, std::sqrt(2.0f), std::cbrt(6.0f) } },
            // weights 1, 0 on 2, 1; then 2, 1, 0 on 3, 2, 1: (6 + 2) ÷ 3
            ModeCase { "weight", "history: weighted", { 1.0f, 2.0f, 8.0f / 3.0f } } }) {
        auto pd = history("1000");
        PdConsoleCapture console;
        // The empty case sends nothing, so the mode set at creation must give the same averages as
        // linear.
        if (*c.mode)
            pd->sendMessage("ctl", c.mode);
        if (*c.posted) {
            EXPECT_TRUE(console.contains(c.posted)) << c.mode;
        }
        const auto averages = averagesOf(*pd, { 1, 2, 3 });
        ASSERT_EQ(averages.size(), 3u) << c.mode;
        for (size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(averages[i], c.averages[i], 1e-4) << c.mode << " value " << i;
    }
}

TEST(HistoryTest, ValuesOlderThanTheWindowNoLongerCount)
{
    auto pd = history("100");
    EXPECT_EQ(averagesOf(*pd, { 4, 8 }), (std::vector<float> { 4, 6 }));
    // This moves 150 ms past a 100 ms window, so 4 and 8 no longer count: 9 is averaged alone, and
    // then 9 with 1 gives 5.
    advance(*pd, 150);
    EXPECT_EQ(averagesOf(*pd, { 9 }), (std::vector<float> { 9 })) << "alone again";
    EXPECT_EQ(averagesOf(*pd, { 1 }), (std::vector<float> { 5 }));
}

TEST(HistoryTest, GeometricModeReplacesAZeroForGood)
{
    auto pd = history("1000");
    pd->sendMessage("ctl", "geometric");
    const auto geometric = averagesOf(*pd, { 0, 4 });
    EXPECT_EQ(geometric[0], 0.0f) << "a single value is its own average";
    // The zero is stored as 0.001, so the mean of it and 4 is sqrt(0.004), about 0.063, rather
    // than 0.
    EXPECT_NEAR(geometric[1], std::sqrt(0.001 * 4), 1e-5);
    pd->sendMessage("ctl", "linear");
    EXPECT_NEAR(averagesOf(*pd, { 8 })[0], (0.001 + 4 + 8) / 3, 1e-4) << "the stored zero stays 0.001";
}

TEST(HistoryTest, TheRingKeepsThe1024Newest)
{
    for (const char* mode : { "linear", "weight" }) {
        auto pd = history("60000");
        pd->sendMessage("ctl", mode);
        const size_t before = pd->valuesFrom(1).size();
        for (int v = 1; v <= 1030; ++v) {
            pd->sendFloat("ctl", static_cast<float>(v));
            PdDispatcher::shared().poll(); // the engine's message queue holds about 200 of these
        }
        pd->renderSilence(block);
        const auto averages = pd->valuesFrom(1);
        // One average is expected for every value sent, even after the ring has filled.
        ASSERT_EQ(averages.size() - before, 1030u);

        // Live: 7 … 1030, the newest weighing 1023 and the oldest 0.
        double expected = 0;
        if (std::string(mode) == "linear") {
            for (int v = 7; v <= 1030; ++v)
                expected += v / 1024.0;
        } else {
            for (int v = 7; v <= 1030; ++v)
                expected += (v - 7) * static_cast<double>(v);
            // Weights 0 to 1023 sum to 1024·1023/2 = 523776, which divides the weighted sum.
            expected /= 1024.0 * 1023.0 / 2.0;
        }
        // The tolerance is relative, because the expected averages are near 1000.
        EXPECT_NEAR(averages.back(), expected, expected * 1e-5) << mode;
    }
}

TEST(HistoryTest, ResetEmptiesButKeepsModeAndWindow)
{
    auto pd = history("1000");
    pd->sendMessage("ctl", "weight");
    averagesOf(*pd, { 4, 8 });
    pd->sendMessage("ctl", "reset");
    // Reset drops 4 and 8, but weight mode stays: 2 alone gives 2, and then 2 has weight 0 beside
    // 6, giving 6.
    EXPECT_EQ(averagesOf(*pd, { 2, 6 }), (std::vector<float> { 2, 6 })) << "weighted: the newest only";
}

TEST(HistoryTest, TrendOncePerWindow)
{
    auto pd = history("100"); // the first trend came with the first block: steady at 0
    pd->sendFloat("ctl", 5);
    advance(*pd, 100); // rising
    advance(*pd, 100); // steady
    pd->sendFloat("ctl", 1);
    advance(*pd, 100); // falling
    // One trend per 100 ms window: 0 from the first block, 1 after 5 arrived, 0 when nothing
    // changed, and −1 after the drop to 1.
    EXPECT_EQ(pd->valuesFrom(2), (std::vector<float> { 0, 1, 0, -1 }));
}

TEST(HistoryTest, RightInletAndTimeMessageSetTheWindowAndRestartTheTrend)
{
    auto pd = history("1000");
    EXPECT_EQ(averagesOf(*pd, { 2, 4 }), (std::vector<float> { 2, 3 }));
    // Once the window is 1 ms, the earlier 2 and 4 are out of it, so 6 is averaged alone.
    pd->sendFloat("ctl1", 0); // below 2: 1 ms
    EXPECT_EQ(averagesOf(*pd, { 6 }), (std::vector<float> { 6 }));

    const size_t trends = pd->valuesFrom(2).size();
    pd->sendMessage("ctl", "time", { 1000 });
    pd->renderSilence(block);
    EXPECT_EQ(pd->valuesFrom(2).size(), trends + 1) << "the trend restarts at once";
    // 7 is the mean of 6 and 8 alone, so values that fell out under the 1 ms window stay gone
    // after the window widens again.
    EXPECT_EQ(averagesOf(*pd, { 8 }), (std::vector<float> { 7 }));
}

TEST(HistoryTest, CreationWindowIsClamped)
{
    {
        PdConsoleCapture console;
        auto pd = history("70000");
        // 70000 ms is above the limit, and the object posts that it clamps to 60000.
        EXPECT_TRUE(console.contains("history: set number time to 60000"));
    }
    {
        PdConsoleCapture console;
        auto pd = history("0"); // 1 ms
        EXPECT_FALSE(console.contains("history: set number time to 60000"));
        // With the 1 ms window, values 5 ms apart never share it, so each is its own average.
        EXPECT_EQ(averagesOf(*pd, { 3, 5 }), (std::vector<float> { 3, 5 }));
    }
}

} // namespace
