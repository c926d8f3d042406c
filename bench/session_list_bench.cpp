// The session list's reload of one folder of 5,000 rows (recordings of two types
// over three years, three in four scored, and some sub-folders) in each of the five
// orders: the fetch, the sections and the header counts. Times are printed in
// milliseconds (aim: 100 ms per reload).
#include "model/DatabaseSchema.h"
#include "model/Paths.h"
#include "model/Settings.h"
#include "platform/Keychain.h"
#include "platform/UserDefaults.h"
#include "sessions/SessionListContents.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// The folder's rows, one per row index i; every 50th index is a sub-folder, so 100 of the 5,000
// are folders.
constexpr int rowCount = 5000;

// Picked by i % 6 for each recording, so i = 7 gives "scales in G".
const char* const takeNames[] = { "Session", "scales in G", "Etude", "long tones", "Bach Partita", "Intervals" };

// Builds the benchmark's library once: a temporary folder holding the database, the session store
// and the settings the list reads.
struct Library {
    QTemporaryDir root;
    std::unique_ptr<Database> database;
    std::unique_ptr<SessionStore> store;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<Keychain> keychain;
    std::unique_ptr<Settings> settings;

    Library()
    {
        // Points the documents and library roots into the temporary folder before the database is
        // opened there.
        Paths::setRootsForTesting(root.filePath("Documents"), root.filePath("Library"));
        DatabaseError error;
        database = Database::open(root.filePath("library.db"), DatabaseSchema::currentVersion, {}, &error);
        if (!database)
            qFatal("cannot open the benchmark database: %s", qPrintable(error.description()));
        const QDateTime start(QDate(2022, 1, 1), QTime(9, 0));
        database->write([&](DatabaseWrite& write) {
            for (int i = 0; i < rowCount; ++i) {
                Session session;
                session.id = QStringLiteral("row-%1").arg(i);
                // Rows lie 19,000 s apart, so the 5,000 rows span about 95 million seconds,
                // roughly three years from the start.
                session.date = start.addSecs(qint64(i) * 19000);
                // i = 0, 50, 100 and so on become folders named "Week 0", "Week 1" and onward,
                // with no duration, size or score.
                if (i % 50 == 0) {
                    session.name = QStringLiteral("Folder");
                    session.setFilename(QStringLiteral("Week %1").arg(i / 50));
                    session.isDirectory = true;
                } else {
                    session.name = QStringLiteral("Session");
                    const char* base = takeNames[i % std::size(takeNames)];
                    session.setFilename(
                        QStringLiteral("%1 (%2).%3").arg(QLatin1String(base)).arg(i).arg(i % 3 ? "m4a" : "wav"));
                    session.duration = 60 + i % 300;
                    session.fileSize = 480000 + (i * 7919) % 100000;
                    // Recordings with i divisible by 4 stay unscored; the rest get a percentage
                    // and twelve note histories.
                    if (i % 4 != 0) {
                        SessionData data;
                        data.id = QStringLiteral("data-%1").arg(i);
                        data.percentInTune = (i * 37) % 100;
                        for (int note = 0; note < 12; ++note)
                            data.noteHistory.push_back(NoteHistory { 60 + note, 1.5f, 0.3, 80, 1, 2, 3, 4 });
                        session.data = std::move(data);
                    }
                }
                write.add(session);
            }
        });
        store = std::make_unique<SessionStore>(*database);
        defaults = std::make_unique<UserDefaults>(root.filePath("defaults.json"));
        keychain = std::make_unique<Keychain>(Keychain::defaultService, root.filePath("keychain.json"));
        settings = std::make_unique<Settings>(*defaults, *keychain);
    }
};

Library& library()
{
    // Built on the first call and shared by every benchmark argument, so the 5,000 rows are
    // written only once.
    static Library* shared = new Library;
    return *shared;
}

void BM_ReloadFolder(benchmark::State& state)
{
    Library& lib = library();
    auto top = std::make_shared<Session>();
    top->name = QStringLiteral("Sessions");
    top->id = QStringLiteral("top");
    // The benchmark argument, 0 to 4, is taken as the raw value of one of the five orders.
    const SessionsSort sort = *SessionsSort::fromRawValue(int(state.range(0)));
    SessionListContents contents(top, sort, *lib.store, *lib.settings);
    for (auto _ : state) {
        contents.reloadSessions();
        benchmark::DoNotOptimize(contents.sectionItems().data());
    }
    // Labels the run with the sort button's first word.
    state.SetLabel(SessionListContents::sortButtonText(sort).section(' ', 0, 0).toStdString());
    // Rows counted after the last reload of the timed loop.
    state.counters["rows"] = contents.rowCount();
}
// DenseRange(0, 4) runs the reload once for each order 0, 1, 2, 3 and 4.
BENCHMARK(BM_ReloadFolder)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
