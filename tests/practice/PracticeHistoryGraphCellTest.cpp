/*
 * Checks the practice history bar chart cell against days written to the test database: which days
 * it holds, their labels and values, which bars take the target colour, and how scrolling, reloads
 * and theme changes affect it. Each case replaces the stored days and builds a new cell over the
 * database and clock. It then reads back the cell's categories, its duration and goal bar sets,
 * its visible window and its axis. Each test starts on the OriginalLight theme, and colours are
 * compared with what the theme manager reports for the same keys.
 */
#include "practice/PracticeHistoryGraphCell.h"

#include "PracticeScreenSupport.h"
#include "model/Database.h"
#include "platform/gui/ThemeManager.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QLegend>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <algorithm>

namespace {

class PracticeHistoryGraphCellTest : public PracticeScreenTest {
protected:
    void SetUp() override
    {
        PracticeScreenTest::SetUp();
        ASSERT_TRUE(ThemeManager::shared().loadTheme(QStringLiteral("OriginalLight")));
    }

    // Copies a bar set's values in order, so whole lists can be compared at once.
    static QList<qreal> values(const QBarSet* set)
    {
        QList<qreal> result;
        for (int i = 0; i < set->count(); ++i)
            result.append(set->at(i));
        return result;
    }
    // Sorted so the comparison does not depend on the order selectedBars returns.
    static QList<int> sorted(QList<int> bars)
    {
        std::sort(bars.begin(), bars.end());
        return bars;
    }
    // Reads a colour from the current theme by key path; the tests call it only for keys the
    // loaded theme defines.
    static QColor theme(const char* keyPath) { return *ThemeManager::shared().color(QString::fromLatin1(keyPath)); }
    // An axis label as one line: the axis breaks labels into lines where days are narrow.
    static QString oneLine(QString label)
    {
        // Line breaks become spaces and any other tags are dropped, so "10<br>Jun" becomes "10
        // Jun".
        return label.replace(QStringLiteral("<br>"), QStringLiteral(" ")).remove(QRegularExpression("<[^>]*>"));
    }
};

struct Day {
    QDateTime date;
    qint64 duration;
    qint64 goal;
};

struct GraphCase {
    const char* name;
    std::vector<Day> days; // in the order stored
    QStringList labels; // of the days in view, oldest first
    QList<qreal> durations;
    QList<qreal> goals;
    QList<int> metGoal; // bars in the target colour
    // How many days are in view: the stored day count, up to a maximum of seven.
    int visibleRange;
    int firstVisible; // among all the days
};

TEST_F(PracticeHistoryGraphCellTest, ShowsStoredDaysOldestFirstWithTheNewestInView)
{
    // Each test day is at 09:00 local time, so a second record at 18:00 falls on the same day.
    const auto at = [](int year, int month, int day) { return localTime(year, month, day, 9); };
    std::vector<Day> tenDays;
    QStringList tenLabels;
    QList<qreal> tenDurations, tenGoals;
    for (int i = 0; i < 10; ++i) {
        // Durations of 100 to 1000 s all fall short of the 1800 s goal, so no bar is selected.
        tenDays.push_back({ at(2026, 6, 1 + i), 100 * (i + 1), 1800 });
        // Only the newest seven are in view, and only they are held.
        if (i < 3)
            continue;
        tenLabels.append(QStringLiteral("%1 Jun").arg(1 + i));
        tenDurations.append(100 * (i + 1));
        tenGoals.append(1800);
    }
    // A bar takes the target colour when its duration reaches its goal, equality included: 1800 of
    // 1800 is selected, 900 of 1800 is not, and 800 over a 600 goal is.
    const GraphCase cases[] = {
        { "no days", {}, {}, {}, {}, {}, 0, 0 },
        { "one day short of its goal", { { at(2026, 6, 10), 900, 1800 } }, { "10 Jun" }, { 900 }, { 1800 }, {}, 1, 0 },
        { "a day that met its goal exactly", { { at(2026, 6, 10), 1800, 1800 } }, { "10 Jun" }, { 1800 }, { 1800 },
            { 0 }, 1, 0 },
        { "ten days", tenDays, tenLabels, tenDurations, tenGoals, {}, 7, 3 },
        { "stored out of order",
            { { at(2026, 6, 9), 2000, 1800 }, { at(2026, 6, 7), 700, 1800 }, { at(2026, 6, 8), 800, 600 } },
            { "7 Jun", "8 Jun", "9 Jun" }, { 700, 800, 2000 }, { 1800, 600, 1800 }, { 1, 2 }, 3, 0 },
        { "two records of a day and one a year earlier",
            { { at(2026, 6, 10), 10, 1800 }, { at(2025, 6, 10), 20, 1800 }, { localTime(2026, 6, 10, 18), 30, 1800 },
                { at(2026, 6, 9), 40, 1800 } },
            { "10 Jun 2025", "9 Jun", "10 Jun", "10 Jun (2)" }, { 20, 40, 10, 30 }, { 1800, 1800, 1800, 1800 }, {}, 4,
            0 },
    };
    // Days are ordered by date, whatever their stored order; the 2025 day carries its year, unlike
    // the 2026 days, and a second record on the same day gets "(2)".
    for (const GraphCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PracticeTracker> rows;
        for (const Day& day : c.days)
            rows.push_back(PracticeTracker::make(day.date, day.duration, day.goal));
        // The rows are replaced before the cell exists, and the cell is checked straight after
        // construction with no reload.
        replaceDays(rows);

        LogLines log;
        PracticeHistoryGraphCell cell(database(), wall_);
        EXPECT_EQ(cell.categories(), c.labels);
        EXPECT_EQ(values(cell.durationSet()), c.durations);
        EXPECT_EQ(values(cell.goalSet()), c.goals);
        EXPECT_EQ(sorted(cell.durationSet()->selectedBars()), c.metGoal);
        EXPECT_EQ(cell.durationSet()->color(), QColor(Qt::darkGray));
        EXPECT_EQ(cell.durationSet()->selectedColor(), theme("Tuner.targetTuneColor"));
        EXPECT_EQ(cell.visibleRange(), c.visibleRange);
        EXPECT_EQ(cell.firstVisibleIndex(), c.firstVisible);
        // dayCount counts every stored record, while the categories hold only the days in view.
        EXPECT_EQ(cell.dayCount(), int(c.days.size()));
        if (!c.labels.isEmpty()) {
            EXPECT_EQ(oneLine(cell.xAxis()->min()), c.labels.front());
            EXPECT_EQ(oneLine(cell.xAxis()->max()), c.labels.back());
        }

        // A click reports its bar and changes no bar's colour.
        emit cell.durationSet()->clicked(0);
        // Emitting clicked by hand runs the cell's handler without a mouse; with no bars, nothing
        // is logged.
        EXPECT_EQ(log.of("veltoro.practice").size(), c.labels.isEmpty() ? 0 : 1);
        EXPECT_EQ(sorted(cell.durationSet()->selectedBars()), c.metGoal);
    }
}

TEST_F(PracticeHistoryGraphCellTest, ScrollBarAndReloadsKeepTheRange)
{
    std::vector<PracticeTracker> rows;
    for (int i = 0; i < 10; ++i)
        rows.push_back(PracticeTracker::make(localTime(2026, 5, 20 + i), 60, 1800));
    replaceDays(rows);
    PracticeHistoryGraphCell cell(database(), wall_);
    ASSERT_EQ(cell.visibleRange(), 7);
    EXPECT_FALSE(cell.scrollBar()->isHidden());
    // Ten days with seven in view give scroll positions 0 to 3, one for each possible first
    // visible day.
    EXPECT_EQ(cell.scrollBar()->maximum(), 3);

    cell.scrollBar()->setValue(0);
    EXPECT_EQ(oneLine(cell.xAxis()->min()), QStringLiteral("20 May"));
    EXPECT_EQ(oneLine(cell.xAxis()->max()), QStringLiteral("26 May"));
    EXPECT_EQ(values(cell.durationSet()).size(), 7);

    // Fewer days at the next load: the range stays 7, the view moves back to fit.
    rows.resize(8);
    replaceDays(rows);
    // The bar is left at 3 from the ten-day layout; with eight days the last start that fits seven
    // is 1, so the reload moves there and the newest day, 27 May, ends the view.
    cell.scrollBar()->setValue(3);
    cell.updateChartData();
    EXPECT_EQ(cell.visibleRange(), 7);
    EXPECT_EQ(cell.firstVisibleIndex(), 1);
    EXPECT_EQ(oneLine(cell.xAxis()->max()), QStringLiteral("27 May"));
}

TEST_F(PracticeHistoryGraphCellTest, ADayCutByTheViewKeepsItsNumberedLabels)
{
    // Twenty days, two records on one of them; the view starts at that day's second record,
    // from the older side of the days and from the newer.
    struct Case {
        int doubled; // the day stored twice
        int firstVisible;
        QString firstLabel;
    };
    // With day d+1 stored twice, index d is its first record and d+1 its second. Starting at 4
    // with day 4 doubled shows "4 May (2)"; with day 12 doubled, starting at 12 shows "12 May (2)"
    // and starting at 11 shows "12 May".
    for (const Case& c : { Case { 3, 4, "4 May (2)" }, Case { 11, 12, "12 May (2)" }, Case { 11, 11, "12 May" } }) {
        SCOPED_TRACE(c.firstVisible);
        std::vector<PracticeTracker> rows;
        for (int day = 1; day <= 19; ++day) {
            rows.push_back(PracticeTracker::make(localTime(2026, 5, day, 9), 60 * day, 1800));
            if (day == c.doubled + 1)
                rows.push_back(PracticeTracker::make(localTime(2026, 5, day, 18), 30, 1800));
        }
        replaceDays(rows);
        PracticeHistoryGraphCell cell(database(), wall_);
        ASSERT_EQ(cell.dayCount(), 20);
        cell.scrollToIndex(c.firstVisible);
        EXPECT_EQ(cell.firstVisibleIndex(), c.firstVisible);
        ASSERT_EQ(cell.categories().size(), 7);
        EXPECT_EQ(cell.categories().front(), c.firstLabel);
        const QStringList labels = cell.categories();
        // A set drops duplicates, so a size of seven proves that no two shown days share a label.
        EXPECT_EQ(QSet<QString>(labels.begin(), labels.end()).size(), 7) << "labels stay unique";
    }
}

TEST_F(PracticeHistoryGraphCellTest, ThemeSwitchRecoloursTextAtOnceAndBarsAtTheNextLoad)
{
    replaceDays({ PracticeTracker::make(localTime(2026, 6, 10), 1800, 1800) });
    PracticeHistoryGraphCell cell(database(), wall_);
    const QColor lightText = theme("Global.textColor");
    const QColor lightTarget = theme("Tuner.targetTuneColor");
    QChart* chart = cell.barChartView->chart();
    EXPECT_EQ(chart->legend()->labelColor(), lightText);
    EXPECT_EQ(cell.xAxis()->labelsColor(), lightText);

    ASSERT_TRUE(ThemeManager::shared().loadTheme(QStringLiteral("OriginalDark")));
    const QColor darkText = theme("Global.textColor");
    // The two themes must differ in text colour, or the switch could not be seen.
    ASSERT_NE(darkText, lightText);
    EXPECT_EQ(chart->legend()->labelColor(), darkText);
    EXPECT_EQ(cell.xAxis()->labelsColor(), darkText);
    // Still the light target colour, because the bar set's colour is only assigned while data
    // loads, which updateChartData does below.
    EXPECT_EQ(cell.durationSet()->selectedColor(), lightTarget);

    cell.updateChartData();
    EXPECT_EQ(cell.durationSet()->selectedColor(), theme("Tuner.targetTuneColor"));
}

TEST_F(PracticeHistoryGraphCellTest, ThemeWithoutColoursFallsBackToWhiteTextAndBlueBars)
{
    replaceDays({ PracticeTracker::make(localTime(2026, 6, 10), 1800, 1800) });
    // A theme with an empty map has no colour keys, so every lookup falls back to a built-in
    // default.
    ThemeManager::shared().setTheme(QVariantMap(), QStringLiteral("Empty"));
    PracticeHistoryGraphCell cell(database(), wall_);
    EXPECT_EQ(cell.barChartView->chart()->legend()->labelColor(), QColor(Qt::white));
    EXPECT_EQ(cell.xAxis()->labelsColor(), QColor(Qt::white));
    EXPECT_EQ(cell.durationSet()->selectedColor(), QColor(Qt::blue));
}

} // namespace

// The values over the bars read as practice times, for the days in view only, and move
// with the days when the graph is scrolled.
TEST_F(PracticeHistoryGraphCellTest, ValuesOverTheBarsReadAsPracticeTimes)
{
    // Whole minutes are truncated, so 1713 s, which is 28 m 33 s, reads 28m; seconds appear only
    // below a minute, as in 45s and 0s.
    EXPECT_EQ(PracticeHistoryGraphCell::valueText(1713), "28m");
    EXPECT_EQ(PracticeHistoryGraphCell::valueText(3900), "1h 5m");
    EXPECT_EQ(PracticeHistoryGraphCell::valueText(45), "45s");
    EXPECT_EQ(PracticeHistoryGraphCell::valueText(0), "0s");

    std::vector<PracticeTracker> rows;
    for (int i = 0; i < 9; ++i)
        rows.push_back(PracticeTracker::make(localTime(2026, 6, 1 + i, 9), 600 * (i + 1), 1800));
    replaceDays(rows);
    PracticeHistoryGraphCell cell(database(), wall_);
    // The cell is shown and sized so its labels are laid out, and processEvents lets that layout
    // happen before they are read.
    cell.resize(390, 300);
    cell.show();
    QCoreApplication::processEvents();
    // Days 3 to 9 in view: 30m to 1h 30m of practice, each beside its 30m goal.
    const QStringList newest { "30m", "30m", "40m", "30m", "50m", "30m", "1h", "30m", "1h 10m", "30m", "1h 20m", "30m",
        "1h 30m", "30m" };
    // Seven days with two bars each give 14 labels; day 3 has 600 * 3 = 1800 s, which reads 30m.
    EXPECT_EQ(cell.shownValueLabels(), newest);
    // No label may be a bare number of seconds.
    for (const QString& text : cell.shownValueLabels())
        EXPECT_FALSE(text.contains(QRegularExpression("^\\d+$"))) << text.toStdString();
    // Scrolling to the start brings day 1, with 600 s, into view as 10m, with still seven days and
    // 14 labels.
    cell.scrollToIndex(0);
    EXPECT_EQ(cell.shownValueLabels().first(), "10m");
    EXPECT_EQ(cell.shownValueLabels().size(), 14);
}
