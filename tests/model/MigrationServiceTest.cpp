// The recordings scan: the older folder, registration of files and folders, and
// the clean-up of rows whose file is gone.
#include "model/MigrationService.h"

#include "DatabaseTestSupport.h"
#include "audio/AudioFileDuration.h"
#include "model/FileUtilities.h"
#include "model/Paths.h"
#include "platform/FilesInProgress.h"
#include "support/StatementTrace.h"
#include "support/WavFixture.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <sys/stat.h>
#include <thread>

namespace {

// Creates every missing parent folder first, so callers can write nested paths such as
// "Scales/take.wav" in one call; a failed open ends the helper with a fatal failure.
void touch(const QString& path, const QByteArray& content = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The default content "x" makes a one-byte file, which the background scan test later reads
    // back as a file size of 1.
    file.write(content);
}

// "path/filename" of every row, sorted.
QStringList rows()
{
    QStringList result;
    for (const Session& session : DatabaseService::shared().realm().objects<Session>())
        result.append(session.path + "|" + session.filename().value_or("<none>"));
    // Sorting makes comparisons independent of the order rows come back in; "Scales|take.wav"
    // sorts before "|Scales" because letters come before the bar.
    result.sort();
    return result;
}

std::optional<Session> row(const QString& path, const QString& filename)
{
    // Matches on both filename and path, so the same filename in two folders gives two distinct
    // rows; the empty path stands for the top of the recordings folder.
    const auto found = DatabaseService::shared().realm().objects<Session>(
        DatabaseQuery().where("filename", filename).where("path", path));
    // Returns a copy of the first match or nullopt, so callers can ASSERT presence before
    // dereferencing.
    return found.empty() ? std::nullopt : std::optional<Session>(found.front());
}

class MigrationServiceTest : public DatabaseTest {
protected:
    QString sessions() const { return Paths::sessions(); }
    QString older() const { return Paths::legacyRecordings(); }

    // Fills the older folder with every case the scan distinguishes: a real WAV, a .m4a that is
    // not audio, an upper-case .WAV, .mp3 and .aiff files, an extension-less file and a subfolder.
    // In writeSilentWav the last argument divided by the second gives the duration: 8000/8000 is
    // one second, 4000/8000 half a second.
    void fillOlderFolder()
    {
        ASSERT_TRUE(writeSilentWav(older() + "/one second.wav", 8000, 1, 8000));
        touch(older() + "/broken.m4a", "not audio at all");
        touch(older() + "/take.WAV");
        touch(older() + "/take.mp3");
        touch(older() + "/take.aiff");
        touch(older() + "/notes");
        ASSERT_TRUE(writeSilentWav(older() + "/Scales/take.wav", 8000, 2, 4000));
    }
};

} // namespace

TEST_F(MigrationServiceTest, OlderFolderBecomesTheRecordingsFolderAndEverythingGetsARow)
{
    fillOlderFolder();
    // Taken before the run so the row's date can be checked against it, with one millisecond of
    // slack for clock resolution.
    const QDateTime before = QDateTime::currentDateTime();
    MigrationService::migrate(audioFileDuration);

    // The older folder is moved rather than copied, so nothing of it may remain at its old place.
    EXPECT_FALSE(QFileInfo::exists(older()));
    EXPECT_TRUE(QFileInfo::exists(sessions() + "/one second.wav"));
    // take.mp3 and take.aiff are not recordings; take.WAV is, whatever the case of its type.
    EXPECT_EQ(rows(),
        (QStringList { "Scales|take.wav", "|Scales", "|broken.m4a", "|notes", "|one second.wav", "|take.WAV" }));

    ASSERT_TRUE(row("", "one second.wav"));
    const Session wav = *row("", "one second.wav");
    // Registered rows get the name "Session" whatever their filename.
    EXPECT_EQ(wav.name, "Session");
    EXPECT_EQ(wav.type, "wav");
    EXPECT_FALSE(wav.isDirectory);
    EXPECT_DOUBLE_EQ(wav.duration, 1.0);
    EXPECT_EQ(wav.fileSize, QFileInfo(sessions() + "/one second.wav").size());
    EXPECT_GE(wav.date, before.addMSecs(-1));
    // A scanned file gets no statistics; only rows carrying data survive when their file is gone.
    EXPECT_FALSE(wav.data);
    // The id is expected to be 36 characters, the length of a hyphenated UUID string.
    EXPECT_EQ(wav.id.size(), 36);

    EXPECT_DOUBLE_EQ(row("Scales", "take.wav")->duration, 0.5);
    // A file with a recording extension that cannot be read as audio is still registered, with
    // duration 0.
    EXPECT_EQ(row("", "broken.m4a")->duration, 0);
    EXPECT_TRUE(row("", "notes")->isDirectory); // a file without extension becomes a folder row
    // The type keeps the extension's case exactly as written.
    EXPECT_EQ(row("", "take.WAV")->type, "WAV");
    EXPECT_FALSE(row("", "take.WAV")->isDirectory);
    EXPECT_TRUE(row("", "Scales")->isDirectory);

    // A second run makes no second row.
    MigrationService::migrate(audioFileDuration);
    // Still six rows after the second run, which shows existing places are recognised rather than
    // added again.
    EXPECT_EQ(rows().size(), 6);
}

TEST_F(MigrationServiceTest, OlderFolderGoesIntoLegacyRecordingsWhenTheRecordingsFolderExists)
{
    fillOlderFolder();
    // The recordings folder already exists and holds a file, so the older folder cannot simply
    // become it and must go in as the "legacy recordings" subfolder.
    ASSERT_TRUE(writeSilentWav(sessions() + "/new.m4a.wav", 8000, 1, 800));
    LogCapture log;
    MigrationService::migrate(audioFileDuration);

    EXPECT_TRUE(log.containsText("folder to migrate old recording path "));
    // The fallback move succeeded, so no non-fatal error may be logged.
    EXPECT_FALSE(log.containsText("non-fatal error"));
    EXPECT_FALSE(QFileInfo::exists(older()));
    EXPECT_TRUE(QFileInfo::exists(sessions() + "/legacy recordings/Scales/take.wav"));
    EXPECT_TRUE(row("", "legacy recordings")->isDirectory);
    EXPECT_TRUE(row("legacy recordings", "one second.wav"));
    EXPECT_TRUE(row("legacy recordings/Scales", "take.wav"));
    // The name ends in .wav, so the final extension decides and "new.m4a.wav" is a recording.
    EXPECT_TRUE(row("", "new.m4a.wav"));
}

TEST_F(MigrationServiceTest, WhenBothMovesFailTheOlderFolderStaysAndIsReported)
{
    fillOlderFolder();
    // mkpath also creates the recordings folder, so both move targets already exist and both moves
    // fail.
    QDir().mkpath(sessions() + "/legacy recordings");
    LogCapture log;
    MigrationService::migrate(audioFileDuration);
    EXPECT_TRUE(QFileInfo::exists(older() + "/one second.wav"));
    // One log line per attempted move: first onto the recordings folder, then onto "legacy
    // recordings".
    EXPECT_EQ(log.lines().filter("folder to migrate old recording path ").size(), 2);
    EXPECT_TRUE(log.containsText("non-fatal error in recordings scan"));
    // Only the pre-made folder gets a row; nothing inside the unmoved older folder is registered.
    EXPECT_EQ(rows(), QStringList { "|legacy recordings" });
}

TEST_F(MigrationServiceTest, WithoutAnyFolderTheRecordingsFolderIsCreatedEmpty)
{
    MigrationService::migrate(audioFileDuration);
    EXPECT_TRUE(QFileInfo(sessions()).isDir());
    EXPECT_TRUE(rows().isEmpty());
    // The database file is expected to exist after a run, even one with nothing to register.
    EXPECT_TRUE(QFileInfo::exists(DatabaseService::shared().databaseFile()));
}

TEST_F(MigrationServiceTest, RowsOfVanishedItemsGoUnlessTheyCarryStatistics)
{
    QDir().mkpath(sessions());
    // A real file is written outside the recordings folder; the rows below that climb out with
    // ".." must still be removed, so finding a file that way does not count.
    touch(root_.path() + "/documents/Veltoro/outside.wav");
    // Inserts a row directly, with no file behind it; withData attaches statistics, which is what
    // lets a row outlive its file.
    auto make = [](const QString& filename, const QString& path, bool withData) {
        Session session;
        session.id = newUniqueId<Session>();
        session.name = "Session";
        session.setFilename(filename);
        session.path = path;
        if (withData) {
            SessionData data;
            data.id = newUniqueId<SessionData>();
            data.percentInTune = 80;
            session.data = data;
        }
        DatabaseService::shared().create(session);
    };
    ASSERT_TRUE(writeSilentWav(sessions() + "/kept.wav", 8000, 1, 80));
    // This first run registers kept.wav from its file, so its row is real before the file-less
    // rows are added.
    MigrationService::migrate(audioFileDuration); // registers kept.wav
    make("deleted.m4a", "", false);
    make("Gone folder", "", false);
    // A row inside a vanished folder must go along with that folder's row.
    make("inside gone folder.m4a", "Gone folder", false);
    // No file, but it carries a score, so it is the one file-less row expected to stay.
    make("scored.m4a", "", true);
    make("../outside.wav", "", false); // a stored name that leaves the folder counts as gone
    make("outside.wav", "..", false);

    // The second run is the one that removes rows whose file is missing.
    MigrationService::migrate(audioFileDuration);
    EXPECT_EQ(rows(), (QStringList { "|kept.wav", "|scored.m4a" }));
}

TEST_F(MigrationServiceTest, RecordingsFolderThatCannotBeCreatedIsReportedAndTheRunGoesOn)
{
    // A file where the documents folder should be: nothing can be created below it.
    QDir(Paths::documents()).removeRecursively();
    // The sessions path then lies below a plain file, so creating the recordings folder has to
    // fail.
    touch(Paths::documents(), "a file");
    LogCapture log;
    MigrationService::migrate(audioFileDuration);
    EXPECT_TRUE(log.containsText("folder creation failed "));
    EXPECT_TRUE(log.containsText("non-fatal error in recordings scan"));
    // The failure is logged as non-fatal and the run finishes without registering anything.
    EXPECT_TRUE(rows().isEmpty());
}

TEST_F(MigrationServiceTest, AFolderIsAFolderWhateverItsName)
{
    ASSERT_TRUE(writeSilentWav(sessions() + "/v1.2/take.wav", 8000, 1, 800));
    QDir().mkpath(sessions() + "/Op. 27");
    // A folder named like an audio file must still be a folder row with an empty type, since the
    // extension rule is for files only.
    QDir().mkpath(sessions() + "/Bach 2.0/Partita.m4a");
    touch(sessions() + "/v1.2/notes.txt"); // a file keeps its extension rule
    MigrationService::migrate(audioFileDuration);

    // notes.txt has no row because txt is not a recording type, while the folder it lies in has
    // one.
    EXPECT_EQ(rows(), (QStringList { "Bach 2.0|Partita.m4a", "v1.2|take.wav", "|Bach 2.0", "|Op. 27", "|v1.2" }));
    for (const auto& [path, name] :
        { std::pair { "", "v1.2" }, { "", "Op. 27" }, { "", "Bach 2.0" }, { "Bach 2.0", "Partita.m4a" } }) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(row(path, name));
        EXPECT_TRUE(row(path, name)->isDirectory);
        EXPECT_EQ(row(path, name)->type, "");
    }
    const Session take = *row("v1.2", "take.wav");
    EXPECT_FALSE(take.isDirectory);
    // 800/8000 gives 0.1 second.
    EXPECT_DOUBLE_EQ(take.duration, 0.1);
    // filePath() joins the row's folder path and filename, so it must point at the real file
    // inside v1.2.
    EXPECT_TRUE(QFileInfo(take.filePath()).isFile()) << "the session lies in the folder";
}

TEST_F(MigrationServiceTest, SymbolicLinksAreNeitherFollowedNorRegistered)
{
    ASSERT_TRUE(writeSilentWav(sessions() + "/Scales/take.wav", 8000, 1, 800));
    const QString outside = root_.path() + "/elsewhere";
    ASSERT_TRUE(writeSilentWav(outside + "/private.wav", 8000, 1, 800));
    const std::pair<QString, QString> links[] = {
        { sessions() + "/Scales/up", sessions() }, // back to the parent: a loop if followed
        { sessions() + "/Scales/self.wav", sessions() + "/Scales" },
        { sessions() + "/scales again", sessions() + "/Scales" }, // a folder inside
        { sessions() + "/outside", outside }, // a folder outside
        { sessions() + "/private.wav", outside + "/private.wav" }, // a file outside
        { sessions() + "/gone.wav", sessions() + "/no such take.wav" }, // dangling
        { sessions() + "/gone", outside + "/no such folder" },
    };
    // QFile::link takes the target first and the link name second.
    for (const auto& [link, target] : links)
        ASSERT_TRUE(QFile::link(target, link)) << link.toStdString();

    MigrationService::migrate(audioFileDuration);
    // Only the real folder and the real file get rows; every link, including dangling ones and
    // links to folders, is passed over.
    EXPECT_EQ(rows(), (QStringList { "Scales|take.wav", "|Scales" }));
    MigrationService::migrate(audioFileDuration);
    // A second run neither registers the links nor removes the two real rows.
    EXPECT_EQ(rows().size(), 2);
}

namespace {

// A probe that counts its calls per file and, while held, makes the worker wait.
class CountingProbe {
public:
    // The lambda holds the shared state by value, so copies handed to the service share the same
    // counters, and the state outlives the probe object if a worker still runs.
    MigrationService::AudioDurationProbe function()
    {
        return [state = state_](const QString& path) -> std::optional<double> {
            std::unique_lock lock(state->mutex);
            // The call is counted before waiting, so calls made while the probe is held are
            // already visible to the test.
            state->calls[path] += 1;
            // The predicate rechecks held after every wake-up, so a spurious wake-up cannot let
            // the probe return early.
            state->released.wait(lock, [&] { return !state->held; });
            // Every probed file gets 2.5 seconds, which the tests compare row durations against.
            return 2.5;
        };
    }
    // Must be called before the probe is handed over, or the first calls pass straight through.
    void hold()
    {
        std::lock_guard lock(state_->mutex);
        state_->held = true;
    }
    void release()
    {
        {
            // The flag is cleared under the lock but notify_all runs after unlocking, so woken
            // workers can take the mutex at once.
            std::lock_guard lock(state_->mutex);
            state_->held = false;
        }
        state_->released.notify_all();
    }
    int calls(const QString& path) const
    {
        std::lock_guard lock(state_->mutex);
        // QHash::value gives 0 for a path never probed.
        return state_->calls.value(path);
    }
    int totalCalls() const
    {
        std::lock_guard lock(state_->mutex);
        int total = 0;
        for (int count : state_->calls)
            total += count;
        return total;
    }

private:
    struct State {
        mutable std::mutex mutex;
        std::condition_variable released;
        QHash<QString, int> calls;
        bool held = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

class RecordingsScanTest : public MigrationServiceTest {
protected:
    void TearDown() override
    {
        // Any background scan is stopped first, so no worker is still blocked in a probe or
        // writing rows while the base fixture tears down.
        MigrationService::stopBackgroundScan();
        MigrationServiceTest::TearDown();
    }

    // `count` takes in folders "Week 1" … "Week 3", numbered from `first`.
    void addTakes(int first, int count)
    {
        // i % 3 + 1 spreads the takes over three folders; addTakes(0, 30) puts ten takes in each,
        // giving 30 files plus 3 folders, 33 rows.
        for (int i = first; i < first + count; ++i)
            touch(sessions() + QStringLiteral("/Week %1/Take %2.m4a").arg(i % 3 + 1).arg(i));
    }

    static bool waitForScan()
    {
        // Polls for up to 60 seconds and returns false on timeout, so callers can ASSERT on it.
        return QTest::qWaitFor([] { return !MigrationService::isScanning(); }, 60000);
    }
};

} // namespace

TEST_F(RecordingsScanTest, OnlyNewItemsAreLookedUpAndNeverByReadingTheWholeTable)
{
    addTakes(0, 30);
    // An empty probe is passed here; the test looks only at rows and statements, not durations.
    MigrationService::migrate({});
    ASSERT_EQ(rows().size(), 33);
    // Takes 30 to 33 land in Week 1, 2, 3 and 1 again; with the Week 4 folder and its take that is
    // six new rows, 33 + 6 = 39.
    addTakes(30, 4);
    touch(sessions() + "/Week 4/Take 99.wav");
    Database& database = DatabaseService::shared().realm();
    const QString lookUp = QStringLiteral("WHERE path = ? AND filename = ?");

    // A scan with a new folder and five new recordings: one look-up each, as it is stored.
    auto trace = std::make_unique<StatementTrace>(database);
    MigrationService::migrate({});
    const std::vector<StatementTrace::Run> runs = trace->runs();
    // Resetting the trace stops recording before rows() runs its own query.
    trace.reset();
    EXPECT_EQ(rows().size(), 39);
    QSet<QString> statements;
    int lookUps = 0;
    for (const StatementTrace::Run& run : runs) {
        statements.insert(run.sql);
        lookUps += run.sql.contains(lookUp);
    }
    // Six look-ups, one for each new item: the new folder and the five new recordings.
    EXPECT_EQ(lookUps, 6);
    for (const QString& sql : statements) {
        if (!sql.startsWith("SELECT"))
            continue;
        SCOPED_TRACE(sql.toStdString());
        // No SELECT the scan ran may scan a whole table.
        EXPECT_EQ(StatementTrace::tableScans(database, sql), QStringList());
    }
    // The look-up must be answered from the SessionLocation covering index alone.
    EXPECT_TRUE(StatementTrace::queryPlan(database, statements.values().filter(lookUp).value(0))
                    .join(' ')
                    .contains("USING COVERING INDEX SessionLocation"));

    // Nothing new: one read of the places for the whole scan, no look-up, no write.
    StatementTrace again(database);
    MigrationService::migrate({});
    EXPECT_TRUE(again.runsOf(lookUp).empty());
    // The "Session" filter matches the one read of all places; any other statement touching that
    // table would raise the count.
    EXPECT_EQ(again.runsOf("Session").size(), 1u);
    EXPECT_EQ(again.runsOf("INSERT").size(), 0u);
}

TEST_F(RecordingsScanTest, OnePlaceHoldsOneSession)
{
    touch(sessions() + "/take.m4a");
    MigrationService::migrate({});
    Session twin;
    twin.id = newUniqueId<Session>();
    twin.setFilename("take.m4a");
    DatabaseError error;
    // A second row with the same empty path and filename is refused by the database, so the place
    // of a row is unique.
    EXPECT_FALSE(DatabaseService::shared().realm().write([&](DatabaseWrite& write) { write.add(twin); }, &error));
    EXPECT_EQ(rows(), QStringList { "|take.m4a" });
    // The same name in another folder is another place.
    twin.path = "Week 1";
    // Changing only the path makes the same row acceptable; the error text is shown if it is not.
    EXPECT_TRUE(DatabaseService::shared().realm().write([&](DatabaseWrite& write) { write.add(twin); }, &error))
        << error.description().toStdString();
}

TEST_F(RecordingsScanTest, AtLaunchTheNewRecordingsAreProbedBehindTheWindowAndFillIn)
{
    addTakes(0, 6);
    QDir().mkpath(sessions() + "/Empty");
    CountingProbe background;
    // Held before the scan starts, so every background probe blocks and the recordings stay
    // unregistered.
    background.hold();
    QList<qint64> registered;
    // skip(1) leaves out the first emitted count, so only counts emitted afterwards are collected.
    const Disposable subscription = MigrationService::registeredRows().asObservable().skip(1).subscribe(
        [&](const qint64& count) { registered.append(count); });

    // Returns while the probes wait; the folders have their rows already.
    MigrationService::migrateInBackground(background.function());
    EXPECT_TRUE(MigrationService::isScanning());
    // Only the folders are registered while probes wait: the three weeks and Empty.
    EXPECT_EQ(rows(), (QStringList { "|Empty", "|Week 1", "|Week 2", "|Week 3" }));

    // A scan meanwhile (an import) leaves the recordings in hand to the background scan and
    // registers only what is its own.
    touch(sessions() + "/Imported/song.m4a");
    CountingProbe import;
    MigrationService::migrate(import.function());
    EXPECT_TRUE(row("Imported", "song.m4a"));
    // One probe call means the import probed only song.m4a and left the six held recordings to the
    // background scan.
    EXPECT_EQ(import.totalCalls(), 1);

    background.release();
    ASSERT_TRUE(waitForScan());
    // Six takes, four folders from before, plus the Imported folder and song.m4a.
    EXPECT_EQ(rows().size(), 6 + 4 + 2);
    for (int i = 0; i < 6; ++i) {
        const QString folder = QStringLiteral("Week %1").arg(i % 3 + 1);
        const QString name = QStringLiteral("Take %1.m4a").arg(i);
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(row(folder, name));
        EXPECT_DOUBLE_EQ(row(folder, name)->duration, 2.5);
        // touch wrote one byte, so the recorded size is 1.
        EXPECT_EQ(row(folder, name)->fileSize, 1);
        EXPECT_EQ(background.calls(sessions() + "/" + folder + "/" + name), 1);
    }
    EXPECT_EQ(background.totalCalls(), 6);
    ASSERT_FALSE(registered.isEmpty());
    EXPECT_EQ(registered.last(), MigrationService::registeredRows().value());
    // Counts must never go down between emissions.
    EXPECT_TRUE(std::is_sorted(registered.begin(), registered.end()));
    subscription.dispose();
}

TEST_F(RecordingsScanTest, AScanStoppedEarlyLeavesTheRestToTheNextOne)
{
    addTakes(0, 5);
    CountingProbe probe;
    probe.hold();
    MigrationService::migrateInBackground(probe.function());
    ASSERT_TRUE(MigrationService::isScanning());
    // Released only once the stop is on its way, however late this thread gets there.
    std::atomic<bool> stopping { false };
    // Spins until the stop is requested, then waits 50 ms more, so the worker is still held when
    // stopBackgroundScan begins.
    std::thread release([&] {
        while (!stopping)
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        probe.release();
    });
    stopping = true;
    MigrationService::stopBackgroundScan();
    release.join();
    // The stop has returned, so the scan is expected to be over even though the probe was held
    // when it began.
    EXPECT_FALSE(MigrationService::isScanning());
    // Lets queued main-thread work run before rows are counted.
    QCoreApplication::processEvents();
    // Fewer than the three folders plus five takes, so the stopped scan must have left some
    // recordings unregistered.
    EXPECT_LT(rows().size(), 3 + 5);

    // The probe is released by now, so this scan runs to the end and registers what the stopped
    // one skipped.
    MigrationService::migrateInBackground(probe.function());
    ASSERT_TRUE(waitForScan());
    EXPECT_EQ(rows().size(), 3 + 5);
}

TEST_F(RecordingsScanTest, ANameAStoredSessionHoldsIsNotGivenToANewRecording)
{
    // A scored take whose file went outside the application keeps its row and its place.
    Session kept;
    kept.id = newUniqueId<Session>();
    kept.setFilename("Session.m4a");
    kept.path = "Week 1";
    SessionData data;
    data.id = newUniqueId<SessionData>();
    data.percentInTune = 91;
    kept.data = data;
    // The row is stored with no file in Week 1; only its statistics keep it.
    DatabaseService::shared().create(kept);
    const QString folder = sessions() + "/Week 1";
    QDir().mkpath(folder);
    // The plain name is taken by the stored row even though no file has it, so the first free name
    // is "(1)".
    EXPECT_EQ(uniqueRecordingPath("Session.m4a", folder), folder + "/Session (1).m4a");
    touch(folder + "/Session (1).m4a");
    // "(1)" is now taken by a real file, so the count goes on to "(2)".
    EXPECT_EQ(uniqueRecordingPath("Session.m4a", folder), folder + "/Session (2).m4a");
    // Elsewhere the name is free.
    EXPECT_EQ(uniqueRecordingPath("Session.m4a", sessions()), sessions() + "/Session.m4a");
}

TEST_F(MigrationServiceTest, OnlyWholeRegularFilesAndFoldersGetARow)
{
    QDir().mkpath(sessions());
    ASSERT_TRUE(writeSilentWav(sessions() + "/kept.wav", 8000, 1, 8000));
    // A named pipe would block the reading of its length for ever; a take still being
    // recorded gets its row from the recorder once it is whole.
    ASSERT_EQ(::mkfifo(QFile::encodeName(sessions() + "/fifo.wav").constData(), 0600), 0);
    ASSERT_TRUE(writeSilentWav(sessions() + "/Session.m4a", 8000, 1, 800));
    // Marked as still being recorded, so the scan must skip it.
    ASSERT_TRUE(FilesInProgress::add(sessions() + "/Session.m4a"));
    MigrationService::migrate(audioFileDuration);
    EXPECT_EQ(rows(), QStringList({ "|kept.wav" }));

    FilesInProgress::remove(sessions() + "/Session.m4a");
    MigrationService::migrate(audioFileDuration);
    // Once no longer in progress, the next run registers it.
    EXPECT_EQ(rows(), QStringList({ "|Session.m4a", "|kept.wav" }));

    // A row whose file became something else than a file is a row without its file.
    QFile::remove(sessions() + "/kept.wav");
    // The name now belongs to a named pipe instead of a regular file, so the row counts as having
    // lost its file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(sessions() + "/kept.wav").constData(), 0600), 0);
    MigrationService::migrate(audioFileDuration);
    EXPECT_EQ(rows(), QStringList({ "|Session.m4a" }));
}
