// The practice service's tick, day change, goal, running state and failure reports, on a
// virtual scheduler and a settable wall clock.
#include "practice/PracticeTrackerService.h"

#include "PracticeTestSupport.h"
#include "model/Database.h"
#include "model/NotificationCenter.h"
#include "model/NotificationName.h"
#include "platform/LocalCalendar.h"

#include <SQLiteCpp/SQLiteCpp.h>

namespace {

using namespace std::chrono_literals;

class PracticeTrackerServiceTest : public PracticeDatabaseTest {
protected:
    // The service is destroyed before the base TearDown moves the database elsewhere.
    void TearDown() override
    {
        service_.reset();
        PracticeDatabaseTest::TearDown();
    }

    // A service started as the launch does, then activated (its timer runs).
    PracticeTrackerService& launch()
    {
        service_ = std::make_unique<PracticeTrackerService>(scheduler_, wall_);
        service_->launch();
        // launch() alone leaves the timer stopped, as the first test shows, so the service is
        // activated here.
        service_->didBecomeActive();
        return *service_;
    }

    // Moves both clocks on second by second, so every tick sees its own wall time.
    void runSeconds(int seconds)
    {
        for (int i = 0; i < seconds; ++i) {
            // The wall clock moves first, so a tick fired by the scheduler step reads the new wall
            // time.
            wall_.advance(1000);
            scheduler_.advance(1s);
        }
    }

    // The machine sleeps: both clocks move on and nothing runs.
    void sleep(std::chrono::milliseconds duration)
    {
        wall_.advance(duration.count());
        // The scheduler's time moves on, but a tick that falls due runs only at the next
        // advance().
        scheduler_.sleep(duration);
    }

    // Days are sorted by date, so the last one is today's record.
    qint64 storedToday() { return days().back().duration; }

    // Every update of a day record fails from now on.
    void failDayWrites()
    {
        // Only updates are blocked. Inserting a new day's record still works.
        database().connection().exec("CREATE TRIGGER failDays BEFORE UPDATE ON PracticeTracker "
                                     "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    }

    SettableWallClock wall_ { localTime(2026, 6, 10, 10) };
    SleepingScheduler scheduler_;
    std::unique_ptr<PracticeTrackerService> service_;
};

TEST_F(PracticeTrackerServiceTest, LaunchStoresTheStatisticsRecordAndTodayWithoutStartingTheTimer)
{
    service_ = std::make_unique<PracticeTrackerService>(scheduler_, wall_);
    service_->launch();
    EXPECT_TRUE(streak().isManaged);
    EXPECT_EQ(streak().id, QStringLiteral("practiceTrackerStreak"));
    ASSERT_EQ(days().size(), 1u);
    EXPECT_EQ(days()[0].date, wall_.now());
    EXPECT_EQ(service_->goal(), 1800);
    EXPECT_EQ(streak().practiceCount, 1);
    EXPECT_FALSE(service_->isRunning());
    EXPECT_EQ(scheduler_.pendingCount(), 0);
}

TEST_F(PracticeTrackerServiceTest, TicksRoundHalfSecondsAwayFromZero)
{
    struct Case {
        std::chrono::milliseconds late;
        qint64 added;
    };
    // The tick comes 1 s after the start, plus the time the machine slept.
    const Case cases[] = { { 0ms, 1 }, { 499ms, 1 }, { 500ms, 2 }, { 1499ms, 2 }, { 1500ms, 3 }, { 2500ms, 4 } };
    for (const Case& c : cases) {
        PracticeTrackerService& service = launch();
        const qint64 before = service.duration().value();
        scheduler_.sleep(c.late);
        scheduler_.advance(1s);
        EXPECT_EQ(service.duration().value() - before, c.added) << c.late.count() << " ms late";
        EXPECT_EQ(storedToday(), service.duration().value());
        // The timer is stopped so that the next iteration's freshly launched service is the only
        // one counting.
        service.setIsRunning(false);
    }
}

TEST_F(PracticeTrackerServiceTest, ALateTickAddsAllTheTime)
{
    PracticeTrackerService& service = launch();
    runSeconds(3);
    sleep(10min);
    runSeconds(1);
    // The tick after the 10-minute sleep adds the whole scheduler interval of 600 + 1 s on top of
    // the 3 counted before.
    EXPECT_EQ(service.duration().value(), 3 + 600 + 1);
    EXPECT_EQ(storedToday(), 604);
}

// The count follows the scheduler, not the wall clock: 5 + 1 + 1 = 7, whether the wall clock is
// moved back or forward.
TEST_F(PracticeTrackerServiceTest, AWallClockSetBackAddsNothing)
{
    PracticeTrackerService& service = launch();
    runSeconds(5);
    wall_.advance(-3600 * 1000);
    runSeconds(1);
    EXPECT_EQ(service.duration().value(), 6);
    wall_.advance(2 * 3600 * 1000);
    runSeconds(1);
    EXPECT_EQ(service.duration().value(), 7) << "nor does one set forward";
    EXPECT_EQ(storedToday(), 7);
}

// Launched at 23:59:50, five ticks store 5 at 23:59:55. The tick after the 30 s sleep comes at
// 00:00:26, so its 31 s all go to 11 June.
TEST_F(PracticeTrackerServiceTest, AtMidnightYesterdayKeepsItsValueAndTheNewDayGetsTheWholeIntervalAndTheGoal)
{
    wall_.set(localTime(2026, 6, 10, 23, 59, 50));
    PracticeTrackerService& service = launch();
    service.setGoal(2700);
    runSeconds(5); // 23:59:55
    sleep(30s); // suspended over midnight
    runSeconds(1); // 00:00:26
    const std::vector<PracticeTracker> stored = days();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].duration, 5) << "yesterday keeps its last stored value";
    EXPECT_EQ(stored[0].goal, 2700);
    EXPECT_EQ(stored[1].date, localTime(2026, 6, 11, 0, 0, 26));
    EXPECT_EQ(stored[1].duration, 31) << "the whole interval goes to the new day";
    EXPECT_EQ(stored[1].goal, 2700) << "the goal carries over";
    EXPECT_EQ(service.goal(), 2700);
    EXPECT_EQ(service.duration().value(), 31);
    EXPECT_EQ(streak().currentStreak, 1);
    EXPECT_EQ(streak().practiceCount, 2);
}

TEST_F(PracticeTrackerServiceTest, ANewDayWhoseRecordCannotBeMadeLeavesYesterdayAloneAndIsTriedAgain)
{
    // Two ticks take the clock to 23:59:59 with 2 stored. The four ticks that follow fall on 11
    // June, whose record cannot be inserted.
    wall_.set(localTime(2026, 6, 10, 23, 59, 57));
    PracticeTrackerService& service = launch();
    runSeconds(2); // 23:59:59
    database().connection().exec("CREATE TRIGGER failNewDays BEFORE INSERT ON PracticeTracker "
                                 "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    runSeconds(4); // 00:00:03: four ticks on the new day without a record
    ASSERT_EQ(days().size(), 1u);
    EXPECT_EQ(days()[0].duration, 2) << "yesterday's record is never written with today's count";
    EXPECT_EQ(service.duration().value(), 4) << "today counts on in memory";
    EXPECT_EQ(reports_.size(), 1) << "reported once while it keeps failing, not at every tick:\n"
                                  << reports_.join('\n').toStdString();

    database().connection().exec("DROP TRIGGER failNewDays");
    runSeconds(1);
    const std::vector<PracticeTracker> stored = days();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].duration, 2);
    EXPECT_EQ(LocalCalendar::day(stored[1].date), QDate(2026, 6, 11));
    EXPECT_EQ(stored[1].duration, 5) << "the seconds counted before the record existed are kept";
    EXPECT_EQ(service.duration().value(), 5);

    // A failure on a later day, after the record could be made again, is reported afresh.
    reports_.clear();
    database().connection().exec("CREATE TRIGGER failNewDays BEFORE INSERT ON PracticeTracker "
                                 "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    // At 00:00:04 on 11 June, the sleep moves the clock to 23:59:58. The five seconds then reach
    // 00:00:03 on 12 June, and that day's insert fails again.
    sleep(std::chrono::hours(24) - std::chrono::seconds(6)); // 23:59:58 on June 11
    runSeconds(5);
    EXPECT_EQ(days().size(), 2u);
    EXPECT_EQ(reports_.size(), 1) << reports_.join('\n').toStdString();
}

TEST_F(PracticeTrackerServiceTest, LongestDurationOnlyGrows)
{
    // A streak record is stored before launch with longestDuration already at 8.
    PracticeTrackerStreak preset;
    preset.id = QStringLiteral("practiceTrackerStreak");
    preset.longestDuration = 8;
    ASSERT_TRUE(database().write([&](DatabaseWrite& write) { write.add(preset); }));
    PracticeTrackerService& service = launch();

    runSeconds(5);
    EXPECT_EQ(streak().longestDuration, 8);
    runSeconds(5);
    // After 10 s, today's count passes the stored 8 and becomes the longest.
    EXPECT_EQ(streak().longestDuration, 10);
    // Setting the wall clock to the next morning makes the next tick start a new day, counted from
    // zero.
    wall_.set(localTime(2026, 6, 11, 9));
    runSeconds(3);
    EXPECT_EQ(service.duration().value(), 3);
    EXPECT_EQ(streak().longestDuration, 10) << "a shorter new day does not lower it";
}

TEST_F(PracticeTrackerServiceTest, SevenDayAverageOverTodayAndTheSixDaysBefore)
{
    const QDateTime now = localTime(2026, 6, 10, 10);
    struct Case {
        const char* name;
        std::optional<QDateTime> extra; // one more record of 700 s
        qint64 average;
    };
    // The average is the sum of the records from the start of the day six days back onward,
    // divided by seven. Six days of 600 plus today's 599 + 1 make 4200, and 4200 / 7 = 600. Adding
    // a 700 s record makes 4900 / 7 = 700.
    const Case cases[] = {
        { "seven days of 600 s", std::nullopt, 600 },
        { "a record at the start of the day six days back counts", QDate(2026, 6, 4).startOfDay(), 700 },
        { "one at the start of the day seven days back does not", QDate(2026, 6, 3).startOfDay(), 600 },
        { "nor one a moment before the six days", QDate(2026, 6, 4).startOfDay().addMSecs(-1), 600 },
        { "one dated later than today still counts", localTime(2026, 6, 12, 8), 700 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous iteration's service is destroyed before its records are removed.
        service_.reset();
        database().write([&](DatabaseWrite& write) { write.remove(days()); });
        wall_.set(now);
        for (int back = 1; back <= 6; ++back)
            addDay(QDateTime(now.date().addDays(-back), QTime(18, 0)), 600);
        addDay(QDateTime(now.date(), QTime(8, 0)), 599);
        if (c.extra)
            addDay(*c.extra, 700);
        launch();
        // Launching picks up today's stored 599, so the one tick below makes it 600.
        EXPECT_EQ(service_->duration().value(), 599);
        runSeconds(1);
        EXPECT_EQ(streak().averageDay7, c.average);
    }
}

TEST_F(PracticeTrackerServiceTest, StoppingWritesTheCountWithoutTheSecondsSinceTheLastTick)
{
    PracticeTrackerService& service = launch();
    runSeconds(3);
    // 900 ms is less than a tick, and stopping does not round it up into the stored count.
    scheduler_.advance(900ms);
    service.setIsRunning(false);
    EXPECT_EQ(storedToday(), 3);
    EXPECT_EQ(scheduler_.pendingCount(), 0);
    EXPECT_FALSE(service.isRunning());
}

TEST_F(PracticeTrackerServiceTest, StoppingWithoutATodayRecordOnlyStopsTheTimer)
{
    service_ = std::make_unique<PracticeTrackerService>(scheduler_, wall_);
    // setup() runs without launch(), so no day record exists when the timer starts.
    service_->setup();
    service_->setIsRunning(true);
    EXPECT_EQ(scheduler_.pendingCount(), 1);
    service_->setIsRunning(false);
    EXPECT_EQ(scheduler_.pendingCount(), 0);
    EXPECT_TRUE(days().empty());
    EXPECT_TRUE(reports_.isEmpty()) << reports_.join('\n').toStdString();
}

TEST_F(PracticeTrackerServiceTest, AFailedWriteIsReportedOnceAndTheCountStillAdvances)
{
    PracticeTrackerService& service = launch();
    runSeconds(2);
    failDayWrites();
    runSeconds(1);
    EXPECT_EQ(reports_.size(), 1) << reports_.join('\n').toStdString();
    EXPECT_TRUE(reports_.value(0).contains("disk full")) << reports_.value(0).toStdString();
    EXPECT_EQ(service.duration().value(), 3);
    // The tick's update fails, so the stored value keeps the 2 written before the trigger existed.
    EXPECT_EQ(storedToday(), 2) << "the stored value stays as it was";
    reports_.clear();
    // The goal is stored in the day record, so its write hits the same update trigger.
    service.setGoal(600);
    EXPECT_EQ(reports_.size(), 1) << "the goal's write is reported too";
    EXPECT_EQ(service.goal(), 600);
}

// Another program holds the database: each tick's write fails at once and is tried again at
// the next one, the count goes on in memory, the failure is told once, and the first write
// after the lock is gone stores every second counted.
TEST_F(PracticeTrackerServiceTest, ADatabaseHeldByAnotherProgramGetsTheWholeCountOnceItIsFree)
{
    PracticeTrackerService& service = launch();
    runSeconds(2);
    {
        // This second connection, outside the service, takes an exclusive lock on the same file.
        SQLite::Database holder(database().filePath().toStdString(), SQLite::OPEN_READWRITE);
        holder.exec("BEGIN EXCLUSIVE");
        runSeconds(5);
        EXPECT_EQ(service.duration().value(), 7);
        EXPECT_EQ(storedToday(), 2);
        EXPECT_EQ(reports_.size(), 1) << reports_.join('\n').toStdString();
        EXPECT_TRUE(reports_.value(0).contains("database is locked")) << reports_.value(0).toStdString();
        holder.exec("ROLLBACK");
    }
    // After the rollback, the first tick's write stores all 8 seconds counted.
    runSeconds(1);
    EXPECT_EQ(storedToday(), 8);
    EXPECT_EQ(service.duration().value(), 8);
    EXPECT_EQ(reports_.size(), 1);
}

TEST_F(PracticeTrackerServiceTest, GoalIsStoredInTodaysRecord)
{
    PracticeTrackerService& service = launch();
    service.setGoal(5400);
    EXPECT_EQ(days().back().goal, 5400);
    EXPECT_EQ(service.goal(), 5400);
}

TEST_F(PracticeTrackerServiceTest, ApplicationNotificationsStartKeepAndStopTheTimer)
{
    service_ = std::make_unique<PracticeTrackerService>(scheduler_, wall_);
    service_->launch();
    NotificationCenter& center = NotificationCenter::defaultCenter();
    runSeconds(2);
    EXPECT_EQ(service_->duration().value(), 0) << "nothing counts before the first activation";
    center.post(NotificationName::applicationDidBecomeActive);
    EXPECT_TRUE(service_->isRunning());
    runSeconds(2);
    scheduler_.advance(500ms);
    center.post(NotificationName::applicationDidBecomeActive);
    center.post(NotificationName::applicationWillResignActive);
    // Resigning active does not cancel the pending tick, and the second activation scheduled no
    // extra one.
    EXPECT_EQ(scheduler_.pendingCount(), 1);
    scheduler_.advance(500ms);
    // The tick at 3 s came on the original schedule, so the second activation did not reset it.
    EXPECT_EQ(service_->duration().value(), 3) << "activating again restarts nothing";
    // Terminating stops the timer and stores the count of 3.
    center.post(NotificationName::applicationWillTerminate);
    EXPECT_FALSE(service_->isRunning());
    EXPECT_EQ(scheduler_.pendingCount(), 0);
    EXPECT_EQ(storedToday(), 3);
}

TEST_F(PracticeTrackerServiceTest, TwoLifetimesOnOneDatabase)
{
    launch();
    runSeconds(5);
    service_->setGoal(2700);
    service_->willTerminate();
    service_.reset();

    // The second lifetime starts an hour later on the same day, so it continues today's record: 5
    // + 2 = 7.
    wall_.advance(3600 * 1000);
    PracticeTrackerService& second = launch();
    EXPECT_EQ(second.duration().value(), 5) << "today's count continues";
    EXPECT_EQ(second.goal(), 2700);
    runSeconds(2);
    second.willTerminate();
    service_.reset();

    // The third launch is on 12 June. The records are for 10 and 12 June, which are not
    // consecutive, so the current streak is 0.
    wall_.set(localTime(2026, 6, 12, 8));
    PracticeTrackerService& third = launch();
    EXPECT_EQ(third.duration().value(), 0);
    EXPECT_EQ(third.goal(), 2700) << "a relaunch on a new day keeps the goal";
    const std::vector<PracticeTracker> stored = days();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].duration, 7);
    EXPECT_EQ(stored[1].goal, 2700);
    EXPECT_EQ(streak().practiceCount, 2);
    EXPECT_EQ(streak().currentStreak, 0) << "two days apart";
}

TEST_F(PracticeTrackerServiceTest, ANewDayWithoutEarlierRecordsGetsTheDefaultGoal)
{
    // A record dated after the present moment is not taken as an earlier day, so the default goal
    // of 1800 applies.
    addDay(localTime(2026, 6, 20), 100, 3600); // dated later: not an earlier record
    PracticeTrackerService& service = launch();
    EXPECT_EQ(service.goal(), 1800);
}

} // namespace
