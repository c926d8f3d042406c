#include "practice/PracticeTrackerService.h"

#include "model/Database.h"
#include "model/DatabaseService.h"
#include "model/NotificationCenter.h"
#include "model/NotificationName.h"
#include "platform/BootClockScheduler.h"
#include "platform/ErrorReporter.h"
#include "platform/LocalCalendar.h"
#include "platform/WallClock.h"
#include "practice/PracticeLog.h"

#include <algorithm>
#include <cmath>

namespace {

const QString errorContext = QStringLiteral("practice tracker");

} // namespace

PracticeTrackerService& PracticeTrackerService::shared()
{
    static PracticeTrackerService instance(BootClockScheduler::shared(), WallClock::system());
    return instance;
}

PracticeTrackerService::PracticeTrackerService(Scheduler& scheduler, const WallClock& wallClock)
    : lastTime_(scheduler.now())
    , currentDate_(wallClock.now())
    , scheduler_(scheduler)
    , wallClock_(wallClock)
{
    practiceStreak_.id = QString::fromLatin1(streakKey);
    // Opened now, so that a database that cannot be opened ends the process at once.
    realm();
}

Database& PracticeTrackerService::realm() { return DatabaseService::shared().realm(); }

PracticeTrackerService::~PracticeTrackerService()
{
    timer_.dispose();
    for (const Disposable& observer : observers_)
        observer.dispose();
}

void PracticeTrackerService::launch()
{
    setup();
    loadToday();
    duration_.setValue(currentPracticeTracker_ ? currentPracticeTracker_->duration : 0);
}

void PracticeTrackerService::setup()
{
    if (!realm().exists<PracticeTrackerStreak>(practiceStreak_.id))
        DatabaseService::shared().create(practiceStreak_);
    if (const auto stored = realm().object<PracticeTrackerStreak>(practiceStreak_.id))
        practiceStreak_ = *stored;

    if (!observers_.empty())
        return;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    observers_.push_back(center.addObserver(
        NotificationName::applicationWillResignActive, [this](const Notification&) { willResignActive(); }));
    observers_.push_back(center.addObserver(
        NotificationName::applicationWillTerminate, [this](const Notification&) { willTerminate(); }));
    observers_.push_back(center.addObserver(
        NotificationName::applicationDidBecomeActive, [this](const Notification&) { didBecomeActive(); }));
}

std::optional<PracticeTracker> PracticeTrackerService::findDay(const QDateTime& moment) const
{
    const QDate day = LocalCalendar::day(moment);
    const std::vector<PracticeTracker> found = realm().objects<PracticeTracker>(
        DatabaseQuery()
            .where(QStringLiteral("date"), DatabaseQuery::Comparison::greaterOrEqual, day.startOfDay())
            .where(QStringLiteral("date"), DatabaseQuery::Comparison::less, day.addDays(1).startOfDay()));
    if (found.empty())
        return std::nullopt;
    return found.front();
}

qint64 PracticeTrackerService::carriedGoal(const QDateTime& moment) const
{
    const std::vector<PracticeTracker> earlier = realm().objects<PracticeTracker>(
        DatabaseQuery()
            .where(QStringLiteral("date"), DatabaseQuery::Comparison::less, LocalCalendar::startOfDay(moment))
            .sorted(QStringLiteral("date"), false));
    return earlier.empty() ? defaultGoal : earlier.front().goal;
}

bool PracticeTrackerService::loadToday()
{
    const QDateTime now = wallClock_.now();
    std::optional<PracticeTracker> today = findDay(now);
    if (!today) {
        // The musician's goal carries over to the new day, whether the application was
        // running at midnight or started on the new day.
        const PracticeTracker day = PracticeTracker::make(now, 0, carriedGoal(now));
        if (!dayCreationFailing_) {
            DatabaseService::shared().create(day); // a failure is printed and reported there
        } else {
            // Tried again each tick, quietly: the failure was reported when it began.
            realm().write([&](DatabaseWrite& write) { write.add(day); });
        }
        today = findDay(now);
        dayCreationFailing_ = !today;
        // No record for the day: the day is not taken on, so the next tick tries again.
        if (!today)
            return false;
    }
    currentDate_ = now;
    currentPracticeTracker_ = today;
    updateStatistics();
    return true;
}

void PracticeTrackerService::updateStatistics()
{
    if (currentPracticeTracker_)
        goal_ = currentPracticeTracker_->goal;

    const std::vector<PracticeTracker> days = realm().objects<PracticeTracker>();
    std::vector<QDateTime> dates;
    dates.reserve(days.size());
    for (const PracticeTracker& day : days)
        dates.push_back(day.date);
    const auto [current, longest] = computeStreaks(std::move(dates));

    const auto store = [this](qint64 PracticeTrackerStreak::*field, qint64 value, const QString& what) {
        if (practiceStreak_.*field == value)
            return;
        PracticeTrackerStreak changed = practiceStreak_;
        changed.*field = value;
        if (write(what, [&](DatabaseWrite& transaction) { transaction.update(changed); }))
            practiceStreak_ = changed;
    };
    store(&PracticeTrackerStreak::currentStreak, current, QStringLiteral("storing the current streak"));
    store(&PracticeTrackerStreak::longestStreak, longest, QStringLiteral("storing the longest streak"));
    store(&PracticeTrackerStreak::practiceCount, qint64(days.size()), QStringLiteral("storing the practice count"));
}

std::pair<qint64, qint64> PracticeTrackerService::computeStreaks(std::vector<QDateTime> dates)
{
    if (dates.size() < 2)
        return { 0, 0 };
    std::sort(dates.begin(), dates.end(), [](const QDateTime& a, const QDateTime& b) { return a > b; });
    qint64 run = 0;
    qint64 longest = 0;
    std::optional<qint64> current;
    for (size_t i = 0; i + 1 < dates.size(); ++i) {
        // Calendar days, so that the turn of the year and days of 23 or 25 hours count as one step.
        const qint64 difference = LocalCalendar::daysBetween(dates[i + 1], dates[i]);
        if (difference == 1) {
            ++run;
            longest = std::max(longest, run);
        } else if (difference >= 2) {
            if (!current)
                current = run;
            run = 0;
        }
    }
    return { current.value_or(run), longest };
}

void PracticeTrackerService::setIsRunning(bool running)
{
    isRunning_ = running;
    if (running) {
        lastTime_ = scheduler_.now();
        scheduleTick();
        return;
    }
    if (currentPracticeTracker_)
        storeDuration(QStringLiteral("storing today's duration"));
    timer_.dispose();
}

void PracticeTrackerService::scheduleTick()
{
    // One timer at a time: starting again replaces the running one.
    timer_.dispose();
    const auto interval = std::chrono::duration_cast<Scheduler::Duration>(std::chrono::duration<double>(timeInterval_));
    timer_ = scheduler_.schedule(interval, [this] {
        scheduleTick();
        secondTick();
    });
}

void PracticeTrackerService::setGoal(qint64 goal)
{
    goal_ = goal;
    if (!currentPracticeTracker_)
        return;
    PracticeTracker changed = *currentPracticeTracker_;
    changed.goal = goal;
    if (write(QStringLiteral("storing the goal"), [&](DatabaseWrite& transaction) { transaction.update(changed); }))
        currentPracticeTracker_ = changed;
}

void PracticeTrackerService::didBecomeActive()
{
    qCInfo(lcPractice) << "didBecomeActive";
    if (!isRunning_)
        setIsRunning(true);
}

void PracticeTrackerService::willResignActive() { qCInfo(lcPractice) << "willResignActive"; }

void PracticeTrackerService::willTerminate()
{
    qCInfo(lcPractice) << "willTerminate";
    setIsRunning(false);
}

void PracticeTrackerService::secondTick() { tick(); }

void PracticeTrackerService::tick()
{
    const QDateTime now = wallClock_.now();
    if (!LocalCalendar::isSameDay(currentDate_, now)) {
        // The closing day gets its count once and is let go: a day whose record cannot be
        // made yet counts in memory, never into yesterday's record.
        if (currentPracticeTracker_)
            storeDuration(QStringLiteral("storing the closing day's duration"));
        currentPracticeTracker_.reset();
        currentDate_ = now;
        duration_.setValue(0);
    }
    if (!currentPracticeTracker_) {
        const qint64 counted = duration_.value();
        if (loadToday())
            duration_.setValue(currentPracticeTracker_->duration + counted);
    }

    // Elapsed time from the scheduler's clock, which never goes back; the wall clock may.
    const Scheduler::Duration time = scheduler_.now();
    const double seconds
        = std::chrono::duration<double>(std::max(time - lastTime_, Scheduler::Duration::zero())).count();
    const qint64 elapsed = std::llround(seconds);
    duration_.setValue(duration_.value() + elapsed);
    lastTime_ = time;

    // One transaction for the tick's writes: today's count, the longest day, the average.
    std::optional<PracticeTracker> today = currentPracticeTracker_;
    PracticeTrackerStreak streak = practiceStreak_;
    const QDateTime sevenDaysFrom = LocalCalendar::day(now).addDays(-6).startOfDay();
    // The count goes on in memory and the next tick writes it whole: a database that another
    // program holds (or that cannot be written) is tried again each second, and told once.
    const bool stored = write(
        QStringLiteral("storing the practice tick"),
        [&](DatabaseWrite& transaction) {
            if (today) {
                today->duration = duration_.value();
                transaction.update(*today);
                if (today->duration > streak.longestDuration)
                    streak.longestDuration = today->duration;
            }
            // Today and the six days before it; records dated later still count.
            const qint64 sum = realm().sum<PracticeTracker>(QStringLiteral("duration"),
                DatabaseQuery().where(
                    QStringLiteral("date"), DatabaseQuery::Comparison::greaterOrEqual, sevenDaysFrom));
            streak.averageDay7 = static_cast<qint64>(static_cast<float>(sum) / 7.0f);
            // An unstored statistics record (its creation failed) must not take today's count down with it.
            if (streak.isManaged)
                transaction.update(streak);
        },
        &tickFailing_);
    if (stored) {
        currentPracticeTracker_ = today;
        practiceStreak_ = streak;
    }
}

void PracticeTrackerService::storeDuration(const QString& what)
{
    PracticeTracker changed = *currentPracticeTracker_;
    changed.duration = duration_.value();
    if (write(what, [&](DatabaseWrite& transaction) { transaction.update(changed); }))
        currentPracticeTracker_ = changed;
}

bool PracticeTrackerService::write(const QString& what, const std::function<void(DatabaseWrite&)>& body, bool* failing)
{
    DatabaseError error;
    if (realm().write(body, &error)) {
        if (failing && *failing) {
            *failing = false;
            qCInfo(lcPractice).noquote() << "Practice tracker: " + what + " works again";
        }
        return true;
    }
    if (failing) {
        if (*failing)
            return false;
        *failing = true;
    }
    qCInfo(lcPractice).noquote() << "Practice tracker: " + what + " failed: " + error.description();
    ErrorReporter::recordError(errorContext, what + QStringLiteral(" failed: ") + error.description());
    return false;
}
