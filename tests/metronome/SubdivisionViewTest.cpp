/*
 * Tests a row of eight numbered subdivision slots in a SubdivisionView. Each tap cycles a slot's
 * state, sends the state to that slot's receiver, logs it and restyles the slot. A count decides
 * how many slots are shown, and reports from the patch outline one slot. The fixture gives the
 * view a receiver suffix and an input source, shows four slots, and sizes the row. Helpers read
 * back what each slot's receiver was sent, read the border widths, and deliver a patch report
 * before turning the event loop.
 */
#include "metronome/SubdivisionView.h"

#include "audio/PatchMessages.h"
#include "audio/PdDispatcher.h"
#include "metronome/MetronomeTestSupport.h"
#include "platform/gui/ViewLayerProperties.h"

#include <QCoreApplication>
#include <QTest>
#include <limits>
#include <vector>

namespace {

// Receiver suffix given to the view's pdOut; one test resets pdOut to show that a view without it
// sends nothing.
const QString suffix = QStringLiteral("-subdivisionState");

class SubdivisionViewTest : public MetronomeTest {
protected:
    void SetUp() override
    {
        MetronomeTest::SetUp();
        // Both pdOut and the input source are set before any slot is tapped or any report is
        // delivered.
        view = std::make_unique<SubdivisionView>();
        view->pdOut = suffix;
        view->setPdIn(QString::fromLatin1(patch::metronome::subdivisionFromPatch));
        view->subdivisionCount = 4;
        // Setting subdivisionCount alone changes nothing shown; updateSubdivisions (or a layout
        // pass) applies it, here showing slots 1 to 4.
        view->updateSubdivisions();
        view->resize(375, 64);
    }

    // Slots are numbered from 1, so slot(1) is subdivisionButtons[0]; there is no bounds check, so
    // number must be 1 to 8.
    SubdivisionButton* slot(int number) const { return view->subdivisionButtons[number - 1]; }
    // Collects the first value of every message sent to slot number's receiver, in send order; an
    // accent tap then an off tap gives {2, 0}.
    std::vector<float> sentTo(int number) const
    {
        std::vector<float> values;
        for (const RecordingPdSender::Message& message : sender.to(patch::metronome::subdivisionState(number)))
            values.push_back(message.values.at(0));
        return values;
    }
    // One width per button in slot order: an outlined slot reads 4 and the others read 2.
    std::vector<qreal> borderWidths() const
    {
        std::vector<qreal> widths;
        for (SubdivisionButton* button : view->subdivisionButtons)
            widths.push_back(ViewLayerProperties::borderWidth(button));
        return widths;
    }
    // Reports are handled on a later turn of the main loop, so processEvents must run before the
    // outline can be checked.
    static void report(float subdivision)
    {
        PdDispatcher::shared().deliverFloat(patch::metronome::subdivisionFromPatch, subdivision);
        QCoreApplication::processEvents();
    }

    std::unique_ptr<SubdivisionView> view;
};

} // namespace

TEST_F(SubdivisionViewTest, ANewRowHasEveryNumberedSlotNormalAndHasSentNothing)
{
    // All eight buttons exist even though the fixture shows only four.
    ASSERT_EQ(view->subdivisionButtons.size(), 8);
    for (int n = 1; n <= 8; ++n) {
        EXPECT_EQ(slot(n)->subdivisionNumber, n);
        EXPECT_EQ(slot(n)->text(), QString::number(n));
        EXPECT_EQ(slot(n)->subDivisionState, SubdivisionButtonState::normal) << n;
        EXPECT_FALSE(view->accentHeightActive(n));
        // A normal slot's border uses the theme's text colour.
        EXPECT_EQ(ViewLayerProperties::borderColor(slot(n)), themeColor("Global.CG.textColor"));
    }
    // Building the row and applying the count send nothing and log nothing.
    EXPECT_TRUE(sender.messages.empty());
    EXPECT_TRUE(analytics->events.empty());
}

// Each tap cycles normal -> accent -> off -> normal, sends the new state to the slot's own
// receiver, logs it, and gives an accented slot (only) its taller height and tint border.
TEST_F(SubdivisionViewTest, TapsCycleTheStateSendItAndLogIt)
{
    struct Step {
        SubdivisionButtonState state;
        float sent;
        const char* logged;
        bool accentHeight;
        std::optional<QColor> border;
    };
    // From normal, four taps cover accent (2), off (0), normal (1), then accent again, so the wrap
    // back into the cycle is checked too.
    const std::vector<Step> steps {
        { SubdivisionButtonState::accent, 2, "Accent Subdivision", true, themeColor("Global.CG.tintColor") },
        { SubdivisionButtonState::off, 0, "Off Subdivision", false, QColor(Qt::transparent) },
        { SubdivisionButtonState::normal, 1, "Normal Subdivision", false, themeColor("Global.CG.textColor") },
        { SubdivisionButtonState::accent, 2, "Accent Subdivision", true, themeColor("Global.CG.tintColor") },
    };
    // The expected values pile up because sentTo and loggedButtons return the whole history, not
    // just the latest tap.
    std::vector<float> expectedSent;
    QStringList expectedLogged;
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        slot(3)->click();
        expectedSent.push_back(steps[i].sent);
        expectedLogged << steps[i].logged;
        EXPECT_EQ(slot(3)->subDivisionState, steps[i].state);
        EXPECT_EQ(sentTo(3), expectedSent);
        EXPECT_EQ(loggedButtons(), expectedLogged);
        EXPECT_EQ(view->accentHeightActive(3), steps[i].accentHeight);
        // targetHeight must match the button's accentHeight or normalHeight dynamic property,
        // whichever fits the state.
        EXPECT_EQ(view->targetHeight(3), slot(3)->property(steps[i].accentHeight ? "accentHeight" : "normalHeight"));
        EXPECT_EQ(ViewLayerProperties::borderColor(slot(3)), steps[i].border);
    }
    // Only slot 3's receiver heard anything, and the accent height is the taller one.
    EXPECT_EQ(sender.receivers().size(), 4u);
    EXPECT_GT(slot(3)->property("accentHeight").toInt(), slot(3)->property("normalHeight").toInt());
    // The first analytics event carries the page name "Metronome".
    EXPECT_TRUE(analytics->events[0].parameters.value("page_name") == "Metronome");
}

TEST_F(SubdivisionViewTest, WithoutAReceiverSuffixTapsCycleAndLogButSendNothing)
{
    // With pdOut cleared, a tap still changes state and logs, but nothing reaches any receiver.
    view->pdOut.reset();
    slot(2)->click();
    EXPECT_EQ(slot(2)->subDivisionState, SubdivisionButtonState::accent);
    EXPECT_TRUE(sender.messages.empty());
    EXPECT_EQ(loggedButtons(), QStringList { "Accent Subdivision" });
}

// The accent border follows a theme change; an off slot's clear border is not themed.
TEST_F(SubdivisionViewTest, BordersFollowTheThemeExceptTheClearOne)
{
    // Leaves slot 1 accented, slot 2 off after two taps, and slot 3 normal.
    slot(1)->click();
    slot(2)->click();
    slot(2)->click();
    // The expected colours are read after the theme loads, so they are the dark theme's colours.
    ASSERT_TRUE(ThemeManager::shared().loadTheme("OriginalDark"));
    EXPECT_EQ(ViewLayerProperties::borderColor(slot(1)), themeColor("Global.CG.tintColor"));
    EXPECT_EQ(ViewLayerProperties::borderColor(slot(2)), QColor(Qt::transparent));
    EXPECT_EQ(ViewLayerProperties::borderColor(slot(3)), themeColor("Global.CG.textColor"));
}

TEST_F(SubdivisionViewTest, TheCountShowsTheFirstSlotsAndHiddenSlotsKeepTheirStates)
{
    slot(3)->click(); // accent
    slot(4)->click();
    slot(4)->click(); // off
    // Clearing the sender means any message seen below could only come from changing the count.
    sender.clear();

    struct Case {
        int count;
        int shown;
    };
    // The shown count is the count clamped to 0..8: for example 12 shows 8, and both 0 and -3 show
    // none.
    for (const Case& c : std::vector<Case> { { 2, 2 }, { 4, 4 }, { 0, 0 }, { -3, 0 }, { 8, 8 }, { 12, 8 }, { 1, 1 } }) {
        view->subdivisionCount = c.count;
        view->updateSubdivisions();
        for (int n = 1; n <= 8; ++n)
            EXPECT_EQ(!slot(n)->isHidden(), n <= c.shown) << "count " << c.count << ", slot " << n;
    }
    // Going back to four shows that hiding slots kept their states and accent height and sent
    // nothing.
    view->subdivisionCount = 4;
    view->updateSubdivisions();
    EXPECT_EQ(slot(3)->subDivisionState, SubdivisionButtonState::accent);
    EXPECT_EQ(slot(4)->subDivisionState, SubdivisionButtonState::off);
    EXPECT_TRUE(view->accentHeightActive(3));
    EXPECT_TRUE(sender.messages.empty());
}

// The layout pass applies the count too, so a count set before the row is laid out holds.
TEST_F(SubdivisionViewTest, ALayoutPassAppliesTheCount)
{
    // The count is set without calling updateSubdivisions; showing the row and turning the loop
    // runs the layout pass that applies it.
    view->subdivisionCount = 2;
    view->resize(400, 64);
    view->show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(slot(2)->isHidden());
    EXPECT_TRUE(slot(3)->isHidden());
}

// Reports from the patch count from 1 and arrive through the metronome manager on a later
// turn of the main loop; only a number from 1 to 8 moves the outline.
TEST_F(SubdivisionViewTest, TheReportedSubdivisionIsOutlined)
{
    // The baseline after a report of 1: slot 1 outlined at width 4, the others at 2.
    const std::vector<qreal> firstThick { 4, 2, 2, 2, 2, 2, 2, 2 };
    struct Case {
        int subdivisionsPerBeat;
        float reported;
        std::vector<qreal> widths;
    };
    // Both 3 and 3.9 outline slot 3, so the fraction is dropped; 0, 9, -1, NaN and infinity leave
    // slot 1 outlined; with one subdivision per beat every outline is cleared.
    const std::vector<Case> cases {
        { 4, 3, { 2, 2, 4, 2, 2, 2, 2, 2 } },
        { 4, 3.9f, { 2, 2, 4, 2, 2, 2, 2, 2 } },
        { 8, 8, { 2, 2, 2, 2, 2, 2, 2, 4 } },
        { 4, 0, firstThick },
        { 4, 9, firstThick },
        { 4, -1, firstThick },
        { 4, std::numeric_limits<float>::quiet_NaN(), firstThick },
        { 4, std::numeric_limits<float>::infinity(), firstThick },
        // With one subdivision per beat nothing is outlined, and the old outline goes.
        { 1, 1, { 2, 2, 2, 2, 2, 2, 2, 2 } },
        { 1, 3, { 2, 2, 2, 2, 2, 2, 2, 2 } },
    };
    for (const Case& c : cases) {
        // Each case starts from the same state: four per beat, with slot 1 outlined.
        Settings::shared().subdivision = 4;
        report(1);
        ASSERT_EQ(borderWidths(), firstThick);
        Settings::shared().subdivision = c.subdivisionsPerBeat;
        // Delivered without turning the loop, so the next check can confirm the outline has not
        // moved yet.
        PdDispatcher::shared().deliverFloat(patch::metronome::subdivisionFromPatch, c.reported);
        // Not before the main loop turns.
        EXPECT_EQ(borderWidths(), firstThick) << c.reported;
        QCoreApplication::processEvents();
        EXPECT_EQ(borderWidths(), c.widths) << "per beat " << c.subdivisionsPerBeat << ", reported " << c.reported;
    }
    // Reports only change the outline; they never send.
    EXPECT_TRUE(sender.messages.empty());
}

TEST_F(SubdivisionViewTest, WithoutASourceReportsAreNotHeard)
{
    // With the source removed, a report of 2 outlines nothing, and every width stays at 2.
    view->setPdIn(std::nullopt);
    report(2);
    EXPECT_EQ(borderWidths(), std::vector<qreal>(8, 2.0));
}

TEST_F(SubdivisionViewTest, Screenshot)
{
    for (const char* theme : { "OriginalLight", "OriginalDark" }) {
        ASSERT_TRUE(ThemeManager::shared().loadTheme(theme));
        SubdivisionView row;
        row.pdOut = suffix;
        // Six slots are shown, so the screenshot includes slots beyond the default four.
        row.subdivisionCount = 6;
        row.updateSubdivisions();
        row.setAutoFillBackground(true);
        QPalette palette = row.palette();
        palette.setColor(QPalette::Window, themeColor("Global.backgroundColor"));
        row.setPalette(palette);
        row.resize(375, 72);
        row.show();
        row.subdivisionButtons[1]->click(); // accent
        row.subdivisionButtons[3]->click();
        row.subdivisionButtons[3]->click(); // off
        row.highlight(2);
        // Let the accent height animation finish.
        ASSERT_TRUE(QTest::qWaitFor([&] { return row.subdivisionButtons[1]->height() == row.targetHeight(2); }, 60000));
        EXPECT_TRUE(row.grab().save(outputPath(QString("subdivisions-%1").arg(theme))));
    }
}
