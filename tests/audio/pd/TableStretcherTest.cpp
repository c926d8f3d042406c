// TableStretcher (tabstretch~): a table read at a moving position keeps its pitch at every
// speed, a still position holds the sound there, speed 1 is a plain read.
#include "audio/pd/TableStretcher.h"

#include "audio/MainPatchRender.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

using namespace RenderedAudio;

namespace {

constexpr int stretchRate = 48000;

// A note with a second and third harmonic: one rising zero crossing per period.
void addTableNote(
    std::vector<t_word>& table, double seconds, double frequency, double amplitude, int tableRate = stretchRate)
{
    const size_t start = table.size();
    const size_t frames = size_t(seconds * tableRate);
    table.resize(start + frames);
    for (size_t i = 0; i < frames; ++i) {
        const double phase = 2 * std::numbers::pi * frequency * double(i) / tableRate;
        table[start + i].w_float
            = float(amplitude * (std::sin(phase) + 0.3 * std::sin(2 * phase + 0.5) + 0.15 * std::sin(3 * phase + 1.0)));
    }
}

double centsOff(double frequency, double reference) { return 1200 * std::log2(frequency / reference); }

// The stretcher over a table, driven the way tabstretch~ is: a whole-numbered onset plus a
// small index signal, one 64-sample block at a time.
class TableStretcherTest : public ::testing::Test {
protected:
    void SetUp() override { stretcher.setSampleRate(stretchRate); }

    void use(const std::vector<t_word>& words, double tableRate = 1.0)
    {
        table = words;
        stretcher.setTable(table.data(), int(table.size()));
        stretcher.setRate(tableRate);
    }

    // Renders `frames` samples while the position moves from `from` by `speed` table samples
    // per output sample.
    std::vector<float> render(double from, double speed, int frames)
    {
        std::vector<float> out(static_cast<size_t>(frames));
        std::vector<t_sample> index(64);
        for (int done = 0; done < frames; done += 64) {
            const double onset = std::floor(from + done * speed);
            for (int i = 0; i < 64; ++i)
                index[size_t(i)] = float(from + (done + i) * speed - onset);
            std::vector<t_sample> block(64);
            stretcher.process(index.data(), onset, block.data(), 64);
            std::copy_n(block.begin(), std::min(64, frames - done), out.begin() + done);
        }
        return out;
    }

    std::vector<t_word> table;
    TableStretcher stretcher;
};

TEST_F(TableStretcherTest, GrainsAreTwoHopsOfAboutFiftyMilliseconds)
{
    EXPECT_EQ(stretcher.hop(), 2048);
    stretcher.setSampleRate(44100);
    EXPECT_EQ(stretcher.hop(), 2048);
    stretcher.setSampleRate(96000);
    EXPECT_EQ(stretcher.hop(), 4096);
    stretcher.setSampleRate(8000);
    EXPECT_EQ(stretcher.hop(), 256);
}

TEST_F(TableStretcherTest, AtSpeedOneTheGrainsLineUpIntoAPlainRead)
{
    std::vector<t_word> words;
    addTableNote(words, 2.0, 196.0, 0.4);
    use(words);
    stretcher.start();
    const std::vector<float> out = render(1000, 1.0, 48000);
    double worst = 0;
    for (size_t i = 0; i < out.size(); ++i)
        worst = std::max(worst, double(std::abs(out[i] - words[1000 + i].w_float)));
    EXPECT_LT(worst, 1e-5) << "the first hop begins as a plain read and every join finds the position itself";
    EXPECT_EQ(stretcher.lastShift(), 0);
}

TEST_F(TableStretcherTest, EverySpeedKeepsThePitchOfTheTable)
{
    std::vector<t_word> words;
    addTableNote(words, 8.0, 261.63 * std::pow(2.0, 20.0 / 1200), 0.4); // C4, 20 cents sharp
    use(words);
    for (double speed : { 0.25, 0.5, 0.75, 1.25, 1.5, 2.0, 3.0 }) {
        SCOPED_TRACE(speed);
        stretcher.start();
        const std::vector<float> out = render(2000, speed, 2 * stretchRate);
        EXPECT_NEAR(centsOff(fundamentalFrequency(out, stretchRate), 261.63), 20.0, 0.5);
        EXPECT_NEAR(rms(out), rms(render(2000, speed, stretchRate)), 0.02) << "a steady level";
        stretcher.stop();
    }
}

// A still position holds the note there at its level, steadily; also at the very start or
// end of the table (the play-head at 0 or 100 %), where the grains stay within the table
// rather than looping the silence beyond it with the note.
TEST_F(TableStretcherTest, AStillPositionHoldsTheNoteThereAtItsLevel)
{
    std::vector<t_word> words;
    addTableNote(words, 1.0, 220.0, 0.5);
    addTableNote(words, 1.0, 329.63, 0.2);
    use(words);
    struct Hold {
        double at; // seconds into the table
        double frequency;
    };
    const double end = double(words.size()) / stretchRate;
    for (const Hold& hold : { Hold { 0.5, 220.0 }, Hold { 1.5, 329.63 }, Hold { 0, 220.0 }, Hold { 0.002, 220.0 },
             Hold { end, 329.63 }, Hold { end - 0.002, 329.63 } }) {
        SCOPED_TRACE(hold.at);
        stretcher.start();
        // Held from the second hop on (the first is a plain read from the position).
        const std::vector<float> rendered = render(hold.at * stretchRate, 0.0, 3 * stretchRate);
        const std::vector<float> out(rendered.begin() + stretchRate / 4, rendered.end());
        EXPECT_NEAR(centsOff(fundamentalFrequency(out, stretchRate), hold.frequency), 0.0, 0.5);
        std::vector<float> there; // the table around the position
        for (double at = std::max(0.0, hold.at - 0.1); at < std::min(end, hold.at + 0.1); at += 1.0 / stretchRate)
            there.push_back(words[size_t(at * stretchRate)].w_float);
        EXPECT_NEAR(20 * std::log10(rms(out) / rms(there)), 0.0, 1.0);
        EXPECT_GT(steadiness(out, stretchRate / 100), 0.9) << "bursts, one a hop";
        stretcher.stop();
    }
}

// A pitch that slides (a glide, the swing of a vibrato) holds at the pitch it has at the
// play-head, not at one a little before or after it.
TEST_F(TableStretcherTest, AHeldGlideSoundsThePitchAtThePlayHead)
{
    for (double base : { 110.0, 800.0 }) {
        SCOPED_TRACE(base);
        // Rising 200 cents a second: 10 ms off the play-head would be 2 cents off.
        std::vector<t_word> words(size_t(3 * stretchRate));
        double phase = 0;
        for (size_t i = 0; i < words.size(); ++i) {
            const double cents = 200.0 * (double(i) / stretchRate - 1.0);
            phase += 2 * std::numbers::pi * base * std::pow(2.0, cents / 1200) / stretchRate;
            words[i].w_float = float(0.4 * std::sin(phase));
        }
        use(words);
        for (double at : { 1.0, 1.3 }) {
            stretcher.start();
            const std::vector<float> out = render(at * stretchRate, 0.0, 2 * stretchRate);
            const std::vector<float> held(out.begin() + stretchRate / 2, out.end());
            EXPECT_NEAR(centsOff(fundamentalFrequency(held, stretchRate), base), 200.0 * (at - 1.0), 1.0) << at;
            stretcher.stop();
        }
    }
}

TEST_F(TableStretcherTest, ATableAtAnotherRateKeepsItsOwnPitch)
{
    // A 24 kHz table read at 48 kHz: half a table sample per output sample at its pitch.
    std::vector<t_word> words;
    addTableNote(words, 6.0, 440.0, 0.4, 24000);
    use(words, 0.5);
    for (double speed : { 0.0, 0.25, 1.0 }) {
        SCOPED_TRACE(speed);
        stretcher.start();
        const std::vector<float> out = render(24000, speed, stretchRate);
        EXPECT_NEAR(centsOff(fundamentalFrequency(out, stretchRate), 440.0), 0.0, 0.5);
        stretcher.stop();
    }
}

TEST_F(TableStretcherTest, StoppedItIsSilentAndOutsideTheTableItReadsSilence)
{
    std::vector<t_word> words;
    addTableNote(words, 1.0, 220.0, 0.5);
    use(words);
    for (float value : render(100, 1.0, 4096))
        ASSERT_EQ(value, 0.0f) << "not started";
    stretcher.start();
    EXPECT_GT(rms(render(100, 1.0, 4096)), 0.1);
    stretcher.stop();
    for (float value : render(100, 1.0, 4096))
        ASSERT_EQ(value, 0.0f) << "stopped";

    stretcher.start();
    // Held, it plays the two hops around the position.
    for (float value : render(double(words.size() + 2 * stretcher.hop()), 0.0, 8192))
        ASSERT_EQ(value, 0.0f) << "past the end";
    for (float value : render(-20000, 0.0, 8192))
        ASSERT_EQ(value, 0.0f) << "before the start";
    use({});
    for (float value : render(100, 1.0, 4096))
        ASSERT_EQ(value, 0.0f) << "no table";
}

} // namespace
