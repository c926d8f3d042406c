// Streaks over local calendar days: the turn of the year, years apart, and days of 23 or
// 25 hours where the zone changes its clocks (run under TZ=Europe/Berlin and TZ=UTC).
#include "PracticeTestSupport.h"
#include "model/Database.h"
#include "platform/LocalCalendar.h"
#include "practice/PracticeTrackerService.h"

#include <QTimeZone>

namespace {

using Dates = std::vector<QDateTime>;

// One expectation: the practice instants in any order, and the expected current and longest
// streaks. The name is printed with any mismatch.
struct StreakCase {
    const char* name;
    Dates dates;
    qint64 current;
    qint64 longest;
};

void expectStreaks(const std::vector<StreakCase>& cases)
{
    for (const StreakCase& c : cases) {
        // computeStreaks is static, so no service or database is needed for these cases.
        const auto [current, longest] = PracticeTrackerService::computeStreaks(c.dates);
        EXPECT_EQ(current, c.current) << c.name;
        EXPECT_EQ(longest, c.longest) << c.name;
    }
}

TEST(PracticeStreaksTest, StepsBetweenPracticeDays)
{
    // Today is fixed at 09:00, so adding an hour stays on the same local day.
    const QDateTime today = localTime(2026, 6, 10, 9);
    // A streak counts steps between consecutive practice days, not the days themselves. One day
    // gives 0, two days give 1, and several records on one day count once. The current run is the
    // one ending at the newest date. For example, in the case with days 11, 10 and 9 June the run
    // ends on 11 June and gives 2.
    expectStreaks({
        { "no record", {}, 0, 0 },
        { "one record", { today }, 0, 0 },
        { "two consecutive days", { today, today.addDays(-1) }, 1, 1 },
        { "today, three and four days ago", { today, today.addDays(-3), today.addDays(-4) }, 0, 1 },
        { "two records on one day", { today, today.addSecs(3600) }, 0, 0 },
        { "two records on one day between two others",
            { today.addDays(1), today, today.addSecs(3600), today.addDays(-1) }, 2, 2 },
        { "order of the input does not matter", { today.addDays(-2), today, today.addDays(-1) }, 2, 2 },
        { "a gap ends the current run, an older run is longer",
            { today, today.addDays(-1), today.addDays(-5), today.addDays(-6), today.addDays(-7), today.addDays(-8) }, 1,
            3 },
    });
}

TEST(PracticeStreaksTest, CalendarDaysAcrossTheTurnOfTheYear)
{
    // Calendar dates are compared, not day numbers. So 30 December to 2 January is 3 steps, while
    // the same date a year apart is 0.
    expectStreaks({
        { "30 and 31 December, 1 and 2 January",
            { localTime(2025, 12, 30), localTime(2025, 12, 31), localTime(2026, 1, 1), localTime(2026, 1, 2) }, 3, 3 },
        { "19 and 20 December, 5 and 6 January",
            { localTime(2025, 12, 19), localTime(2025, 12, 20), localTime(2026, 1, 5), localTime(2026, 1, 6) }, 1, 1 },
        { "the same date a year apart", { localTime(2025, 3, 10), localTime(2026, 3, 10) }, 0, 0 },
        { "10 January and 11 January of the next year", { localTime(2025, 1, 10), localTime(2026, 1, 11) }, 0, 0 },
        { "two runs a year apart",
            { localTime(2025, 1, 10), localTime(2025, 1, 11), localTime(2026, 1, 10), localTime(2026, 1, 11) }, 1, 1 },
        { "31 December to 1 January of a leap year", { localTime(2023, 12, 31), localTime(2024, 1, 1) }, 1, 1 },
    });
}

// The local days on which the system zone changes its clocks in 2026; under a zone without
// changes, the days on which Europe changes them.
std::vector<QDate> clockChangeDays()
{
    std::vector<QDate> days;
    const QTimeZone zone = QTimeZone::systemTimeZone();
    // Each transition instant is converted to local time, so the day listed is the one on which
    // the clocks change in the system zone.
    for (const QTimeZone::OffsetData& transition : zone.transitions(
             QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC), QDateTime(QDate(2026, 12, 31), QTime(0, 0), Qt::UTC)))
        days.push_back(transition.atUtc.toLocalTime().date());
    // A zone with no transitions in 2026, such as UTC, falls back to the two European dates so the
    // tests below still run.
    if (days.empty())
        days = { QDate(2026, 3, 29), QDate(2026, 10, 25) };
    return days;
}

TEST(PracticeStreaksTest, TheZoneUnderTestChangesItsClocksWhenItShould)
{
    const std::vector<QDate> days = clockChangeDays();
    // Exactly two transitions are required, so a zone with another count stops here.
    ASSERT_EQ(days.size(), 2u);
    // The length of a day is the number of seconds from its start to the start of the next day.
    const qint64 springLength = days[0].startOfDay().secsTo(days[0].addDays(1).startOfDay());
    const qint64 autumnLength = days[1].startOfDay().secsTo(days[1].addDays(1).startOfDay());
    // Zones other than these two are checked only for the count of transitions above.
    if (qgetenv("TZ") == "Europe/Berlin") {
        EXPECT_EQ(springLength, 23 * 3600);
        EXPECT_EQ(autumnLength, 25 * 3600);
    } else if (qgetenv("TZ") == "UTC") {
        EXPECT_EQ(springLength, 24 * 3600);
        EXPECT_EQ(autumnLength, 24 * 3600);
    }
}

TEST(PracticeStreaksTest, RecordsJustAfterAndBeforeMidnightAroundAClockChange)
{
    for (const QDate& change : clockChangeDays()) {
        // A QDateTime built from a date and time alone is in local time.
        const auto at = [](const QDate& day, int hour, int minute) { return QDateTime(day, QTime(hour, minute)); };
        const QDate before = change.addDays(-1);
        const QDate after = change.addDays(1);
        // The change date in ISO form is attached to every failure in this iteration.
        SCOPED_TRACE(change.toString(Qt::ISODate).toStdString());
        // On the 23-hour spring day, 23:30 the day before and 00:30 the day after are exactly 24
        // hours apart but two days apart, so the streak is 0. On the 25-hour autumn day, 00:30 and
        // 23:30 on the day are 24 hours apart but on one day.
        expectStreaks({
            { "23:30 the day before, 00:30 on the day, 23:30 on the day, 00:30 the day after",
                { at(before, 23, 30), at(change, 0, 30), at(change, 23, 30), at(after, 0, 30) }, 2, 2 },
            { "23:30 the day before and 00:30 the day after: two days apart", { at(before, 23, 30), at(after, 0, 30) },
                0, 0 },
            { "00:30 and 23:30 on the day: one day", { at(change, 0, 30), at(change, 23, 30) }, 0, 0 },
            { "00:30 on the day and 23:30 the day after: one step", { at(change, 0, 30), at(after, 23, 30) }, 1, 1 },
        });
        EXPECT_EQ(LocalCalendar::day(at(change, 23, 30)), change);
        EXPECT_EQ(LocalCalendar::day(at(after, 0, 30)), after);
        // The start of the day is the local midnight of the change date, wherever the clocks jump.
        EXPECT_EQ(LocalCalendar::startOfDay(at(change, 23, 30)), change.startOfDay());
    }
}

// Instants read back from the database land on the days they were stored on.
class PracticeStreaksStoredTest : public PracticeDatabaseTest { };

TEST_F(PracticeStreaksStoredTest, StoredRecordsAroundAClockChangeGiveTheSameStreaks)
{
    const QDate change = clockChangeDays().front();
    // Four records of 60 s each fall on three calendar days around the first change in the list.
    for (const QDateTime& date : { QDateTime(change.addDays(-1), QTime(23, 30)), QDateTime(change, QTime(0, 30)),
             QDateTime(change, QTime(23, 30)), QDateTime(change.addDays(1), QTime(0, 30)) })
        addDay(date, 60);
    // The service is launched at noon on the day after the change, so the newest record, from
    // 00:30 that day, is today's.
    SettableWallClock wall(QDateTime(change.addDays(1), QTime(12, 0)));
    VirtualScheduler scheduler;
    PracticeTrackerService service(scheduler, wall);
    service.launch();
    EXPECT_EQ(streak().currentStreak, 2);
    EXPECT_EQ(streak().longestStreak, 2);
    EXPECT_EQ(streak().practiceCount, 4) << "two records on one day both count";
    ASSERT_TRUE(service.currentPracticeTracker());
    EXPECT_EQ(service.currentPracticeTracker()->date, QDateTime(change.addDays(1), QTime(0, 30)))
        << "today's record is the one at 00:30, not a new one";
}

} // namespace
