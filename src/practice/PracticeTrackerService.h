#pragma once

#include "model/PracticeTracker.h"
#include "model/PracticeTrackerStreak.h"
#include "platform/Disposable.h"
#include "platform/ObservableValue.h"
#include "platform/Scheduler.h"

#include <QDateTime>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

class Database;
class DatabaseWrite;
class WallClock;

// Counts the seconds the application is in use each calendar day as practice, against a
// daily goal, and keeps the statistics record (streaks, longest day, seven-day average,
// number of days). One record per local calendar day; a repeating 1 s tick adds the time
// since the last tick, measured on the scheduler's clock (the wall clock only decides
// which day it is), and stores it. Main thread only.
class PracticeTrackerService {
public:
    static constexpr const char* streakKey = "practiceTrackerStreak";
    static constexpr qint64 defaultGoal = 1800;

    // The process's service: the boot-time scheduler and the system clock.
    static PracticeTrackerService& shared();

    // Opens the calling thread's database (DatabaseService::realm(), which ends the process
    // when it cannot).
    PracticeTrackerService(Scheduler& scheduler, const WallClock& wallClock);
    ~PracticeTrackerService();
    PracticeTrackerService(const PracticeTrackerService&) = delete;
    PracticeTrackerService& operator=(const PracticeTrackerService&) = delete;

    // The launch step: setup, loadToday, and today's stored duration as the running count.
    void launch();

    // Stores the statistics record when missing and registers for the application's
    // did-become-active, will-resign-active and will-terminate notifications.
    void setup();
    // Finds or creates today's record, then updates the statistics. False, with nothing
    // changed, when the day has no record and none could be made.
    bool loadToday();
    // The goal, the streaks and the number of days, from the stored records.
    void updateStatistics();
    // (current, longest): steps from one practice day to the next local calendar day, over
    // the dates sorted newest first; a gap of two days or more ends the current run.
    static std::pair<qint64, qint64> computeStreaks(std::vector<QDateTime> dates);

    void secondTick();
    void tick();

    bool isRunning() const { return isRunning_; }
    // Starts the timer (true) or writes today's count and stops it (false), every time it is set.
    void setIsRunning(bool running);
    qint64 goal() const { return goal_; }
    // Also stores the goal in today's record.
    void setGoal(qint64 goal);
    // Seconds practised today.
    ObservableValue<qint64>& duration() { return duration_; }

    void didBecomeActive();
    void willResignActive();
    void willTerminate();

    const std::optional<PracticeTracker>& currentPracticeTracker() const { return currentPracticeTracker_; }
    const PracticeTrackerStreak& practiceStreak() const { return practiceStreak_; }
    const QDateTime& currentDate() const { return currentDate_; }
    double timeInterval() const { return timeInterval_; }

private:
    // The calling thread's connection, asked for at each use: tests move the database
    // between service lifetimes, and a kept reference would outlive its connection.
    static Database& realm();
    void scheduleTick();
    // The first record of the given moment's day, in the database's order.
    std::optional<PracticeTracker> findDay(const QDateTime& moment) const;
    // The goal of the newest record dated before the given moment's day, else the default.
    qint64 carriedGoal(const QDateTime& moment) const;
    // Writes today's running count into the current record, reporting a failure.
    void storeDuration(const QString& what);
    // One write transaction; a failure is printed and reported, only the first of a run of
    // them when `failing` (the run's flag) is given.
    bool write(const QString& what, const std::function<void(DatabaseWrite&)>& body, bool* failing = nullptr);

    const double timeInterval_ = 1.0;
    Scheduler::Duration lastTime_;
    Disposable timer_;
    QDateTime currentDate_;
    std::optional<PracticeTracker> currentPracticeTracker_;
    PracticeTrackerStreak practiceStreak_;
    ObservableValue<qint64> duration_ { 0 };
    qint64 goal_ = defaultGoal;
    bool isRunning_ = false;
    // The day's record could not be made at the last try: retries are not reported again.
    bool dayCreationFailing_ = false;
    // The last tick's write failed: further failures are not reported until one succeeds.
    bool tickFailing_ = false;

    Scheduler& scheduler_;
    const WallClock& wallClock_;
    std::vector<Disposable> observers_;
};
