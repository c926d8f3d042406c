/*
 * Checks the tempo-marking model, the table it reads and the two metronome tables. The model picks
 * a row of the marking table for a tempo, whether given directly, received as a float, or sent
 * through the Pd dispatcher. It reads its starting tempo from a static tempo source and may
 * subscribe through a static tempo feed. The fixture resets both statics after each test. Other
 * tests cover moving through the rows with wrap-around and editing the selected row's texts.
 */
#include "model/TempoMarkings.h"

#include "audio/PatchMessages.h"
#include "audio/PdBase.h"
#include "audio/PdDispatcher.h"
#include "audio/PdTempoFeed.h"
#include "model/MetronomeTables.h"
#include "model/TempoMarking.h"

#include <QSignalSpy>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Both hooks are process-wide statics, so each test's settings tempo or feed would otherwise leak
// into the tests that follow.
class TempoMarkingsTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // With no source installed, a new TempoMarkings starts from the default settings tempo,
        // which is 60.
        TempoMarkings::setCurrentTempoSource(nullptr);
        // The dispatcher test installs a feed that lives on its stack; clearing the hook keeps
        // later constructions from reaching it after it is gone.
        TempoMarkings::setTempoFeed(nullptr);
    }
    // Replaces the settings tempo that a TempoMarkings reads when it is constructed, so only
    // markings created afterwards see `tempo`.
    static void useSettingsTempo(int tempo)
    {
        TempoMarkings::setCurrentTempoSource([tempo] { return tempo; });
    }
};

// The rows tile 0 to 300 without gaps, because each row's min equals the previous row's max; the
// lookup test decides which of two rows owns a shared boundary.
TEST_F(TempoMarkingsTest, TableRowsMeetAtSharedBoundaries)
{
    const QList<TempoMarking>& table = tempoMarkingTable();
    ASSERT_EQ(table.size(), 18);
    EXPECT_EQ(table.first(), (TempoMarking { "Larghissimo", "very, very slow", 0, 20 }));
    EXPECT_EQ(table.last(), (TempoMarking { "Super fast!", "Are you sure about this?", 240, 300 }));
    for (int row = 1; row < table.size(); ++row)
        EXPECT_EQ(table.at(row).min, table.at(row - 1).max) << table.at(row).name.toStdString();
}

// A tempo t selects the row with min < t <= max, and 0 selects row 0. For example, 20 stays in
// Larghissimo (0–20) and 21 moves to Grave (20–42). The current value is the row's max rather than
// the tempo given, so 120 reports Allegro's max.
TEST_F(TempoMarkingsTest, LookupGivesABoundaryTempoToTheLowerRow)
{
    TempoMarkings markings;
    const struct {
        int tempo;
        int row;
        const char* name;
    } cases[] = {
        { 0, 0, "Larghissimo" },
        { 20, 0, "Larghissimo" },
        { 21, 1, "Grave" },
        { 42, 1, "Grave" },
        { 43, 2, "Lento" },
        { 69, 4, "Adagio" },
        { 70, 5, "Adagietto" },
        { 120, 11, "Allegro" },
        { 240, 16, "Prestissimo" },
        { 241, 17, "Super fast!" },
        { 300, 17, "Super fast!" },
    };
    for (const auto& c : cases) {
        markings.updateTempoMarkingsWithTempo(c.tempo);
        EXPECT_EQ(markings.currentTempoMarkingIndex(), c.row) << c.tempo;
        EXPECT_EQ(markings.currentName(), c.name) << c.tempo;
        EXPECT_EQ(markings.currentValue(), tempoMarkingTable().at(c.row).max) << c.tempo;
        EXPECT_EQ(markings.currentTempoMarkingTempo(), tempoMarkingTable().at(c.row).max) << c.tempo;
    }
}

// Tempos outside 0–300, including negatives and INT_MAX, leave the previous row and its value
// (Adagio, 69) untouched instead of clamping to an end row.
TEST_F(TempoMarkingsTest, TemposNoRowCoversKeepTheSelection)
{
    TempoMarkings markings;
    markings.updateTempoMarkingsWithTempo(69);
    for (int tempo : { 301, 400, -1, std::numeric_limits<int>::max() }) {
        markings.updateTempoMarkingsWithTempo(tempo);
        EXPECT_EQ(markings.currentName(), "Adagio") << tempo;
        EXPECT_EQ(markings.currentDescription(), "slow and stately") << tempo;
        EXPECT_EQ(markings.currentValue(), 69) << tempo;
    }
}

TEST_F(TempoMarkingsTest, CreationSelectsTheSettingsTempo)
{
    {
        TempoMarkings markings; // the default settings tempo, 60
        EXPECT_EQ(markings.currentName(), "Larghetto");
    }
    useSettingsTempo(120);
    {
        TempoMarkings markings;
        EXPECT_EQ(markings.currentName(), "Allegro");
        EXPECT_EQ(markings.currentDescription(), "fast, quickly and bright");
    }
    // Above the top row nothing is selected until a covered tempo arrives or a row is set.
    useSettingsTempo(350);
    TempoMarkings markings;
    // With nothing selected, the index still reads 0, so only the empty name and zero value tell
    // this apart from Larghissimo.
    EXPECT_EQ(markings.currentTempoMarkingIndex(), 0);
    EXPECT_EQ(markings.currentName(), "");
    EXPECT_EQ(markings.currentDescription(), "");
    EXPECT_EQ(markings.currentValue(), 0);
    markings.updateTempoMarkingsWithTempo(300);
    EXPECT_EQ(markings.currentName(), "Super fast!");
}

// Indexes are not taken modulo 18. Any index past the end selects row 0, and any negative index
// selects row 17. So 1000 gives 0 and -5 gives 17, not 12. Next and previous wrap in the same way.
TEST_F(TempoMarkingsTest, IndexWrapsAtBothEnds)
{
    TempoMarkings markings;
    const struct {
        int requested;
        int selected;
    } cases[] = { { 0, 0 }, { 17, 17 }, { 18, 0 }, { 1000, 0 }, { -1, 17 }, { -5, 17 } };
    for (const auto& c : cases) {
        markings.setCurrentTempoMarkingIndex(c.requested);
        EXPECT_EQ(markings.currentTempoMarkingIndex(), c.selected) << c.requested;
        EXPECT_EQ(markings.currentName(), tempoMarkingTable().at(c.selected).name) << c.requested;
    }

    markings.setCurrentTempoMarkingIndex(17);
    markings.nextTempo();
    EXPECT_EQ(markings.currentName(), "Larghissimo");
    markings.prevTempo();
    EXPECT_EQ(markings.currentName(), "Super fast!");
    markings.prevTempo();
    EXPECT_EQ(markings.currentName(), "Prestissimo");
}

// Each text setter emits changed once. The row index and the row's tempo (Adagio's 69) stay as
// they were.
TEST_F(TempoMarkingsTest, SettingATextChangesOnlyThatText)
{
    TempoMarkings markings;
    markings.setCurrentTempoMarkingIndex(4);
    QSignalSpy changed(&markings, &TempoMarkings::changed);
    markings.setCurrentName("Slow");
    markings.setCurrentDescription("as you like");
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(markings.currentName(), "Slow");
    EXPECT_EQ(markings.currentDescription(), "as you like");
    EXPECT_EQ(markings.currentTempoMarkingIndex(), 4);
    EXPECT_EQ(markings.currentValue(), 69);
}

// The float is truncated toward zero before the lookup, so 20.99 becomes 20 and stays in
// Larghissimo rather than rounding up into Grave. NaN, the infinities and values past the table
// (1e12, 300500) are dropped and leave Adagio selected.
TEST_F(TempoMarkingsTest, ListenerTruncatesTheTempoAndIgnoresUnusableValues)
{
    TempoMarkings markings;
    markings.receiveTempo(120.9f);
    EXPECT_EQ(markings.currentName(), "Allegro");
    markings.receiveTempo(20.99f);
    EXPECT_EQ(markings.currentName(), "Larghissimo");

    markings.receiveTempo(69.0f);
    for (float value : { std::nanf(""), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
             1e12f, 300.5e3f }) {
        markings.receiveTempo(value);
        EXPECT_EQ(markings.currentName(), "Adagio") << value;
    }
    // -0.5 is not rejected as negative, because truncation makes it 0, which the first row covers.
    markings.receiveTempo(-0.5f); // truncates to 0
    EXPECT_EQ(markings.currentName(), "Larghissimo");
}

// Constructing a TempoMarkings with a feed installed adds one dispatcher listener on the tempo
// address, and destroying it removes that listener. Sent values are queued and reach the model
// only when the dispatcher is polled.
TEST_F(TempoMarkingsTest, FollowsTheSystemsOwnTempoSendsThroughTheDispatcher)
{
    const PdTempoFeed feed; // as start-up installs it
    TempoMarkings::setTempoFeed(&feed);
    PdDispatcher& dispatcher = PdDispatcher::shared();
    // Polling first delivers anything already queued, so the later poll carries only this test's
    // send.
    dispatcher.poll();
    const int before = dispatcher.listenerCount(patch::metronome::tempo);
    {
        TempoMarkings markings;
        EXPECT_EQ(dispatcher.listenerCount(patch::metronome::tempo), before + 1);
        EXPECT_EQ(markings.currentName(), "Larghetto");

        QSignalSpy changed(&markings, &TempoMarkings::changed);
        ASSERT_TRUE(PdBase::shared().sendFloat(120.9f, patch::metronome::tempo));
        EXPECT_EQ(markings.currentName(), "Larghetto") << "delivered on the next poll, not during the send";
        dispatcher.poll();
        EXPECT_EQ(markings.currentName(), "Allegro");
        EXPECT_EQ(changed.count(), 1);
    }
    EXPECT_EQ(dispatcher.listenerCount(patch::metronome::tempo), before);
}

// The click-sound names are checked at fixed positions because settings store sounds by index.
// Moving a name would change which sound a saved setting plays.
TEST(MetronomeTablesTest, ClickSoundsAndStandardTempos)
{
    const QStringList& sounds = clickSoundNames();
    ASSERT_EQ(sounds.size(), 37);
    // The settings defaults 0, 1 and 2 and positions the older settings file maps onto.
    EXPECT_EQ(sounds.mid(0, 3), QStringList({ "Classic 1", "Classic 2", "Classic 3" }));
    EXPECT_EQ(sounds.at(6), "Boom");
    EXPECT_EQ(sounds.at(11), "Digital 1");
    EXPECT_EQ(sounds.at(23), "Digital 13");
    EXPECT_EQ(sounds.at(24), "Hi Hat 1");
    EXPECT_EQ(sounds.at(30), "Ring");
    EXPECT_EQ(sounds.at(36), "Tambourine");
    EXPECT_EQ(QStringList(sounds).removeDuplicates(), 0);

    const QList<int>& tempos = standardTempos();
    ASSERT_EQ(tempos.size(), 48);
    EXPECT_EQ(tempos.first(), 10);
    EXPECT_EQ(tempos.at(13), 63);
    EXPECT_EQ(tempos.at(42), 215);
    EXPECT_EQ(tempos.last(), 300);
    EXPECT_TRUE(std::is_sorted(tempos.begin(), tempos.end()));
    // Sorted plus no equal neighbours means the 48 standard tempos strictly increase.
    EXPECT_EQ(std::adjacent_find(tempos.begin(), tempos.end()), tempos.end());
}

} // namespace
