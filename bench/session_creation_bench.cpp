// The main thread's work once a long take's file is whole: the recorder files the last
// note, scores every reading and stores the session (RecordService::createSession), for
// takes of 20 seconds, 10 and 30 minutes played as the tuner reports them (about 94
// readings a second at 48 kHz, notes of half a second to two seconds with short rests).
// The readings are dated in local time, as the recorder's clock dates them. Prints the
// median of five runs and, apart, the scoring alone (SessionStatistics::sessionData).
// Aim: under 100 ms for the 30-minute take, so a stop never holds the window longer.
#include "audio/PdDispatcher.h"
#include "audio/RecordService.h"
#include "audio/SessionStatistics.h"
#include "model/DatabaseService.h"
#include "model/Paths.h"
#include "model/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr double readingsPerSecond = 48000.0 / 512.0; // one reading per hop of the tracker
constexpr int runs = 5;

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Feeds a take of the given length into the service's listening history: notes of 0.5 to
// 2 s over two octaves, a rest of 0.3 s after every fourth, cents wandering around 0.
void playTake(RecordService& service, qint64& nowMs, double seconds)
{
    const qint64 end = nowMs + static_cast<qint64>(seconds * 1000);
    const double stepMs = 1000.0 / readingsPerSecond;
    for (int note = 0; nowMs < end; ++note) {
        const qint64 noteEnd = nowMs + 500 + (note * 373) % 1500;
        const qint64 midi = 48 + (note * 7) % 24;
        for (int i = 0; nowMs < noteEnd && nowMs < end; ++i) {
            const float cents = static_cast<float>((i * 13 + note * 5) % 41 - 20);
            service.addTuningSample(midi, cents, 0.5f);
            nowMs += static_cast<qint64>(stepMs + ((i % 3 == 0) ? 0.5 : 0.0));
        }
        if (note % 4 == 3)
            nowMs += 300;
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("veltoro.*=false"));
    QTemporaryDir root;
    Paths::setRootsForTesting(root.path() + "/documents", root.path() + "/library");
    QDir().mkpath(Paths::sessions());
    DatabaseService::shared().setLocations(
        DatabaseService::Locations { root.path() + "/support", root.path() + "/documents" });
    DatabaseService::shared().setOlderDatabaseKeyProvider([] { return QString(); });
    Settings& settings = Settings::shared();
    settings.bCreatePracticeScore = true;
    settings.tuningWidth.setValue(6);
    settings.vibratoWidth.setValue(0.0f);
    const float tolerance = SessionStatistics::inTuneTolerance(6, 0.0f);

    qint64 nowMs = 1'790'000'000'000; // a day in 2026
    for (const double minutes : { 20.0 / 60.0, 10.0, 30.0 }) {
        std::vector<double> creation, scoring;
        size_t readings = 0;
        for (int run = 0; run < runs; ++run) {
            RecordService service;
            service.setClock([&nowMs] { return QDateTime::fromMSecsSinceEpoch(nowMs); });
            // Stored in the database as a take's session is; the bench has no take file to name.
            service.setSessionStore([](const Session& session) {
                Session stored = session;
                stored.setFilename(session.id + QStringLiteral(".m4a"));
                DatabaseService::shared().create(stored);
                return DatabaseService::shared().realm().exists<Session>(stored.id);
            });
            service.startListening();
            playTake(service, nowMs, minutes * 60);
            PdDispatcher::shared().removeAllListeners(&service);

            readings = 0;
            for (const auto& [note, events] : service.currentSessionHistory()->allNoteHistory) {
                for (const auto& event : events)
                    readings += event.size();
            }
            auto start = std::chrono::steady_clock::now();
            const SessionData data = SessionStatistics::sessionData(
                service.currentSessionHistory()->allNoteHistory, tolerance, QStringLiteral("bench"));
            scoring.push_back(millisecondsSince(start));
            if (data.noteHistory.empty())
                return 1;

            start = std::chrono::steady_clock::now();
            service.createSession();
            creation.push_back(millisecondsSince(start));
        }
        std::printf("take of %5.1f min (%zu readings): session creation median %7.1f ms, scoring alone %7.1f ms%s\n",
            minutes, readings, median(creation), median(scoring), minutes == 30.0 ? " (aim: under 100 ms)" : "");
    }
    return 0;
}
