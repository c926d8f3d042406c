// The practice screen's two loads over large stores: the note tables over 10,000
// recordings of ten notes each, and the history graph's data over ten years of days.
// Prints the median of a few runs in milliseconds. Aim: each under 200 ms on two cores.
#include "model/Database.h"
#include "model/DatabaseService.h"
#include "model/Paths.h"
#include "platform/WallClock.h"
#include "practice/PracticeHistoryGraphCell.h"
#include "practice/PracticeTrackerViewController.h"

#include <QApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

double medianMilliseconds(int runs, const std::function<void()>& body)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        body();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir root;
    Paths::setRootsForTesting(root.path() + "/documents", root.path() + "/support");
    DatabaseService::shared().setLocations({ { root.path() + "/support", root.path() + "/documents" } });
    DatabaseService::shared().setOlderDatabaseKeyProvider([] { return QString(); });

    constexpr int sessionCount = 10000;
    constexpr int notesPerSession = 10;
    constexpr int dayCount = 3650;
    const QDateTime now(QDate(2026, 6, 10), QTime(10, 0));
    Database& database = DatabaseService::shared().realm();
    database.write([&](DatabaseWrite& write) {
        for (int i = 0; i < sessionCount; ++i) {
            Session session;
            session.id = QStringLiteral("session-%1").arg(i);
            session.name = session.id;
            session.date = now.addSecs(-qint64(i) * 3600);
            SessionData data;
            data.id = QStringLiteral("data-%1").arg(i);
            for (int n = 0; n < notesPerSession; ++n) {
                NoteHistory entry;
                entry.note = 40 + (i + n * 7) % 48;
                entry.averageDeviation = float((i * 13 + n * 5) % 61) - 30.0f;
                data.noteHistory.push_back(entry);
            }
            session.data = data;
            write.add(session);
        }
        for (int back = dayCount - 1; back >= 0; --back)
            write.add(PracticeTracker::make(now.addDays(-back), 600 + back % 2400, 1800));
    });

    size_t notes = 0;
    const double statistics = medianMilliseconds(
        5, [&] { notes = PracticeTrackerViewController::loadNoteStatistics(database, now).all.size(); });
    std::printf("loadNoteStatistics over %d sessions of %d notes (%zu distinct notes): %.1f ms (aim: under 200 ms)\n",
        sessionCount, notesPerSession, notes, statistics);

    SettableWallClock wall(now);
    PracticeHistoryGraphCell cell(database, wall);
    const double chart = medianMilliseconds(5, [&] { cell.updateChartData(); });
    std::printf("updateChartData over %d days: %.1f ms (aim: under 200 ms)\n", dayCount, chart);
    return 0;
}
