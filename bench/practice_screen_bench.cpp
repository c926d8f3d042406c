// The practice screen over years of practice: Y years of daily practice records, each day
// with S recorded sessions of ten notes each. Prints the median of a few runs in
// milliseconds: opening the whole screen (made, shown and painted), its note tables alone,
// the history graph alone (made and fed), and a scroll of the graph to its oldest day.
//
// Usage: practice_screen_bench [--years Y] [--sessions-per-day S] (defaults 10 and 1).
// Aim: opening under 200 ms on two cores with ten years, and the same at one year or ten.
#include "model/Database.h"
#include "model/DatabaseService.h"
#include "model/Paths.h"
#include "platform/WallClock.h"
#include "platform/gui/ThemeManager.h"
#include "practice/PracticeHistoryGraphCell.h"
#include "practice/PracticeTrackerService.h"
#include "practice/PracticeTrackerViewController.h"

#include <QApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// Runs body the given number of times, sorts the wall-clock durations and returns the middle one;
// with the five runs used below that is index 2, the third fastest, so one slow outlier does not
// move the result.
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
    int years = 10;
    int sessionsPerDay = 1;
    // Arguments are read in flag and value pairs, so a flag given last with no value is ignored. A
    // value that atoi cannot read becomes 0, which is then raised to 1 for years but allowed for
    // sessions, giving day records with no sessions.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--years") == 0)
            years = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--sessions-per-day") == 0)
            sessionsPerDay = std::max(0, std::atoi(argv[i + 1]));
    }
    // Set before QApplication is built, because the platform plugin is picked when the application
    // is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir root;
    Paths::setRootsForTesting(root.path() + "/documents", root.path() + "/support");
    DatabaseService::shared().setLocations({ { root.path() + "/support", root.path() + "/documents" } });
    DatabaseService::shared().setOlderDatabaseKeyProvider([] { return QString(); });
    ThemeManager::shared().loadTheme("OriginalLight");

    constexpr int notesPerSession = 10;
    // Leap days are ignored: the defaults give 10 × 365 = 3650 days.
    const int dayCount = years * 365;
    const QDateTime now = QDateTime::currentDateTime();
    Database& database = DatabaseService::shared().realm();
    database.write([&](DatabaseWrite& write) {
        int index = 0;
        // back counts down from the oldest day to today (back 0), so records are added oldest
        // first. Each day's time is now minus back days and 600 seconds.
        for (int back = dayCount - 1; back >= 0; --back) {
            const QDateTime day = now.addDays(-back).addSecs(-600);
            // The second argument cycles through 600 to 2999 with the day's age; for example, back
            // 3000 gives 600 + 600 = 1200.
            write.add(PracticeTracker::make(day, 600 + back % 2400, 1800));
            // index runs across all days, so session and data ids and filenames are unique. With
            // one session a day they run from 0 to 3649.
            for (int s = 0; s < sessionsPerDay; ++s, ++index) {
                Session session;
                session.id = QStringLiteral("session-%1").arg(index);
                session.name = QStringLiteral("Session");
                session.setFilename(QStringLiteral("Session (%1).m4a").arg(index));
                // Sessions of the same day sit one minute apart, going back from the day's time.
                session.date = day.addSecs(-60 * s);
                SessionData data;
                data.id = QStringLiteral("data-%1").arg(index);
                for (int n = 0; n < notesPerSession; ++n) {
                    NoteHistory entry;
                    // Notes stay within 40 to 87. Because 7 and 48 share no factor, the ten notes
                    // of one session are all different; index 0 gives 40, 47, 54 and so on.
                    entry.note = 40 + (index + n * 7) % 48;
                    // Deviations run from -30 to 30; index 0 with n 0 gives 0 - 30 = -30.
                    entry.averageDeviation = float((index * 13 + n * 5) % 61) - 30.0f;
                    data.noteHistory.push_back(entry);
                }
                session.data = data;
                write.add(session);
            }
        }
    });
    PracticeTrackerService& service = PracticeTrackerService::shared();
    std::printf(
        "%d years (%d days), %d sessions of %d notes\n", years, dayCount, dayCount * sessionsPerDay, notesPerSession);

    // Each run counts construction, showing, the pending events, a full render through grab, and
    // the deletion of the screen.
    const double open = medianMilliseconds(5, [&] {
        auto* screen = new PracticeTrackerViewController(service, database, WallClock::system());
        screen->resize(390, 844);
        screen->show();
        QCoreApplication::processEvents();
        screen->grab();
        delete screen;
    });
    std::printf("open the practice screen:      %7.1f ms (aim: under 200 ms)\n", open);

    // The static note-table load is timed on its own, with no screen, against the same now the
    // records were built from.
    const double statistics
        = medianMilliseconds(5, [&] { PracticeTrackerViewController::loadNoteStatistics(database, now); });
    std::printf("  its note tables:             %7.1f ms\n", statistics);

    // Each run builds a fresh cell and fills its chart data; the cell is destroyed inside the
    // timed lambda.
    const double graph = medianMilliseconds(5, [&] {
        PracticeHistoryGraphCell cell(database, WallClock::system());
        cell.updateChartData();
    });
    std::printf("  its history graph:           %7.1f ms\n", graph);

    // The cell is built and shown once, outside the timing, so only the two scrolls and their
    // paints are measured.
    PracticeHistoryGraphCell cell(database, WallClock::system());
    cell.resize(390, 290);
    cell.show();
    const double scroll = medianMilliseconds(5, [&] {
        cell.scrollToIndex(0);
        cell.grab();
        cell.scrollToIndex(dayCount);
        cell.grab();
    });
    std::printf("graph to its oldest day and back, painted: %7.1f ms\n", scroll);
    // Always returns 0; the aims are only printed and never checked.
    return 0;
}
