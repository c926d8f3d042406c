#pragma once

#include "model/DatabaseService.h"
#include "platform/VirtualScheduler.h"
#include "platform/WallClock.h"
#include "support/QtPrinters.h"

#include <QDateTime>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>

inline void PrintTo(const QDateTime& time, std::ostream* out)
{
    *out << time.toString(Qt::ISODateWithMs).toStdString();
}

// A local time on a calendar day.
QDateTime localTime(int year, int month, int day, int hour = 12, int minute = 0, int second = 0);

// Collects the text of every log line while it lives.
class LogLines {
public:
    LogLines();
    ~LogLines();
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;
    // The lines of one category ("veltoro.practice").
    QStringList of(const char* category) const;
};

// A virtual clock that can also sleep: sleep() moves the clock on without running what
// falls due, as a suspended machine does; the next advance() runs it late.
class SleepingScheduler : public Scheduler {
public:
    Duration now() const override { return clock_.now() + slept_; }
    Disposable schedule(Duration delay, std::function<void()> action) override
    {
        return clock_.schedule(delay, std::move(action));
    }
    void advance(Duration by) { clock_.advance(by); }
    void sleep(Duration by) { slept_ += by; }
    int pendingCount() const { return clock_.pendingCount(); }

private:
    VirtualScheduler clock_;
    Duration slept_ { 0 };
};

// A private database and document folder per test, a settable wall clock and a sleeping
// scheduler, and the non-fatal error reports made during the test.
class PracticeDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString applicationSupport() const { return root_.path() + QStringLiteral("/support"); }
    QString documents() const { return root_.path() + QStringLiteral("/documents"); }
    Database& database() { return DatabaseService::shared().realm(); }

    // Stores a day record and returns it.
    PracticeTracker addDay(const QDateTime& date, qint64 duration, qint64 goal = 1800);
    // Every day record, oldest first.
    std::vector<PracticeTracker> days();
    PracticeTrackerStreak streak();

    QTemporaryDir root_;
    QStringList reports_;

private:
    QString savedDocuments_;
    QString savedLibrary_;
};
