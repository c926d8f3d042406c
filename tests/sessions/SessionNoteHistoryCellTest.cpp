// A note statistics row: its name, numbers and colours, and its envelope chart.
#include "sessions/SessionNoteHistoryCell.h"

#include "SessionsFixture.h"
#include "audio/TuningManager.h"
#include "platform/gui/CombinedChartView.h"
#include "sessions/MyFillFormatter.h"
#include "support/DrawnFill.h"
#include "ui/ViewAlpha.h"

#include <QLabel>
#include <chrono>
#include <cmath>
#include <limits>

using namespace std::chrono_literals;

namespace {

// Each test builds its cells through row() and note() below, on the fixture's virtual scheduler,
// so any chart animation a cell starts runs only when the test moves that clock.
class SessionNoteHistoryCellTest : public SessionsFixture {
protected:
    // The scheduler is set before configure, so the chart's grow-in that configure starts is
    // queued on the test clock and not on a real timer. The cell is sized and shown before it gets
    // its note, so configure lays out against the 375 by 144 row.
    std::unique_ptr<SessionNoteHistoryCell> row(const NoteHistory& note)
    {
        auto cell = std::make_unique<SessionNoteHistoryCell>();
        cell->attackSustainReleaseGraphView->setScheduler(scheduler_);
        cell->resize(375, 144);
        cell->show(); // a hidden widget hears of its size only when shown
        cell->noteHistory = note;
        cell->configure();
        return cell;
    }

    // The defaults give an ordinary row: 50 percent in tune, 1 cent sharp, played three times.
    // Each test overrides only the field it checks.
    static NoteHistory note(qint64 number, double percent = 50, float deviation = 1)
    {
        NoteHistory history;
        history.note = number;
        history.percentInTune = percent;
        history.averageDeviation = deviation;
        history.playCount = 3;
        return history;
    }
};

// The octave is checked as the digits after the name. Two cases show how it comes out: note 69
// under transposition 2 gives pitch class 7 in octave 4, and note 3 under transposition 5 wraps
// round to pitch class 10 while its octave stays -1, as for note 0.
TEST_F(SessionNoteHistoryCellTest, NamesTheNoteInTheTranspositionWithItsOctave)
{
    struct Case {
        qint64 note;
        int transposition;
        int pitchClass;
        const char* octave;
    };
    // The expected text is the tuning manager's name for the pitch class followed by the octave.
    // That way the cases depend on the name table only through the two entries pinned below.
    const Case cases[] = {
        { 69, 0, 9, "4" }, // A4
        { 69, 2, 7, "4" }, // G4
        { 60, 0, 0, "4" },
        { 11, 0, 11, "0" },
        { 5, 0, 5, "0" },
        { 12, 0, 0, "0" },
        { 0, 0, 0, "-1" },
        { 3, 5, 10, "-1" }, // below the transposition: named after pitch class 10
        { 127, 0, 7, "9" },
    };
    for (const Case& c : cases) {
        setTransposition(c.transposition);
        auto cell = row(note(c.note));
        EXPECT_EQ(cell->noteLabel->text(), TuningManager::note(c.pitchClass).name + QLatin1String(c.octave))
            << c.note << " - " << c.transposition;
    }
    // These two pin the table the cases lean on. If the names change, the test fails here instead
    // of agreeing with itself.
    EXPECT_EQ(TuningManager::note(9).name, "A");
    EXPECT_EQ(TuningManager::note(7).name, "G");

    setTransposition(0);
    // A note number one past int's maximum gives an empty label, not a wrapped or cut-down name.
    EXPECT_EQ(row(note(qint64(std::numeric_limits<int>::max()) + 1))->noteLabel->text(), "");
}

// Percent, deviation text and colour each follow their own rule. Percent is cut down, not rounded
// (99.99 shows "99%"). A NaN or huge percent shows "0%". Exactly 100 percent reads "In Tune"
// whatever the deviation. The colour still follows the deviation against the tuning width, with
// the boundary out of tune (-6 at width 6). A deviation of zero reads "0.0 sharp", and -0.04 reads
// "0.0 flat".
TEST_F(SessionNoteHistoryCellTest, PercentDeviationAndColourFollowTheirOwnRules)
{
    struct Case {
        double percent;
        float deviation;
        int tuningWidth;
        const char* percentText;
        const char* deviationText;
        const char* colour;
    };
    const Case cases[] = {
        { 99.99, -3.26f, 6, "99%", "3.3 flat", "Tuner.targetTuneColor" },
        { 99.99, 3.26f, 6, "99%", "3.3 sharp", "Tuner.targetTuneColor" },
        { 100, 12, 6, "100%", "In Tune", "Tuner.outTuneColor" },
        { 100, 0, 6, "100%", "In Tune", "Tuner.targetTuneColor" },
        { 40, 0, 6, "40%", "0.0 sharp", "Tuner.targetTuneColor" },
        { 40, -0.04f, 6, "40%", "0.0 flat", "Tuner.targetTuneColor" },
        { 40, -6, 6, "40%", "6.0 flat", "Tuner.outTuneColor" },
        { 40, 5.99f, 2, "40%", "6.0 sharp", "Tuner.outTuneColor" }, // width 2 without vibrato: 2 cents
        { 40, std::nanf(""), 6, "40%", "nan sharp", "Tuner.outTuneColor" },
        { std::nan(""), 1, 6, "0%", "1.0 sharp", "Tuner.targetTuneColor" },
        { 1e30, 1, 6, "0%", "1.0 sharp", "Tuner.targetTuneColor" },
    };
    for (const Case& c : cases) {
        // Vibrato width 0 keeps the tolerance equal to the tuning width, so the width 2 case uses
        // 2 cents, and 5.99 is out of tune.
        setTolerance(c.tuningWidth, 0);
        auto cell = row(note(60, c.percent, c.deviation));
        EXPECT_EQ(cell->percentLabel->text(), QLatin1String(c.percentText)) << c.percent;
        EXPECT_EQ(cell->deviationLabel->text(), QLatin1String(c.deviationText)) << c.deviation;
        // Both labels must be painted in the same colour, which is chosen by the deviation even
        // for the percent label.
        EXPECT_EQ(drawnFill(cell->deviationLabel), themeColor(c.colour)) << c.deviationText << " " << c.colour;
        EXPECT_EQ(drawnFill(cell->percentLabel), themeColor(c.colour)) << c.percentText << " " << c.colour;
    }
}

// A count of zero or below leaves the label empty. A count of 1 takes the singular. The label is
// faint at 0.4 alpha whether or not it has text.
TEST_F(SessionNoteHistoryCellTest, PlayCountReadsInWordsAndStaysFaint)
{
    const std::pair<qint64, const char*> cases[] = {
        { -1, "" },
        { 0, "" },
        { 1, "Played 1 time" },
        { 2, "Played 2 times" },
    };
    for (const auto& [count, text] : cases) {
        NoteHistory history = note(60);
        history.playCount = count;
        auto cell = row(history);
        EXPECT_EQ(cell->playCountLabel->text(), QLatin1String(text));
        EXPECT_DOUBLE_EQ(ViewAlpha::get(cell->playCountLabel), 0.4);
    }
}

// The chart clamps each point to plus or minus 18: attack 40 is drawn at 18, and sustain -25 is
// drawn at -18. The labels still show the raw value, signed and rounded to one decimal: 40 reads
// "+40.0", 0 reads "0.0" with no sign, and -0.04 reads "-0.0".
TEST_F(SessionNoteHistoryCellTest, EnvelopeIsClampedButItsLabelsAreNot)
{
    struct Case {
        double attack;
        double drawn;
        const char* text;
    };
    const Case cases[] = {
        { 40, 18, "Attack +40.0" },
        { -40, -18, "Attack -40.0" },
        { 2.04, 2.04, "Attack +2.0" },
        { -1.96, -1.96, "Attack -2.0" },
        { 0, 0, "Attack 0.0" },
        { -0.04, -0.04, "Attack -0.0" },
    };
    for (const Case& c : cases) {
        NoteHistory history = note(60);
        history.averageAttackDeviation = c.attack;
        history.averageSustainDeviation = -25;
        history.averageReleaseDeviation = 3.26;
        auto cell = row(history);
        EXPECT_EQ(cell->attackLabel->text(), QLatin1String(c.text));
        EXPECT_EQ(cell->sustainLabel->text(), "Sustain -25.0");
        EXPECT_EQ(cell->releaseLabel->text(), "Release +3.3");
        // There is one data set, "Results", with four points at fixed x. Sustain supplies both
        // middle points, at 1.2 and 4.8 on the 0 to 6 x axis.
        const auto& sets = cell->attackSustainReleaseGraphView->data();
        ASSERT_EQ(sets.size(), 1u);
        EXPECT_EQ(sets[0].label(), "Results");
        const auto& entries = sets[0].entries();
        ASSERT_EQ(entries.size(), 4u);
        const double xs[] = { 0.3, 1.2, 4.8, 5.7 };
        const double ys[] = { c.drawn, -18, -18, 3.26 };
        for (int i = 0; i < 4; ++i) {
            EXPECT_DOUBLE_EQ(entries[i].x, xs[i]);
            EXPECT_DOUBLE_EQ(entries[i].y, ys[i]) << c.attack << " entry " << i;
        }
    }
}

// The y axis runs from -27 to 27 and the x axis from 0 to 6. A dashed line at zero, drawn behind
// the data, marks the centre.
TEST_F(SessionNoteHistoryCellTest, ChartIsSetUpOnceAndFilledToZeroWithTheThemeGradient)
{
    auto cell = row(note(60));
    CombinedChartView* chart = cell->attackSustainReleaseGraphView;
    EXPECT_EQ(chart->leftAxis.axisMinimum, -27);
    EXPECT_EQ(chart->leftAxis.axisMaximum, 27);
    EXPECT_EQ(chart->xAxis.axisMinimum, 0);
    EXPECT_EQ(chart->xAxis.axisMaximum, 6);
    EXPECT_TRUE(chart->leftAxis.drawLimitLinesBehindData);
    ASSERT_EQ(chart->leftAxis.limitLines.size(), 1u);
    const ChartLimitLine& centre = chart->leftAxis.limitLines[0];
    EXPECT_EQ(centre.limit, 0);
    EXPECT_EQ(centre.label, "Center");
    EXPECT_EQ(centre.lineWidth, 1);
    EXPECT_EQ(centre.lineDashLengths, std::vector<double>({ 3 }));
    EXPECT_EQ(centre.lineColor, themeColor("Tuner.targetTuneColor"));

    // The fill formatter makes the area fill toward y = 0. A vertical gradient at 90 degrees puts
    // the in-tune colour at its middle stop, 0.5, with the out-of-tune colour at 0.3 and 0.7.
    const LineChartDataSet& results = chart->data().at(0);
    EXPECT_TRUE(results.drawFilledEnabled);
    EXPECT_EQ(results.fillAlpha, 1);
    EXPECT_EQ(results.lineWidth, 0);
    EXPECT_EQ(results.mode, LineChartDataSet::Mode::horizontalBezier);
    ASSERT_TRUE(results.fillFormatter);
    EXPECT_EQ(chart->fillLinePosition(results), 0);
    ASSERT_TRUE(results.fill);
    EXPECT_EQ(results.fill->angle, 90);
    EXPECT_EQ(results.fill->locations, std::vector<double>({ 0.3, 0.5, 0.7 }));
    const std::vector<QColor> colours
        = { themeColor("Tuner.outTuneColor"), themeColor("Tuner.targetTuneColor"), themeColor("Tuner.outTuneColor") };
    EXPECT_EQ(results.fill->colors, colours);

    // Each configure reads the theme's colours again and replays the grow-in; the
    // centre line keeps the colour it was given.
    ASSERT_TRUE(ThemeManager::shared().loadTheme(QStringLiteral("OriginalDark")));
    // By 2 s the first grow-in has finished, so phaseY is 1. The next configure restarts it from
    // 0.
    scheduler_.advanceTo(2s);
    EXPECT_EQ(chart->phaseY(), 1);
    cell->configure();
    EXPECT_EQ(chart->phaseY(), 0);
    EXPECT_EQ(chart->data().at(0).fill->colors.at(1), themeColor("Tuner.targetTuneColor"));
    EXPECT_EQ(chart->leftAxis.limitLines[0].lineColor, centre.lineColor);
    // Half-way (on the 16 ms frame nearest below it), ease-in-out sine has nearly half.
    scheduler_.advance(496ms);
    // The grow-in lasts one second, so 496 ms gives progress 0.496. Ease-in-out sine turns that
    // into (1 - cos(0.496 pi)) / 2, just under a half.
    EXPECT_NEAR(chart->phaseY(), (1 - std::cos(M_PI * 0.496)) / 2, 1e-9);
}

// The theme has only a text colour. With that, the envelope draws as a line with positive width
// and no fill, and the centre line falls back to black.
TEST_F(SessionNoteHistoryCellTest, ThemeWithoutColoursDrawsABareEnvelopeAndABlackCentre)
{
    ThemeManager::shared().setTheme(
        QVariantMap { { "Global", QVariantMap { { "textColor", "#112233" } } } }, QStringLiteral("Sparse"));
    auto cell = row(note(60));
    CombinedChartView* chart = cell->attackSustainReleaseGraphView;
    EXPECT_EQ(chart->leftAxis.limitLines.at(0).lineColor, QColor(Qt::black));
    const LineChartDataSet& results = chart->data().at(0);
    EXPECT_FALSE(results.drawFilledEnabled);
    EXPECT_GT(results.lineWidth, 0);
}

// The card's path is inset by 8 at the left, top and right and sits flush at the bottom. At 375 by
// 144 it covers (8, 8, 359, 136). The shadow uses the same path, and the chart stays inside the
// right margin after each resize.
TEST_F(SessionNoteHistoryCellTest, CardFollowsTheCellsSize)
{
    auto cell = row(note(60));
    for (const QSize size : { QSize(375, 144), QSize(600, 160) }) {
        cell->resize(size);
        ASSERT_TRUE(cell->shadowLayer);
        EXPECT_EQ(cell->shadowLayer->path.boundingRect(), QRectF(8, 8, size.width() - 16, size.height() - 8));
        EXPECT_EQ(cell->shadowLayer->shadowPath, cell->shadowLayer->path);
        EXPECT_LE(cell->attackSustainReleaseGraphView->geometry().right(), size.width() - 8);
    }
    EXPECT_EQ(cell->shadowLayer->fillColor, themeColor("Global.CG.backgroundColor"));
    EXPECT_EQ(cell->shadowLayer->shadowColor, QColor(Qt::black));
    EXPECT_EQ(cell->shadowLayer->shadowOffset, QPointF(0, 0));
    EXPECT_DOUBLE_EQ(cell->shadowLayer->shadowOpacity, 0.35);
    EXPECT_DOUBLE_EQ(cell->shadowLayer->shadowRadius, 6);
}

// A cell whose note history is cleared keeps the labels from its last configure instead of
// blanking them.
TEST_F(SessionNoteHistoryCellTest, EmptyRowIsLeftAlone)
{
    auto cell = row(note(69, 80, 2));
    cell->noteHistory.reset();
    cell->configure();
    EXPECT_EQ(cell->percentLabel->text(), "80%");
}

} // namespace
