#pragma once

#include "PracticeTestSupport.h"
#include "practice/PracticeTrackerService.h"
#include "support/RecordingAnalyticsProvider.h"

#include <QLocale>
#include <memory>
#include <vector>

// A database with a launched practice service on a settable clock (10 June 2026, 10:00),
// English labels, and an analytics recorder that must stay empty: the practice screen
// logs nothing.
class PracticeScreenTest : public PracticeDatabaseTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A recording of the given notes (note, mean deviation) made at that moment.
    void addSession(const QDateTime& date, const std::vector<std::pair<qint64, float>>& notes);
    // A folder and a recording without statistics.
    void addSessionsWithoutStatistics();
    // Every day record goes; then the given days are stored.
    void replaceDays(const std::vector<PracticeTracker>& days);
    void writeStreak(const std::function<void(PracticeTrackerStreak&)>& change);
    // Runs the main thread's queued work (database notifications).
    static void deliver();

    SettableWallClock wall_ { localTime(2026, 6, 10, 10) };
    VirtualScheduler scheduler_;
    std::unique_ptr<PracticeTrackerService> service_;
    std::shared_ptr<RecordingAnalyticsProvider> analytics_;
    QLocale savedLocale_;
    int sessionCount_ = 0;
};
