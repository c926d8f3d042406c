/*
 * Tests for the practice tracker screen, built on the PracticeScreenTest fixture, which supplies
 * the service, the database, the wall clock and helpers that store sessions, days and the streak
 * record. Each test seeds the database, opens a screen through openScreen and reads its cells by
 * section: 0 is the current practice cell, 1 the highlight tiles, 2 the history graph and 3 one
 * row per note. The transposition setting is process-wide, so SetUp saves it and forces 0, and
 * TearDown restores it after the screen is gone. A few tests also call the screen's static helpers
 * directly with tables of inputs and expected text.
 */
#include "practice/PracticeTrackerViewController.h"

#include "PracticeScreenSupport.h"
#include "audio/TuningManager.h"
#include "model/Database.h"
#include "model/Settings.h"
#include "platform/gui/ThemeManager.h"
#include "practice/CurrentPracticeCell.h"
#include "practice/HighlightCollectionViewCell.h"
#include "practice/PracticeGoalPickerViewController.h"
#include "practice/PracticeHistoryGraphCell.h"
#include "practice/PracticeTrackerNoteHistoryCell.h"
#include "support/Eventually.h"
#include "support/ScreenshotPath.h"
#include "support/StatementTrace.h"
#include "ui/CollectionView.h"
#include "ui/LabelExtension.h"
#include "ui/ViewAlpha.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QGraphicsTextItem>
#include <QRegularExpression>
#include <QSet>
#include <QTextCursor>
#include <QTextDocument>
#include <cmath>
#include <limits>

namespace {

using Screen = PracticeTrackerViewController;

// Adds to the base fixture a screen that each test opens itself, plus the transposition that was
// set before the test.
class PracticeTrackerViewControllerTest : public PracticeScreenTest {
protected:
    void SetUp() override
    {
        PracticeScreenTest::SetUp();
        // The saved value is restored in TearDown, so a test that changes the transposition does
        // not leak it into later tests. Forcing 0 keeps note names untransposed unless a test asks
        // otherwise.
        savedTransposition_ = Settings::shared().transposition.value();
        setTransposition(0);
    }
    void TearDown() override
    {
        // The screen was built from the base fixture's service and database, so it is destroyed
        // before the setting is restored and before the base tears them down.
        screen_.reset();
        Settings::shared().transposition.setValue(savedTransposition_);
        PracticeScreenTest::TearDown();
    }

    // The setting holds a whole Instrument, so a default one is built with only its transposition
    // changed.
    static void setTransposition(int semitones)
    {
        Instrument instrument;
        instrument.transposition = semitones;
        Settings::shared().transposition.setValue(instrument);
    }

    // Tall enough by default for every cell to be made.
    Screen& openScreen(int height = 2400, int width = 375)
    {
        // Each call replaces any earlier screen. The wall clock passed in is what "today" and the
        // week periods are measured from.
        screen_ = std::make_unique<Screen>(*service_, database(), wall_);
        screen_->resize(width, height);
        screen_->show();
        // Loading and then laying out the collection view makes the cells now, so tests can read
        // them without waiting. cellForItem only finds cells that were made, which is why the
        // default height is tall.
        screen_->loadViewIfNeeded();
        screen_->collectionView->layoutIfNeeded();
        return *screen_;
    }

    template <typename Cell> Cell* cell(int section, int item)
    {
        // Yields null when the cell at that index was not made or is of another type; callers
        // check before using it.
        return qobject_cast<Cell*>(screen_->collectionView->cellForItem({ section, item }));
    }

    std::unique_ptr<Screen> screen_;
    Instrument savedTransposition_;
};

// ---- Note statistics ------------------------------------------------------------------

TEST_F(PracticeTrackerViewControllerTest, NoteRowsShowTodayThisWeekAndLastWeekByCalendarDay)
{
    const QDateTime now = wall_.now();
    // Stored out of note order, with entries of one note spread over periods.
    addSession(now.addSecs(-2 * 3600), { { 62, 0.9f }, { 60, -5.6f } });
    // Six days back still counts as this week, while seven and thirteen days back count as last
    // week. Fourteen and fifteen days back fall in no period, yet their notes still get rows.
    addSession(now.addDays(-6), { { 60, 2.0f } });
    addSession(now.addDays(-7), { { 64, 3.0f }, { 60, 4.0f } });
    addSession(now.addDays(-13), { { 64, 5.0f } });
    addSession(now.addDays(-14), { { 65, 7.0f } });
    addSession(now.addDays(-15), { { 59, 1.0f } });
    // Adds sessions with no note entries; the five expected rows show they add no row of their
    // own.
    addSessionsWithoutStatistics();

    openScreen();

    struct Row {
        qint64 note;
        const char* today;
        const char* thisWeek;
        const char* lastWeek;
    };
    // 60: today -5.6; this week (-5.6 + 2) / 2; last week (seven days ago) 4.
    // 64: last week (3 + 5) / 2. 65 (fourteen days ago) and 59 (fifteen): in no period.
    const Row expected[] = {
        { 59, "-", "-", "-" },
        { 60, "-5", "-1", "4" },
        { 62, "0", "0", "-" },
        { 64, "-", "-", "4" },
        { 65, "-", "-", "-" },
    };
    // Section 3 has one item per distinct note, sorted by note even though the sessions were
    // stored out of order.
    ASSERT_EQ(screen_->numberOfItemsInSection(screen_->collectionView, 3), int(std::size(expected)));
    for (int i = 0; i < int(std::size(expected)); ++i) {
        const Row& row = expected[i];
        SCOPED_TRACE(row.note);
        // The dictionary is in the same order as the rows, so index i names the note of row i.
        EXPECT_EQ(screen_->allNoteHistoryDict()[i].key, row.note);
        auto* noteCell = cell<PracticeTrackerNoteHistoryCell>(3, i);
        ASSERT_NE(noteCell, nullptr);
        EXPECT_EQ(noteCell->noteLabel->text(), Screen::noteLabelText(row.note));
        // Averages are cut toward zero rather than rounded: -5.6 shows "-5" and this week's (-5.6
        // + 2) / 2 = -1.8 shows "-1".
        EXPECT_EQ(noteCell->todayLabel->text(), QString::fromLatin1(row.today));
        EXPECT_EQ(noteCell->thisWeekLabel->text(), QString::fromLatin1(row.thisWeek));
        EXPECT_EQ(noteCell->lastWeekLabel->text(), QString::fromLatin1(row.lastWeek));
        // Each average has its heading right under it.
        const std::pair<QLabel*, const char*> columns[] = { { noteCell->todayLabel, "Today" },
            { noteCell->thisWeekLabel, "This Week" }, { noteCell->lastWeekLabel, "Last Week" } };
        for (const auto& [value, heading] : columns) {
            QLabel* under = nullptr;
            for (QLabel* label : noteCell->findChildren<QLabel*>())
                if (label->text() == heading)
                    under = label;
            ASSERT_NE(under, nullptr) << heading;
            // The heading is centred on its value and starts no higher than the value's bottom
            // edge.
            EXPECT_EQ(under->geometry().center().x(), value->geometry().center().x()) << heading;
            EXPECT_GE(under->geometry().top(), value->geometry().bottom()) << heading;
        }
    }
    // The overall mean of 60 sums in single precision and divides in double.
    const float sum = -5.6f + 2.0f + 4.0f;
    // Exact equality holds only because the expected value is built the same way: a float sum of
    // every entry for note 60, today's, this week's and last week's, then a division in double.
    EXPECT_EQ(*screen_->allNoteHistoryDict().valueForKey(60), double(sum) / 3.0);
}

TEST_F(PracticeTrackerViewControllerTest, EmptyDatabaseLeavesOnlyTheNoteSectionEmpty)
{
    addSessionsWithoutStatistics();
    Screen& screen = openScreen();
    // With no note statistics only section 3 is empty. Section 1 still has its six items and the
    // graph its one cell.
    const int expected[] = { 1, 6, 1, 0 };
    ASSERT_EQ(screen.numberOfSections(screen.collectionView), 4);
    for (int section = 0; section < 4; ++section)
        EXPECT_EQ(screen.numberOfItemsInSection(screen.collectionView, section), expected[section]) << section;
    EXPECT_NE(cell<CurrentPracticeCell>(0, 0), nullptr);
    EXPECT_NE(cell<HighlightCollectionViewCell>(1, 0), nullptr);
}

TEST_F(PracticeTrackerViewControllerTest, OpeningReadsOnlyTheDaysInView)
{
    addSession(wall_.now().addSecs(-3600), { { 60, 1.0f } });
    addSession(wall_.now().addDays(-9), { { 62, 2.0f } });
    // The screen over 40 days and over 400: what it reads of the practice days, rows handed
    // back and rows stepped through, is the same, and nothing reads the days or the
    // sessions of a period row by row without an index.
    struct Reading {
        qint64 rows = 0; // handed back by every statement on the days
        qint64 steps = 0; // stepped through by them
        qint64 dayReads = 0; // statements that read days
        qint64 daysRead = 0; // and the days they gave
    };
    // Stores one day for each of the last days, each a minute before the current time of that day,
    // replacing what was there. It then records every statement run while the screen opens.
    auto open = [&](int days) {
        std::vector<PracticeTracker> stored;
        for (int back = days - 1; back >= 0; --back)
            stored.push_back(PracticeTracker::make(wall_.now().addDays(-back).addSecs(-60), 600, 1800));
        replaceDays(stored);
        StatementTrace trace(database());
        openScreen();
        Reading reading;
        QSet<QString> statements;
        for (const StatementTrace::Run& run : trace.runs()) {
            statements.insert(run.sql);
            // Only statements on the days table count; the streak table's name also contains
            // "PracticeTracker" and is left out.
            if (!run.sql.contains("PracticeTracker") || run.sql.contains("PracticeTrackerStreak"))
                continue;
            reading.rows += run.rows;
            reading.steps += run.steps;
            // A statement ordered by date is taken as a read of the list of days.
            if (run.sql.contains("ORDER BY date")) {
                reading.dayReads += 1;
                reading.daysRead += run.rows;
            }
        }
        // Each distinct SELECT on the days, or on sessions filtered by s.date, is checked once.
        // tableScans lists the tables its plan reads without an index, and the list must be empty.
        for (const QString& sql : statements) {
            const bool days = sql.contains("PracticeTracker") && !sql.contains("PracticeTrackerStreak");
            if (!sql.startsWith("SELECT") || !(days || sql.contains("s.date")))
                continue;
            SCOPED_TRACE(sql.toStdString());
            EXPECT_EQ(StatementTrace::tableScans(database(), sql), QStringList());
        }
        // The screen is dropped so the next call opens a new one against the newly stored days.
        screen_.reset();
        return reading;
    };
    const Reading few = open(40);
    const Reading many = open(400);
    ASSERT_GT(many.dayReads, 0);
    // With 400 days stored, each day read hands back exactly the number of days the graph can
    // show, never the whole history.
    EXPECT_EQ(many.daysRead, many.dayReads * PracticeHistoryGraphCell::maximumVisibleDays);
    // Equal rows and steps for 40 and 400 stored days mean the cost of opening does not grow with
    // the history.
    EXPECT_EQ(many.rows, few.rows);
    EXPECT_EQ(many.steps, few.steps);
}

TEST_F(PracticeTrackerViewControllerTest, NoteLabelsAndMeans)
{
    const auto name = [](int note) { return TuningManager::note(note).name; };
    struct Case {
        qint64 note;
        int transposition;
        QString label;
    };
    // The label is the name of the note minus the transposition, followed by an octave number: 60
    // is octave 4, 12 is octave 0, and 11 and 5 are octave -1. 62 with transposition 2 names 60.
    // Note 1 with transposition 2 gives "-".
    const Case cases[] = {
        { 62, 2, name(60) + "4" },
        { 62, 0, name(62) + "4" },
        { 60, 0, name(60) + "4" },
        { 11, 0, name(11) + "-1" },
        { 5, 0, name(5) + "-1" },
        { 12, 0, name(12) + "0" },
        { 1, 2, "-" },
    };
    // Empty statistics are enough here, since only the note label is checked.
    const Screen::NoteStatistics none;
    for (const Case& c : cases)
        EXPECT_EQ(Screen::noteRow(c.note, c.transposition, none).note, c.label) << c.note << " " << c.transposition;

    struct Mean {
        std::optional<double> mean;
        const char* text;
    };
    // Means are cut toward zero, and -0.9 shows "0", not "-0". A missing mean, NaN, infinity, and
    // magnitudes as large as 1e30 all show "-".
    const Mean means[] = {
        { -5.6, "-5" },
        { 0.9, "0" },
        { -0.9, "0" },
        { 12.99, "12" },
        { std::nullopt, "-" },
        { std::nan(""), "-" },
        { std::numeric_limits<double>::infinity(), "-" },
        { 1e30, "-" },
        { -1e30, "-" },
    };
    for (const Mean& m : means)
        EXPECT_EQ(Screen::meanText(m.mean), QString::fromLatin1(m.text)) << (m.mean ? *m.mean : -1);
}

TEST_F(PracticeTrackerViewControllerTest, NoteRowFollowsTheTransposition)
{
    addSession(wall_.now(), { { 62, 1.0f } });
    // The transposition is set before the screen opens; a stored 62 then reads as 60, matching the
    // first case of NoteLabelsAndMeans.
    setTransposition(2);
    openScreen();
    EXPECT_EQ(cell<PracticeTrackerNoteHistoryCell>(3, 0)->noteLabel->text(), TuningManager::note(60).name + "4");
}

// ---- History graph ----------------------------------------------------------------------

// The day labels under the graph, as drawn: each visible label's text and its rectangle in
// the graph's scene (without the text's own margin), left to right.
struct DrawnDayLabel {
    QString text;
    QRectF rect;
};

// Collects the visible, non-empty text items in the chart's scene. Each rectangle has the text
// document's margin taken off, so it bounds the text itself. Only items whose top is at or below
// the plot area's bottom are kept, which leaves out the legend. The result is sorted by left edge.
std::vector<DrawnDayLabel> drawnDayLabels(PracticeHistoryGraphCell& graph)
{
    QChart* chart = graph.barChartView->chart();
    std::vector<DrawnDayLabel> labels;
    for (QGraphicsItem* item : graph.barChartView->scene()->items()) {
        auto* text = dynamic_cast<QGraphicsTextItem*>(item);
        if (!text || !text->isVisible() || text->toPlainText().isEmpty())
            continue;
        const qreal margin = text->document()->documentMargin();
        const QRectF rect = text->sceneBoundingRect().adjusted(margin, margin, -margin, -margin);
        // The legend sits above the plot; the axis labels below it.
        if (rect.top() >= chart->plotArea().bottom())
            labels.push_back({ text->toPlainText(), rect });
    }
    std::sort(labels.begin(), labels.end(),
        [](const DrawnDayLabel& a, const DrawnDayLabel& b) { return a.rect.left() < b.rect.left(); });
    return labels;
}

// At phone width (and wider) every day in view has its label, the year of a day in
// another year can be read, and no two labels overlap or leave the graph.
TEST_F(PracticeTrackerViewControllerTest, HistoryGraphDayLabelsNeverOverlap)
{
    // The checks take 2026 as the current year: labels of days in 2026 have no year, and labels of
    // days in other years do.
    struct Case {
        const char* name;
        QDate first; // six days from this one are stored
        int width;
        bool oneLine; // every label on one line
        const char* screenshot;
    };
    // The second case covers 29 to 31 December 2025 and 1 to 3 January 2026, so the labels change
    // year partway through.
    const Case cases[] = {
        { "another year, phone width", QDate(2016, 12, 18), 390, false, "another-year-390" },
        { "across the turn of the year, phone width", QDate(2025, 12, 29), 390, false, "new-year-390" },
        { "another year, wide window", QDate(2016, 12, 18), 1000, true, "another-year-1000" },
        { "this year, phone width", QDate(2026, 6, 4), 390, false, "this-year-390" },
    };
    // Dark text, for the screenshots.
    ASSERT_TRUE(ThemeManager::shared().loadTheme(QStringLiteral("OriginalLight")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<QDate> dates;
        std::vector<PracticeTracker> days;
        for (int i = 0; i < 6; ++i)
            dates.push_back(c.first.addDays(i));
        // The last day stored twice, as a clock change can leave it: its label is numbered.
        dates.push_back(dates.back());
        for (size_t i = 0; i < dates.size(); ++i)
            days.push_back(PracticeTracker::make(QDateTime(dates[i], QTime(18, int(i))), 600 + 60 * int(i), 1800));
        replaceDays(days);
        openScreen(2400, c.width);
        auto* graph = cell<PracticeHistoryGraphCell>(2, 0);
        ASSERT_NE(graph, nullptr);
        // The duplicated day is its own category, so seven categories come from six dates.
        ASSERT_EQ(graph->categories().size(), 7);
        // The chart draws its axis labels later, so the test waits up to 60000 ms for all seven to
        // appear.
        ASSERT_EVENTUALLY(drawnDayLabels(*graph).size() == 7, 60000);

        const std::vector<DrawnDayLabel> labels = drawnDayLabels(*graph);
        EXPECT_TRUE(graph->grab().save(
            screenshotPath("practice", QStringLiteral("PracticeHistoryGraph-labels-") + c.screenshot)));
        const QRectF graphArea = graph->barChartView->sceneRect();
        // A label shorter than two lines of the axis font is on one line.
        const qreal lineHeight = QFontMetricsF(graph->xAxis()->labelsFont()).height();
        for (size_t i = 0; i < labels.size(); ++i) {
            const QString& text = labels[i].text;
            SCOPED_TRACE(text.toStdString());
            EXPECT_TRUE(graphArea.contains(labels[i].rect));
            if (i > 0) {
                EXPECT_LT(labels[i - 1].rect.right(), labels[i].rect.left()) << labels[i - 1].text.toStdString();
            }
            EXPECT_TRUE(text.contains(QString::number(dates[i].day())));
            // Only a label with more than day and month breaks where days are narrow.
            const bool dayAndMonthOnly = dates[i].year() == 2026 && i < 6;
            EXPECT_EQ(labels[i].rect.height() < 2 * lineHeight, c.oneLine || dayAndMonthOnly);
            // A run of four digits appears exactly when the day is not in 2026.
            EXPECT_EQ(text.contains(QRegularExpression("\\d{4}")), dates[i].year() != 2026);
            if (dates[i].year() != 2026) {
                EXPECT_TRUE(text.contains(QString::number(dates[i].year())));
            }
        }
        EXPECT_TRUE(labels.back().text.contains("(2)"));
        screen_.reset();
    }
}

// ---- Header and goal --------------------------------------------------------------------

TEST_F(PracticeTrackerViewControllerTest, HeaderFadesInOverTheSecondHundredPoints)
{
    // Alpha stays 0 up to an offset of 100 and rises linearly to 1 at 200. For example, 150 gives
    // 0.5, and anything past 200 stays 1.
    const std::pair<qreal, qreal> cases[] = { { 0, 0 }, { 100, 0 }, { 150, 0.5 }, { 200, 1 }, { 600, 1 } };
    for (const auto& [offset, alpha] : cases)
        EXPECT_DOUBLE_EQ(Screen::headerAlpha(offset), alpha) << offset;

    // Twelve note rows make the content tall enough to scroll to an offset of 400 in a 667-point
    // screen.
    for (int note = 48; note < 60; ++note)
        addSession(wall_.now(), { { note, 1.0f } });
    Screen& screen = openScreen(667);
    EXPECT_DOUBLE_EQ(ViewAlpha::get(screen.headerView), 0);
    // Setting the offset updates the header's alpha at once, with no layout pass in between.
    screen.collectionView->setContentOffset(QPointF(0, 150));
    EXPECT_DOUBLE_EQ(ViewAlpha::get(screen.headerView), 0.5);
    screen.collectionView->setContentOffset(QPointF(0, 400));
    EXPECT_DOUBLE_EQ(ViewAlpha::get(screen.headerView), 1);
}

TEST_F(PracticeTrackerViewControllerTest, HeaderShowsTodaysTimeLiveWithSmallerUnits)
{
    Screen& screen = openScreen();
    // 3900 seconds is 1 hour and 5 minutes, shown as "1h 5m".
    service_->duration().setValue(3900);
    EXPECT_EQ(LabelExtension::text(screen.headerPracticeDuration), QStringLiteral("1h 5m"));
    const QTextDocument* document = LabelExtension::attributedText(screen.headerPracticeDuration);
    ASSERT_NE(document, nullptr);
    QTextCursor cursor(const_cast<QTextDocument*>(document));
    // A cursor's char format is that of the character just before it. Position 2 reads the "h",
    // drawn at the unit size, and position 1 reads the digit, drawn at another size.
    cursor.setPosition(2); // after "1h"
    EXPECT_EQ(cursor.charFormat().font().pointSizeF(), Screen::unitPointSize);
    cursor.setPosition(1); // after "1"
    EXPECT_NE(cursor.charFormat().font().pointSizeF(), Screen::unitPointSize);
}

TEST_F(PracticeTrackerViewControllerTest, ChosenGoalIsStoredForTodayAndShownAfterTheReload)
{
    Screen& screen = openScreen();
    screen.changeGoalAction();
    auto* picker = qobject_cast<PracticeGoalPickerViewController*>(screen.presentedViewController());
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(picker->didSelectGoalCallback);
    // The picker reports minutes; the stored goal is in seconds, so 45 becomes 2700.
    picker->didSelectGoalCallback(45);

    const std::optional<PracticeTracker> today = service_->currentPracticeTracker();
    ASSERT_TRUE(today);
    EXPECT_EQ(database().object<PracticeTracker>(today->id)->goal, 2700);
    // Laying out again lets the reloaded current practice cell show the new goal.
    screen.collectionView->layoutIfNeeded();
    auto* practiceCell = cell<CurrentPracticeCell>(0, 0);
    ASSERT_NE(practiceCell, nullptr);
    EXPECT_EQ(practiceCell->goalButton->text(), QStringLiteral("Goal: 45m"));
}

// The goal picker comes up wide enough for its title whole beside "Close", also where the
// desktop's fonts need more than the card's usual width.
TEST_F(PracticeTrackerViewControllerTest, TheGoalPickerShowsItsTitleWhole)
{
    Screen& screen = openScreen();
    screen.changeGoalAction();
    auto* picker = qobject_cast<PracticeGoalPickerViewController*>(screen.presentedViewController());
    ASSERT_NE(picker, nullptr);
    // Events are processed so the presented picker gets its final size before its title is
    // measured.
    QCoreApplication::processEvents();
    QLabel* title = picker->titleLabel;
    EXPECT_GE(title->width(), title->fontMetrics().horizontalAdvance(title->text())) << picker->width();
    EXPECT_LE(title->geometry().right(), picker->closeButton->geometry().left());
}

// ---- Tiles ------------------------------------------------------------------------------

TEST_F(PracticeTrackerViewControllerTest, TilesFollowTheStatisticsRecordUntilItIsDeleted)
{
    // The five tiles show, in order, the practice count, the seven-day average, the longest
    // duration, the longest streak and the current streak. 1500 seconds shows as "25m" and 3900 as
    // "1h 5m".
    writeStreak([](PracticeTrackerStreak& s) {
        s.practiceCount = 3;
        s.averageDay7 = 1500;
        s.longestDuration = 3900;
        s.longestStreak = 4;
        s.currentStreak = 2;
    });
    openScreen();
    const auto values = [this] {
        QStringList texts;
        for (int item = 0; item < 5; ++item)
            texts.append(LabelExtension::text(cell<HighlightCollectionViewCell>(1, item)->valueLabel));
        return texts;
    };
    EXPECT_EQ(values(), QStringList({ "3", "25m", "1h 5m", "4", "2" }));
    EXPECT_EQ(cell<HighlightCollectionViewCell>(1, 3)->titleLabel->text(), QStringLiteral("Longest\nStreak"));

    // Only the fields set here change; the longest duration keeps 3900. The tiles follow without
    // reopening the screen, and 60 seconds shows as "1m".
    writeStreak([](PracticeTrackerStreak& s) {
        s.practiceCount = 4;
        s.averageDay7 = 60;
        s.currentStreak = 3;
    });
    EXPECT_EQ(values(), QStringList({ "4", "1m", "1h 5m", "4", "3" }));

    ASSERT_TRUE(database().write([](DatabaseWrite& write) {
        write.remove<PracticeTrackerStreak>(QString::fromLatin1(PracticeTrackerService::streakKey));
    }));
    // Delivering the pending change lets the tiles see that the record was removed.
    deliver();
    // The duration tiles empty; the counts keep what they showed.
    EXPECT_EQ(values(), QStringList({ "4", "", "", "4", "3" }));
}

TEST_F(PracticeTrackerViewControllerTest, ReusedTileIgnoresItsOldBinding)
{
    writeStreak([](PracticeTrackerStreak& s) { s.practiceCount = 3; });
    openScreen();
    auto* tile = cell<HighlightCollectionViewCell>(1, 0);
    // Once reused, a tile drops its binding to the record, so the write that follows leaves the
    // old value in place.
    tile->prepareForReuse();
    writeStreak([](PracticeTrackerStreak& s) { s.practiceCount = 9; });
    EXPECT_EQ(tile->valueLabel->text(), QStringLiteral("3"));
}

TEST_F(PracticeTrackerViewControllerTest, TilesWithoutARecordKeepTheirInterfaceFileContent)
{
    ASSERT_TRUE(database().write([](DatabaseWrite& write) {
        write.remove<PracticeTrackerStreak>(QString::fromLatin1(PracticeTrackerService::streakKey));
    }));
    // A freshly built cell supplies the title and value the tiles start with, to compare against.
    const HighlightCollectionViewCell fresh;
    openScreen();
    for (int item = 0; item < 5; ++item) {
        auto* tile = cell<HighlightCollectionViewCell>(1, item);
        EXPECT_EQ(tile->titleLabel->text(), fresh.titleLabel->text());
        EXPECT_EQ(tile->valueLabel->text(), fresh.valueLabel->text());
        EXPECT_TRUE(tile->imageView->pixmap().isNull());
    }
}

TEST(PracticeTrackerNoteHistoryCell, CardSitsSixteenPointsInsideAndFollowsResizes)
{
    PracticeTrackerNoteHistoryCell cell;
    // A hidden widget hears of its resizes only when shown.
    cell.show();
    // The card is inset 16 on every side: for example, 300 by 88 gives a 268 by 56 card at (16,
    // 16).
    const std::pair<QSize, QRectF> cases[] = {
        { QSize(300, 88), QRectF(16, 16, 268, 56) },
        { QSize(375, 120), QRectF(16, 16, 343, 88) },
    };
    for (const auto& [size, card] : cases) {
        cell.resize(size);
        EXPECT_EQ(cell.shadowLayer.path.boundingRect(), card);
        // The shadow path the cell exposes stays the same as its layer's path after each resize.
        EXPECT_EQ(cell.shadowPath, cell.shadowLayer.path);
        // Rounded by 8: the corner point is cut off, a point 8 in is inside.
        EXPECT_FALSE(cell.shadowLayer.path.contains(card.topLeft() + QPointF(1, 1)));
        EXPECT_TRUE(cell.shadowLayer.path.contains(card.topLeft() + QPointF(8, 8)));
        EXPECT_TRUE(cell.shadowLayer.path.contains(card.topLeft() + QPointF(4, 4)));
    }
    EXPECT_EQ(cell.shadowOpacity, 0.35);
    EXPECT_EQ(cell.shadowRadius, 2);
}

} // namespace
