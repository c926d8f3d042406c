// One practice tick (today's count, the longest day, the seven-day sum) over a database
// holding ten years of day records; prints the median and the 99th percentile.
// Aim: under 2 ms at the 99th percentile on two cores.
#include "model/Database.h"
#include "model/DatabaseService.h"
#include "model/Paths.h"
#include "platform/VirtualScheduler.h"
#include "platform/WallClock.h"
#include "practice/PracticeTrackerService.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir root;
    Paths::setRootsForTesting(root.path() + "/documents", root.path() + "/support");
    DatabaseService::shared().setLocations({ { root.path() + "/support", root.path() + "/documents" } });
    DatabaseService::shared().setOlderDatabaseKeyProvider([] { return QString(); });

    // The loop below stops at back 1, so 3649 past days get a record and today has none.
    constexpr int dayCount = 3650;
    constexpr int tickCount = 3000;
    // A fixed now makes the data and the ticks the same on every run, whatever the real date.
    const QDateTime now = QDateTime(QDate(2026, 6, 10), QTime(10, 0));
    Database& database = DatabaseService::shared().realm();
    database.write([&](DatabaseWrite& write) {
        for (int back = dayCount - 1; back >= 1; --back)
            write.add(
                PracticeTracker::make(QDateTime(now.date().addDays(-back), QTime(18, 0)), 600 + back % 900, 1800));
    });

    // The service runs on a settable wall clock and a virtual scheduler, so the loop moves time by
    // hand instead of waiting.
    SettableWallClock wall(now);
    VirtualScheduler scheduler;
    PracticeTrackerService service(scheduler, wall);
    service.launch();
    std::printf("day records: %lld\n", static_cast<long long>(database.count<PracticeTracker>()));

    std::vector<double> milliseconds;
    milliseconds.reserve(tickCount);
    // Each of the 3000 iterations moves the wall clock by 1000 and the scheduler by one second
    // outside the timing; only tick() itself is timed.
    for (int i = 0; i < tickCount; ++i) {
        wall.advance(1000);
        scheduler.advance(std::chrono::seconds(1));
        const auto start = std::chrono::steady_clock::now();
        service.tick();
        milliseconds.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    // Index 1500 of 3000 sorted times.
    const double median = milliseconds[milliseconds.size() / 2];
    // 3000 × 0.99 gives index 2970, which is always inside the vector.
    const double p99 = milliseconds[size_t(double(milliseconds.size()) * 0.99)];
    std::printf("practice tick over %d days: median %.3f ms, 99th percentile %.3f ms (aim: under 2 ms)\n", dayCount,
        median, p99);
    return 0;
}
