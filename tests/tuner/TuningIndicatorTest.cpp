// The tuning indicator: needle, bands, range labels and the in-tune band's timing.
#include "tuner/TuningIndicator.h"

#include "TunerFixture.h"
#include "platform/VirtualScheduler.h"
#include "tuner/TuningIndicatorPlotView.h"

#include <QLabel>
#include <chrono>
#include <cmath>

using namespace std::chrono_literals;

namespace {

// Each test builds its own indicator on the shared tuner state from TunerTest. The indicator is
// given `clock` as its scheduler, so throttled readings wait for `clock.advance` rather than for
// real time.
class TuningIndicatorTest : public TunerTest {
protected:
    // An indicator whose cents axis is 316 points long, so the needle travels 300 (k = 8).
    void makeIndicator(bool verticalLayout = true)
    {
        // Setting bIndicatorHorizontal to true selects the layout these tests call vertical, where
        // the cents axis runs along the width; false selects the horizontal one, as
        // OrientationFollowsTheSettingAndShowsOneLayout checks. It is set before construction so
        // the new indicator starts in that layout.
        Settings::shared().bIndicatorHorizontal.setValue(verticalLayout);
        indicator = std::make_unique<TuningIndicator>();
        indicator->setScheduler(clock);
        if (verticalLayout)
            indicator->resize(316, 100);
        else
            indicator->resize(100, 316);
        indicator->show();
    }
    // Reads the moving triangle's top-left constraint for whichever orientation is current, so a
    // case can compare one number whatever the layout.
    float needle() const
    {
        return indicator->orientation == TuningIndicator::Orientation::vertical
            ? indicator->verticalTriangleMovingTopLeftConstraint
            : indicator->horizontalTriangleMovingTopLeftConstraint;
    }

    // Declared before `indicator`, and members are destroyed in reverse order, so the indicator
    // that was handed this clock is destroyed first.
    VirtualScheduler clock;
    std::unique_ptr<TuningIndicator> indicator;
};

TEST_F(TuningIndicatorTest, FullRangeNeedleReachesTheEndsAtFiftyCentsAndIsNotLimitedBeyond)
{
    struct Case {
        bool verticalLayout;
        float cents;
        float position;
    };
    // With the full range, 50 cents span half of the 300-point travel, which is 3 points per cent.
    // The vertical layout gives 150 + 3 × cents, so 75 cents gives 375, past the end and not
    // clamped. The horizontal layout runs the other way, 150 − 3 × cents, so 12.3 gives 113.1, and
    // the case expects exactly 113.
    const Case cases[] = {
        { true, -50, 0 },
        { true, 50, 300 },
        { true, 0, 150 },
        { true, 75, 375 },
        { false, 50, 0 },
        { false, -50, 300 },
        { false, 0, 150 },
        { false, 12.3f, 113 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "vertical layout " << c.verticalLayout << ", cents " << c.cents);
        // A fresh indicator is made for each case, so every reading is the first one it sees and
        // the layout comes from that case.
        makeIndicator(c.verticalLayout);
        indicator->update(c.cents);
        EXPECT_FLOAT_EQ(needle(), c.position);
        // Both triangles of the needle move together.
        if (c.verticalLayout)
            EXPECT_EQ(indicator->verticalTriangleMovingBottomLeftConstraint, c.position);
        else
            EXPECT_EQ(indicator->horizontalTriangleMovingBottomLeftConstraint, c.position);
    }
}

TEST_F(TuningIndicatorTest, OutOfTuneBandRunsFromTheCentreToTheNeedle)
{
    makeIndicator();
    // At −25 cents the band starts at the needle and runs right to the centre.
    indicator->update(-25);
    // The needle's centre is at 8 + 75 = 83, the axis centre at 158.
    EXPECT_EQ(indicator->verticalOutOfTuneViewWidthConstraint, 75);
    EXPECT_EQ(indicator->verticalOutOfTuneViewLeftConstraint, 83);
    // At +25 cents the band flips: its left edge stays at the axis centre, 158, and its width is
    // again 3 × 25 = 75.
    indicator->update(25);
    EXPECT_EQ(indicator->verticalOutOfTuneViewWidthConstraint, 75);
    EXPECT_EQ(indicator->verticalOutOfTuneViewLeftConstraint, 158);
    // The widget's own geometry is checked too, so the constraint values must actually reach the
    // laid-out view.
    EXPECT_EQ(indicator->verticalOutOfTuneView->geometry().left(), 158);
    EXPECT_EQ(indicator->verticalOutOfTuneView->geometry().width(), 75);
}

// With the fixed range the axis ends sit at 4 × tuningWidth (6 gives "+24", 10 gives "+40"); with
// the full range they stay at "+50". The centre band covers twice the tolerance. In the fixed
// range that is always a quarter of the axis, 75 points; in the full range it is 2 × 6 × 3 = 36
// points.
TEST_F(TuningIndicatorTest, FixedRangeLabelsAndCentreBandFollowTheTolerance)
{
    struct Case {
        int tuningWidth;
        float vibratoWidth;
        bool fixedRange;
        QString positive;
        float centreBand;
    };
    // Cents axis 300 points long in each case.
    const Case cases[] = {
        { 6, 0, true, "+24", 75 },
        { 10, 0, true, "+40", 75 },
        { 6, 0, false, "+50", 36 },
        // The vibrato allowance counts only with a width of 2: tol 3.5 gives 21 points.
        { 2, 1.5f, false, "+50", 21 },
        { 6, 1.5f, false, "+50", 36 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tuningWidth << " " << c.vibratoWidth << " " << c.fixedRange);
        Settings& settings = Settings::shared();
        settings.bIndicatorHorizontal.setValue(true);
        indicator = std::make_unique<TuningIndicator>();
        indicator->resize(300, 100);
        indicator->show();
        // The settings change after the indicator is shown, so the labels and the centre band must
        // follow setting changes without any reading.
        settings.tuningWidth.setValue(c.tuningWidth);
        settings.vibratoWidth.setValue(c.vibratoWidth);
        settings.bTunerRangeStatic.setValue(c.fixedRange);
        EXPECT_EQ(indicator->verticalCentsPositiveLabel->text(), c.positive);
        EXPECT_EQ(indicator->horizontalCentsPositiveLabel->text(), c.positive);
        EXPECT_EQ(indicator->verticalCentsNegativeLabel->text(), QString(c.positive).replace('+', '-'));
        EXPECT_EQ(indicator->verticalCenterViewWidthConstraint, c.centreBand);
    }
}

TEST_F(TuningIndicatorTest, FixedRangeNeedleIsHeldWithinItsTravel)
{
    Settings::shared().bTunerRangeStatic.setValue(true);
    makeIndicator();
    // pixelsPerCent = 316 * 0.25 / 12 = 6.583: 6 cents sit a quarter of the axis off centre.
    indicator->update(6);
    EXPECT_NEAR(needle(), 150 + 39.5f, 0.01f);
    // Beyond the axis ends the fixed range clamps the needle to 0 and 300, unlike the full range,
    // which let 75 cents reach 375.
    indicator->update(100);
    EXPECT_FLOAT_EQ(needle(), 300);
    indicator->update(-100);
    EXPECT_FLOAT_EQ(needle(), 0);
}

// A tolerance of 0 is run through both range modes and both layouts. Every derived position and
// width must stay finite, the positive label keeps its sign, and the trace is still drawn.
TEST_F(TuningIndicatorTest, ToleranceOfZeroGivesFinitePositions)
{
    Settings& settings = Settings::shared();
    settings.tuningWidth.setValue(0);
    for (bool fixedRange : { true, false }) {
        for (bool verticalLayout : { true, false }) {
            SCOPED_TRACE(testing::Message() << "fixed " << fixedRange << " vertical " << verticalLayout);
            settings.bTunerRangeStatic.setValue(fixedRange);
            // Four readings are above the three the plot view needs before it redraws. The history
            // is set before the indicator is made.
            setHistory({ { 0, 60, 1 }, { 3, 60, 1 }, { -2, 60, 1 }, { 0, 60, 1 } });
            makeIndicator(verticalLayout);
            // A nonzero time in tune brings the in-tune band's width into the check as well.
            TuningManager::shared().timeInTune = 500;
            for (float cents : { 0.0f, 3.0f, -2.0f }) {
                indicator->update(cents);
                for (float value : { needle(), indicator->verticalOutOfTuneViewWidthConstraint,
                         indicator->horizontalOutOfTuneViewLeftConstraint, indicator->verticalCenterViewWidthConstraint,
                         indicator->horizontalCenterViewWidthConstraint, indicator->inTuneWidth })
                    EXPECT_TRUE(std::isfinite(value)) << value;
            }
            EXPECT_TRUE(indicator->verticalCentsPositiveLabel->text().startsWith('+'));
            const QRectF trace = indicator->currentPlotView()->shape.path.boundingRect();
            EXPECT_TRUE(std::isfinite(trace.width()) && std::isfinite(trace.height()));
            EXPECT_FALSE(indicator->currentPlotView()->shape.path.isEmpty());
        }
    }
}

// The band shows only once timeInTune passes 30 ms. It grows linearly from its base of 2 × 6 × 3 =
// 36 to the full 300 over 3500 ms, then stays there: 1750 ms gives 36 + 264 / 2 = 168. At 31 ms
// the raw 38.34 appears in the constraint as a whole 38.
TEST_F(TuningIndicatorTest, InTuneBandAppearsAfterThirtyMillisecondsAndReachesFullLengthAtThreeAndAHalfSeconds)
{
    struct Case {
        qint64 timeInTune;
        bool shown;
        float width;
    };
    // Full range, tuning width 6, axis 300 points: the base is 36 points.
    const Case cases[] = {
        { 0, false, 36 },
        { 30, false, 36 },
        { 31, true, 38 },
        { 1750, true, 168 },
        { 3500, true, 300 },
        { 20000, true, 300 },
    };
    Settings::shared().bIndicatorHorizontal.setValue(true);
    indicator = std::make_unique<TuningIndicator>();
    indicator->resize(300, 100);
    indicator->show();
    // Each case sends a new offset, all inside the 6-cent tolerance, so no update repeats the
    // previous value.
    float cents = 0.1f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timeInTune);
        TuningManager::shared().timeInTune = c.timeInTune;
        indicator->update(cents += 0.1f);
        EXPECT_EQ(!indicator->verticalInTuneView->isHidden(), c.shown);
        EXPECT_TRUE(indicator->horizontalInTuneView->isHidden());
        if (c.shown) {
            EXPECT_EQ(indicator->verticalInTuneViewWidthConstraint, c.width);
            EXPECT_EQ(indicator->verticalInTuneView->width(), int(c.width));
        }
    }
}

// The base here is 2 × 2 × 3 = 12, from tuningWidth alone. The centre band instead adds the
// 1.5-cent vibrato allowance: 2 × 3.5 × 3 = 21.
TEST_F(TuningIndicatorTest, InTuneBaseUsesTheTuningWidthWithoutTheVibratoAllowance)
{
    Settings& settings = Settings::shared();
    settings.tuningWidth.setValue(2);
    settings.vibratoWidth.setValue(1.5f);
    indicator = std::make_unique<TuningIndicator>();
    indicator->resize(300, 100);
    indicator->show();
    TuningManager::shared().timeInTune = 31;
    indicator->update(1);
    EXPECT_NEAR(indicator->inTuneWidth, 12 + 288 * 31 / 3500.0f, 0.001f);
    EXPECT_EQ(indicator->verticalCenterViewWidthConstraint, 21);
}

TEST_F(TuningIndicatorTest, ReadingsPassAtMostThirtyTimesASecondWithTheLatestOfEachPeriod)
{
    makeIndicator();
    // After 100 ms of idle clock, the first reading passes at once: 10 cents puts the needle at
    // 150 + 30 = 180.
    clock.advance(100ms);
    ObservableValue<float>& lastOffset = TuningManager::shared().lastOffset;
    lastOffset.setValue(10);
    EXPECT_FLOAT_EQ(needle(), 180);
    clock.advance(10ms);
    lastOffset.setValue(20);
    lastOffset.setValue(-10);
    EXPECT_FLOAT_EQ(needle(), 180);
    // This is 34 ms after the first reading, past a thirtieth of a second (33.3 ms). Only the
    // latest held value, −10, is applied, giving 150 − 30 = 120; the 20 is never shown.
    clock.advance(24ms);
    EXPECT_FLOAT_EQ(needle(), 120);
    EXPECT_FLOAT_EQ(indicator->previousCentsOffset, -10);
}

TEST_F(TuningIndicatorTest, SameValueRedrawsTheTraceButLeavesTheNeedle)
{
    makeIndicator();
    setHistory({ { 0, 60 }, { 1, 60 }, { 2, 60 } });
    indicator->update(5);
    const QPainterPath first = indicator->verticalPlotView->shape.path;
    // The constraints are overwritten with −1 so the test can tell whether the next update writes
    // them again.
    indicator->verticalTriangleMovingTopLeftConstraint = -1;
    indicator->verticalOutOfTuneViewWidthConstraint = -1;
    setHistory({ { 0, 60 }, { 1, 60 }, { 2, 60 }, { -20, 60 } });
    // The same offset leaves the needle and the out-of-tune band untouched. The trace is still
    // rebuilt, and the new −20 reading changes its path.
    indicator->update(5);
    EXPECT_EQ(indicator->verticalTriangleMovingTopLeftConstraint, -1);
    EXPECT_EQ(indicator->verticalOutOfTuneViewWidthConstraint, -1);
    EXPECT_NE(indicator->verticalPlotView->shape.path, first);
}

TEST_F(TuningIndicatorTest, OrientationFollowsTheSettingAndShowsOneLayout)
{
    makeIndicator();
    EXPECT_FALSE(indicator->verticalView->isHidden());
    EXPECT_TRUE(indicator->horizontalView->isHidden());
    // Changing the setting on a live indicator switches its orientation, swaps which layout is
    // hidden and changes which plot view is current.
    Settings::shared().bIndicatorHorizontal.setValue(false);
    EXPECT_EQ(indicator->orientation, TuningIndicator::Orientation::horizontal);
    EXPECT_TRUE(indicator->verticalView->isHidden());
    EXPECT_FALSE(indicator->horizontalView->isHidden());
    EXPECT_EQ(indicator->currentPlotView(), indicator->horizontalPlotView);
}

TEST_F(TuningIndicatorTest, NeedleFollowsASizeChange)
{
    makeIndicator();
    setHistory({ { 0, 60 }, { 20, 60 }, { 50, 60 } });
    indicator->update(50);
    EXPECT_FLOAT_EQ(needle(), 300);
    // Resizing to 116 shrinks the travel to 100, and the needle is placed again from the last
    // offset with no new reading: 50 cents lands at the end, 100.
    indicator->resize(116, 100);
    EXPECT_FLOAT_EQ(needle(), 100);
}

} // namespace
