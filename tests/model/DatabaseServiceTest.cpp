// Opening, schema version and migration, the older folders and the conversion of
// an older encrypted database.
#include "DatabaseTestSupport.h"
#include "platform/Keychain.h"
#include "support/ChildTestRun.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <SQLiteCpp/SQLiteCpp.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <sys/mount.h>
#include <thread>

namespace {

// The key contains a single quote and a double quote, so it has to reach the converter intact
// without being quoted into SQL or a command line. Its first 20 characters are what the
// standard-input test searches for.
const QString olderKey = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789ab'cd\"");

// Reads the schema version straight from the file over a read-only connection of its own, apart
// from the service's connections.
int userVersion(const QString& file)
{
    SQLite::Database db(file.toStdString(), SQLite::OPEN_READONLY);
    return db.execAndGet("PRAGMA user_version").getInt();
}

// The tables of the older generation: no playCount yet.
const char* versionZeroSchema = R"(
CREATE TABLE Session (name TEXT NOT NULL DEFAULT '', date INTEGER NOT NULL DEFAULT 0, duration REAL,
  filename TEXT, path TEXT NOT NULL DEFAULT '', isDirectory INTEGER NOT NULL DEFAULT 0, data TEXT,
  type TEXT NOT NULL DEFAULT '', fileSize INTEGER, id TEXT NOT NULL PRIMARY KEY);
CREATE TABLE SessionData (averageDeviation REAL, averageTimeUntilInTune REAL, percentInTune REAL,
  hasAnimated INTEGER NOT NULL DEFAULT 0, id TEXT NOT NULL PRIMARY KEY);
CREATE TABLE NoteHistory (owner TEXT NOT NULL, position INTEGER NOT NULL, note INTEGER NOT NULL DEFAULT 0,
  averageDeviation REAL, averageTimeUntilInTune REAL, percentInTune REAL, averageAttackDeviation REAL,
  averageSustainDeviation REAL, averageReleaseDeviation REAL);
INSERT INTO SessionData VALUES (1.5, 0.25, 80, 0, 'D1');
INSERT INTO NoteHistory VALUES ('D1', 0, 60, 1, 0.1, 90, 0, 0, 0);
INSERT INTO NoteHistory VALUES ('D1', 1, 62, -2, 0.3, 70, 0, 0, 0);
INSERT INTO Session VALUES ('Session', 0, 12.5, 'take.m4a', '', 0, 'D1', 'm4a', 1000, 'S1');
)";

} // namespace

TEST_F(DatabaseTest, FirstStartCreatesFolderAndEmptyVersionOneDatabaseWithoutMigrating)
{
    // Nothing exists before the first realm() call. That call makes the configuration folder under
    // application support and a version-1 file, and logs no migration because there was nothing to
    // migrate.
    LogCapture log;
    ASSERT_FALSE(QFileInfo::exists(service().configurationFolder()));
    Database& db = service().realm();
    EXPECT_TRUE(QFileInfo(service().configurationFolder()).isDir());
    EXPECT_EQ(db.filePath(), applicationSupport() + "/VeltoroConfig/dbcore.realm");
    EXPECT_EQ(userVersion(service().databaseFile()), 1);
    EXPECT_EQ(db.count<Session>(), 0);
    EXPECT_EQ(log.count("Migration complete."), 0);
    // The same thread gets the same connection back.
    EXPECT_EQ(&service().realm(), &db);
    // Committed writes survive a crash: the file runs in WAL mode.
    SQLite::Database raw(service().databaseFile().toStdString(), SQLite::OPEN_READONLY);
    EXPECT_EQ(raw.execAndGet("PRAGMA journal_mode").getString(), "wal");
}

TEST_F(DatabaseTest, VersionZeroFileMigratesOnceAndKeepsItsRows)
{
    QDir().mkpath(service().configurationFolder());
    {
        SQLite::Database raw(service().databaseFile().toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        raw.exec(versionZeroSchema);
    }
    LogCapture log;
    // The raw schema never set user_version, so realm() finds version 0 and migrates. The rows
    // survive, and the new playCount column reads 0 for both notes.
    const std::optional<Session> session = service().realm().object<Session>("S1");
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->data);
    EXPECT_EQ(session->data->percentInTune, 80);
    ASSERT_EQ(session->data->noteHistory.size(), 2u);
    EXPECT_EQ(session->data->noteHistory[0].note, 60);
    EXPECT_EQ(session->data->noteHistory[1].note, 62);
    for (const NoteHistory& note : session->data->noteHistory)
        EXPECT_EQ(note.playCount, 0);
    EXPECT_EQ(userVersion(service().databaseFile()), 1);
    EXPECT_EQ(log.count("Migration complete."), 1);

    // A fresh connection (as in the next start) finds version 1 and does not migrate again.
    service().setLocations({ { applicationSupport(), documents() } });
    // After the locations are reset, this realm() call opens the file again, finds version 1 and
    // logs no second migration.
    service().realm();
    EXPECT_EQ(log.count("Migration complete."), 1);
}

TEST_F(DatabaseTest, NewerSchemaVersionIsReportedAndNotOpened)
{
    QDir().mkpath(service().configurationFolder());
    {
        SQLite::Database raw(service().databaseFile().toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        raw.exec("CREATE TABLE Other (x); PRAGMA user_version = 7;");
    }
    const QByteArray before = readAll(service().databaseFile());
    LogCapture log;
    // Version 7 is above the supported 1. openRealm returns null, logs the mismatch and leaves the
    // file's bytes as they were.
    EXPECT_EQ(service().openRealm(), nullptr);
    EXPECT_TRUE(log.containsText("Realm: Provided schema version 1 is less than last set version 7."));
    EXPECT_EQ(readAll(service().databaseFile()), before);
}

TEST_F(DatabaseTest, OlderConfigFolderMovesIntoPlace)
{
    // The older layout puts Config under documents. realm() moves it into place under application
    // support, so the older folder is gone and its row S1 is readable.
    const QString older = documents() + "/Config";
    QDir().mkpath(older);
    {
        SQLite::Database raw((older + "/dbcore.realm").toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        raw.exec(versionZeroSchema);
    }
    Database& db = service().realm();
    EXPECT_FALSE(QFileInfo::exists(older));
    EXPECT_TRUE(QFileInfo::exists(service().databaseFile()));
    EXPECT_TRUE(db.object<Session>("S1").has_value());
}

TEST_F(DatabaseTest, OlderConfigFolderStaysWhenTheApplicationSupportFolderIsMissing)
{
    const QString older = documents() + "/Config";
    QDir().mkpath(older);
    {
        SQLite::Database raw((older + "/dbcore.realm").toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        raw.exec(versionZeroSchema);
    }
    QDir(applicationSupport()).removeRecursively();
    LogCapture log;
    Database& db = service().realm(); // the move creates no parent; the folder is then made empty
    // The older file stays where it was, and the new database starts with no sessions.
    EXPECT_TRUE(QFileInfo::exists(older + "/dbcore.realm"));
    EXPECT_TRUE(log.containsText("non-fatal error in database"));
    EXPECT_EQ(db.count<Session>(), 0);
}

TEST_F(DatabaseTest, WhenBothConfigFoldersExistTheMoveFailsIsReportedAndTheNewerIsUsed)
{
    const QString older = documents() + "/Config";
    QDir().mkpath(older);
    {
        SQLite::Database raw((older + "/dbcore.realm").toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        raw.exec(versionZeroSchema);
    }
    // Both folders exist, so the move fails. The newer, empty folder is used, and S1 from the
    // older file is not seen.
    QDir().mkpath(service().configurationFolder());
    LogCapture log;
    Database& db = service().realm();
    EXPECT_TRUE(QFileInfo::exists(older + "/dbcore.realm"));
    EXPECT_FALSE(db.object<Session>("S1").has_value());
    EXPECT_TRUE(log.containsText("couldn’t be moved to “VeltoroConfig”"));
    EXPECT_TRUE(log.containsText("non-fatal error in database"));
    // Tried (and reported) again at every computation.
    const int reports = int(log.lines().filter("non-fatal error in database").size());
    service().realm();
    EXPECT_EQ(int(log.lines().filter("non-fatal error in database").size()), reports + 1);
}

TEST_F(DatabaseTest, CreateWithAStoredKeyIsReportedAndReplacesNothing)
{
    Session first;
    first.id = "K";
    first.name = "first";
    service().create(first);

    LogCapture log;
    Session second;
    second.id = "K";
    second.name = "second";
    service().create(second); // must return normally
    EXPECT_TRUE(log.containsText("non-fatal error in database"));
    // The first session's name survives, and there is still a single row.
    EXPECT_EQ(service().realm().object<Session>("K")->name, "first");
    EXPECT_EQ(service().realm().count<Session>(), 1);

    // A session whose statistics carry a stored key fails as a whole.
    SessionData data;
    // D is stored on its own first. A session that links a SessionData with that id then fails as
    // a whole, so the row "other" is not written either.
    data.id = "D";
    service().create(data);
    Session third;
    third.id = "other";
    third.data = data;
    service().create(third);
    EXPECT_FALSE(service().realm().object<Session>("other"));
}

TEST_F(DatabaseTest, CreateStoresACopyAndLeavesTheCallersObjectUnstored)
{
    Session session;
    // Ids come from newUniqueId. The caller's object is changed after create, to show that the
    // stored row keeps the values it had when it was created.
    session.id = newUniqueId<Session>();
    session.name = "Session";
    session.setFilename(QStringLiteral("a.m4a"));
    SessionData data;
    data.id = newUniqueId<SessionData>();
    data.percentInTune = 91.5;
    data.noteHistory = { NoteHistory { 60, 1.5f, 0.2, 90, 1, 2, 3, 4 }, NoteHistory { 64, -3.f, -1, 10, 0, 0, 0, 1 } };
    session.data = data;
    service().create(session);

    session.name = "changed";
    EXPECT_FALSE(session.isManaged);
    const std::optional<Session> stored = service().realm().object<Session>(session.id);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->isManaged);
    EXPECT_EQ(stored->name, "Session");
    EXPECT_EQ(stored->filename(), QStringLiteral("a.m4a"));
    // The stored type m4a matches the extension of a.m4a, and isDirectory stays false for a file
    // with an extension.
    EXPECT_EQ(stored->type, "m4a");
    EXPECT_FALSE(stored->isDirectory);
    ASSERT_TRUE(stored->data);
    EXPECT_EQ(stored->data->noteHistory, data.noteHistory);
    EXPECT_EQ(stored->data->percentInTune, 91.5);
    // Dates are compared at millisecond precision.
    EXPECT_EQ(stored->date.toMSecsSinceEpoch(), session.date.toMSecsSinceEpoch());
}

TEST_F(DatabaseTest, NewUniqueIdHasTheStandardFormAndIsNotStored)
{
    // Upper-case hexadecimal in groups of 8, 4, 4, 4 and 12. Each id is checked to be unused
    // before it is stored, and twenty creates give twenty rows.
    const QRegularExpression form("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");
    for (int i = 0; i < 20; ++i) {
        Session session;
        session.id = newUniqueId<Session>();
        EXPECT_TRUE(form.match(session.id).hasMatch()) << session.id.toStdString();
        EXPECT_FALSE(service().realm().exists<Session>(session.id));
        service().create(session);
    }
    EXPECT_EQ(service().realm().count<Session>(), 20);
}

TEST_F(DatabaseTest, EachThreadHasItsOwnConnectionToTheSameFile)
{
    Database& main = service().realm();
    Database* other = nullptr;
    QString filePath;
    // The worker's realm() must give a different Database object on the same file. Its write is
    // visible to the main thread's connection once the worker has joined.
    std::thread worker([&] {
        other = &service().realm();
        filePath = other->filePath();
        Session session;
        session.id = "from-worker";
        service().create(session);
    });
    worker.join();
    EXPECT_NE(other, &main);
    EXPECT_EQ(filePath, main.filePath());
    EXPECT_TRUE(main.exists<Session>("from-worker"));
}

TEST_F(DatabaseTest, DeleteFileIfExists)
{
    const QString file = root_.path() + "/f";
    // A missing file counts as success. An existing file is removed, and the call again returns
    // true.
    EXPECT_TRUE(DatabaseService::deleteFileIfExists(file));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_TRUE(DatabaseService::deleteFileIfExists(file));
    EXPECT_FALSE(QFileInfo::exists(file));
}

// ---------------------------------------------------------------------------
// The older encrypted database

class EncryptedDatabaseTest : public DatabaseTest {
protected:
    // Writes the older schema plus a folder row, S2, into an encrypted file through the converter
    // program and keeps its bytes. The file must not start with the plain SQLite header, which
    // shows that it is encrypted.
    void SetUp() override
    {
        DatabaseTest::SetUp();
        QDir().mkpath(service().configurationFolder());
        const QByteArray sql = QByteArray(versionZeroSchema)
            + "INSERT INTO Session VALUES ('Folder', 0, 0, 'Scales', '', 1, NULL, '', NULL, 'S2');\n";
        ASSERT_TRUE(runSqlCipher(service().databaseFile(), olderKey, sql));
        original = readAll(service().databaseFile());
        ASSERT_FALSE(original.startsWith("SQLite format 3"));
    }

    QStringList leftovers()
    {
        // Lists only the regular files of the configuration folder. A failed conversion must leave
        // dbcore.realm alone, with nothing beside it.
        return QDir(service().configurationFolder()).entryList(QDir::Files | QDir::NoDotAndDotDot);
    }

    QByteArray original;
};

TEST_F(EncryptedDatabaseTest, ConvertsToAPlainDatabaseWithTheSameRows)
{
    // The setting: a keychain item (a private keychain file here).
    Keychain keychain(Keychain::defaultService, root_.path() + "/keychain.json");
    keychain.set(DatabaseService::olderDatabaseKeyItem, olderKey);
    service().setOlderDatabaseKeyProvider(
        [&keychain] { return keychain.get(DatabaseService::olderDatabaseKeyItem).value_or(QString()); });
    // A leftover copy of an interrupted conversion is removed first.
    QFile leftover(service().temporaryFile());
    // A file of junk under the temporary name stands for an interrupted earlier run. openRealm
    // must remove it before it converts.
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.write("junk");
    leftover.close();

    LogCapture log;
    Database* db = service().openRealm();
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(log.count("Remove encryption to existing realm database success: dbcore.realm"), 1);
    EXPECT_EQ(log.count("Migration complete."), 1); // the copy keeps version 0, then migrates
    EXPECT_FALSE(QFileInfo::exists(service().temporaryFile()));
    EXPECT_TRUE(readAll(service().databaseFile()).startsWith("SQLite format 3"));

    // Sorted by id: S1 is the take with two notes and S2 is the folder.
    const std::vector<Session> sessions = db->objects<Session>(DatabaseQuery().sorted("id"));
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_EQ(sessions[0].filename(), QStringLiteral("take.m4a"));
    ASSERT_TRUE(sessions[0].data);
    EXPECT_EQ(sessions[0].data->noteHistory.size(), 2u);
    EXPECT_TRUE(sessions[1].isDirectory);

    // The key reached neither a log line nor, below, a command line.
    EXPECT_FALSE(log.containsText(olderKey));

    // Later openings need no conversion.
    service().setLocations({ { applicationSupport(), documents() } });
    LogCapture later;
    ASSERT_NE(service().openRealm(), nullptr);
    EXPECT_FALSE(later.containsText("Remove encryption"));
}

TEST_F(EncryptedDatabaseTest, KeyTravelsOnStandardInputOnly)
{
    // A wrapper that records its arguments and environment, then runs the real program.
    const QString record = root_.path() + "/arguments.txt";
    // The wrapper writes each argument on its own line, then its environment, into the record
    // file, and hands over to the real program. The test can then search both for the key.
    const QString wrapper = root_.path() + "/sqlcipher-wrapper";
    QFile script(wrapper);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\nenv >> '%1'\nexec sqlcipher \"$@\"\n")
                     .arg(record)
                     .toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    service().setConverterProgram(wrapper);
    service().setOlderDatabaseKeyProvider([] { return olderKey; });

    ASSERT_NE(service().openRealm(), nullptr);
    const QByteArray arguments = readAll(record);
    EXPECT_TRUE(arguments.contains("dbcore.realm"));
    // The first 20 characters of the key must appear in no argument or environment line that the
    // wrapper recorded.
    EXPECT_FALSE(arguments.contains(olderKey.left(20).toUtf8()));
}

TEST_F(EncryptedDatabaseTest, FailedMoveLeavesTheOriginalIntact)
{
    service().setOlderDatabaseKeyProvider([] { return olderKey; });
    // The injected mover always fails with a disk-full reason, so the converted copy never
    // replaces the original.
    service().setFileMover([](const QString&, const QString&, QString* error) {
        *error = QStringLiteral("No space left on device");
        return false;
    });
    LogCapture log;
    EXPECT_EQ(service().openRealm(), nullptr);
    EXPECT_EQ(readAll(service().databaseFile()), original);
    EXPECT_EQ(leftovers(), QStringList { "dbcore.realm" });
    EXPECT_EQ(log.count("Remove encryption to existing realm database failed: dbcore.realm"), 1);
    EXPECT_EQ(log.count("Remove encryption to existing realm database success: dbcore.realm"), 0);

    // The original still converts once the move works.
    service().setFileMover({});
    // With the injected mover cleared, the next openRealm converts the original, which the failed
    // attempt left untouched.
    EXPECT_NE(service().openRealm(), nullptr);
}

TEST_F(EncryptedDatabaseTest, LeftoverThatCannotBeRemovedStopsWithTheFailureLine)
{
    service().setOlderDatabaseKeyProvider([] { return olderKey; });
    // A non-empty folder under the temporary copy's name cannot be removed as a file.
    QDir().mkpath(service().temporaryFile() + "/inside");
    LogCapture log;
    EXPECT_EQ(service().openRealm(), nullptr);
    // The failure line is logged once, no success line appears, and the encrypted file keeps its
    // bytes.
    EXPECT_EQ(log.count("Remove encryption to existing realm database failed: dbcore.realm"), 1);
    EXPECT_EQ(log.count("Remove encryption to existing realm database success: dbcore.realm"), 0);
    EXPECT_EQ(readAll(service().databaseFile()), original);
}

TEST_F(EncryptedDatabaseTest, MissingConverterProgramKeepsTheFileForTheNextStart)
{
    service().setOlderDatabaseKeyProvider([] { return olderKey; });
    // The converter path does not exist. openRealm fails, logs the failure line once and keeps the
    // encrypted file for a later start.
    service().setConverterProgram(root_.path() + "/no-such-program");
    LogCapture log;
    EXPECT_EQ(service().openRealm(), nullptr);
    EXPECT_EQ(log.count("Remove encryption to existing realm database failed: dbcore.realm"), 1);
    EXPECT_EQ(leftovers(), QStringList { "dbcore.realm" });
    EXPECT_EQ(readAll(service().databaseFile()), original);
}

TEST_F(EncryptedDatabaseTest, AConversionThatFailsForAnotherReasonKeepsTheFileForTheNextStart)
{
    // A converter that runs out of disk space while writing the copy.
    const QString program = root_.path() + "/sqlcipher-full-disk";
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script reads and discards its input, prints the disk-full error and exits with 1, so no
    // copy is written.
    script.write("#!/bin/sh\ncat > /dev/null\necho 'Error: near line 3: database or disk is full' >&2\nexit 1\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    service().setConverterProgram(program);
    service().setOlderDatabaseKeyProvider([] { return olderKey; });

    LogCapture log;
    EXPECT_EQ(service().openRealm(), nullptr);
    EXPECT_EQ(log.count("Remove encryption to existing realm database failed: dbcore.realm"), 1);
    EXPECT_EQ(leftovers(), QStringList { "dbcore.realm" }) << "nothing is set aside";
    EXPECT_EQ(readAll(service().databaseFile()), original);

    // Once there is room again, the same file converts.
    service().setConverterProgram(QStringLiteral("sqlcipher"));
    // The same untouched file converts once the real program is used again.
    EXPECT_NE(service().openRealm(), nullptr);
}

TEST_F(EncryptedDatabaseTest, UnreadableFileIsSetAsideAndTheSameStartBeginsAfresh)
{
    // Two ways the file cannot be read: a key that does not decrypt it, and an empty key. Each
    // pass writes the original back if the previous pass set it aside, removes earlier set-aside
    // files and resets the locations, so the service starts over.
    struct Case {
        const char* name;
        QString key;
    };
    for (const Case& c :
        { Case { "wrong key", QStringLiteral("not the key") }, Case { "no key (conversion off)", QString() } }) {
        SCOPED_TRACE(c.name);
        // After the first pass the original has been renamed away, so it is written back from the
        // saved bytes.
        if (!QFileInfo::exists(service().databaseFile())) {
            QFile restore(service().databaseFile());
            ASSERT_TRUE(restore.open(QIODevice::WriteOnly));
            restore.write(original);
        }
        for (const QString& name : QDir(service().configurationFolder()).entryList({ "*.unreadable-*" }))
            QFile::remove(service().configurationFolder() + "/" + name);
        service().setLocations({ { applicationSupport(), documents() } });
        const QString key = c.key;
        service().setOlderDatabaseKeyProvider([key] { return key; });

        LogCapture log;
        Database* fresh = service().openRealm();
        EXPECT_EQ(log.count("Remove encryption to existing realm database failed: dbcore.realm"), 1);
        // The unreadable file is renamed with an .unreadable- suffix beside the database, and
        // exactly one such file must exist, holding the original bytes.
        const QStringList setAside = QDir(service().configurationFolder()).entryList({ "dbcore.realm.unreadable-*" });
        ASSERT_EQ(setAside.size(), 1);
        EXPECT_EQ(readAll(service().configurationFolder() + "/" + setAside.first()), original);
        EXPECT_FALSE(QFileInfo::exists(service().temporaryFile()));

        // This very start goes on with a fresh database, and is told once what became of the old one.
        ASSERT_NE(fresh, nullptr);
        EXPECT_EQ(fresh->count<Session>(), 0);
        // takeRebuild hands over the report once. A second call returns nothing, so the start is
        // told only once.
        const std::optional<DatabaseService::Rebuild> rebuilt = service().takeRebuild();
        ASSERT_TRUE(rebuilt.has_value());
        EXPECT_EQ(rebuilt->keptAs, service().configurationFolder() + "/" + setAside.first());
        EXPECT_EQ(rebuilt->recovered.rows, 0);
        EXPECT_FALSE(service().takeRebuild().has_value());
        // The fresh database and its log and index are removed, so the next pass meets the
        // encrypted file again.
        QFile::remove(service().databaseFile());
        QFile::remove(service().databaseFile() + "-wal");
        QFile::remove(service().databaseFile() + "-shm");
    }
}

TEST_F(EncryptedDatabaseTest, TwoThreadsConvertOnceAndTheKeyProviderMayCallTheService)
{
    // A converter that notes each run and takes a while, so both threads meet it.
    const QString runs = root_.path() + "/runs.txt";
    const QString program = root_.path() + "/sqlcipher-slow";
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\necho run >> '%1'\nsleep 0.5\nexec sqlcipher \"$@\"\n").arg(runs).toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    service().setConverterProgram(program);
    // A provider that reads the service's own settings, as a keychain lookup by location might.
    std::atomic<int> provided { 0 };
    // The provider counts its calls and reads the service's own locations from inside the opening.
    // A single call in all shows that the key was fetched once for both threads, and that calling
    // back into the service did not block.
    service().setOlderDatabaseKeyProvider([this, &provided] {
        ++provided;
        return service().locations().documents.isEmpty() ? QString() : olderKey;
    });

    // Detached, so that a deadlock fails the test instead of hanging it.
    std::atomic<int> ready { 0 };
    std::vector<std::future<std::pair<bool, qint64>>> results;
    for (int i = 0; i < 2; ++i) {
        // Each thread raises ready and spins until both have started, so their openRealm calls
        // overlap while the slow converter runs.
        std::packaged_task<std::pair<bool, qint64>()> task([this, &ready] {
            ++ready;
            while (ready.load() < 2)
                std::this_thread::yield();
            Database* db = service().openRealm();
            return std::pair { db != nullptr, db ? db->count<Session>() : qint64(-1) };
        });
        results.push_back(task.get_future());
        std::thread(std::move(task)).detach();
    }
    for (auto& result : results) {
        if (result.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            ADD_FAILURE() << "the opening never finished: the service waits on its own lock";
            std::fflush(nullptr);
            // _Exit ends the process without running destructors or the tests that follow. A
            // thread blocked on the service's lock would hang those.
            std::_Exit(1); // the stuck thread holds the lock; nothing after this could run
        }
        // Two sessions, S1 and the folder S2 from the fixture, seen through each thread's own
        // connection.
        EXPECT_EQ(result.get(), std::pair(true, qint64(2))) << "each thread gets the converted database";
    }
    // runs.txt holds a single line, so one conversion served both threads.
    EXPECT_EQ(readAll(runs), QByteArray("run\n")) << "the conversion ran once";
    EXPECT_EQ(provided.load(), 1);
    EXPECT_TRUE(readAll(service().databaseFile()).startsWith("SQLite format 3"));
    EXPECT_FALSE(QFileInfo::exists(service().temporaryFile()));
}

TEST_F(DatabaseTest, RealmStopsTheProcessWhenNoDatabaseOpens)
{
    // The threadsafe style runs the death test in a freshly started child process instead of
    // forking the current one as it stands.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QDir().mkpath(service().configurationFolder());
    {
        SQLite::Database raw(service().databaseFile().toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        raw.exec("CREATE TABLE Other (x); PRAGMA user_version = 9;");
    }
    // A newer file ends the process cleanly (exit code 1, no abort) and is left alone.
    EXPECT_EXIT(service().realm(), ::testing::ExitedWithCode(1), "Realm: error");
    SQLite::Database raw(service().databaseFile().toStdString(), SQLite::OPEN_READONLY);
    EXPECT_EQ(raw.execAndGet("PRAGMA user_version").getInt(), 9);
}

TEST_F(DatabaseTest, ADamagedPageOrAForeignSchemaIsRebuiltWithWhatCanBeRead)
{
    struct Case {
        const char* name;
        // damage receives the file path and its size after the checkpoint. leastBack is the least
        // number of scored sessions that the recovery must bring back.
        std::function<void(const QString& file, qint64 size)> damage;
        qint64 leastBack;
    };
    const Case cases[] = {
        { "an overwritten page",
            [](const QString& file, qint64 size) {
                QFile f(file);
                ASSERT_TRUE(f.open(QIODevice::ReadWrite));
                // Seeks to the middle of the file, rounded down to a multiple of 4096. For
                // example, a 1,000,000-byte file gives offset 499,712, and the 4096 bytes there
                // are overwritten.
                ASSERT_TRUE(f.seek(size / 2 / 4096 * 4096));
                f.write(QByteArray(4096, '\x5A'));
            },
            100 },
        { "a foreign schema",
            [](const QString& file, qint64) {
                SQLite::Database raw(file.toStdString(), SQLite::OPEN_READWRITE);
                // Dropping the type column keeps every row readable but the schema is no longer
                // the expected one, so all 400 scored sessions must come back.
                raw.exec("ALTER TABLE Session DROP COLUMN type");
            },
            400 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service().setLocations({ { applicationSupport(), documents() } });
        QDir(service().configurationFolder()).removeRecursively();
        QDir().mkpath(service().configurationFolder());
        {
            // Opens the file directly at version 1 and adds 400 sessions, each linked to its own
            // SessionData scored 75. The TRUNCATE checkpoint then moves every page into the main
            // file before the damage is done.
            std::unique_ptr<Database> made = Database::open(service().databaseFile(), 1, {}, nullptr);
            ASSERT_TRUE(made);
            SQLite::Transaction transaction(made->connection());
            for (int i = 0; i < 400; ++i)
                made->connection().exec("INSERT INTO SessionData (id, percentInTune) VALUES ('D" + std::to_string(i)
                    + "', 75); INSERT INTO Session (id, name, filename, data) VALUES ('S" + std::to_string(i)
                    + "', 'Take', 't" + std::to_string(i) + ".m4a', 'D" + std::to_string(i) + "')");
            transaction.commit();
            made->connection().exec("PRAGMA wal_checkpoint(TRUNCATE)");
        }
        c.damage(service().databaseFile(), QFileInfo(service().databaseFile()).size());
        // Reset again, so that openRealm opens the damaged file afresh rather than reusing a
        // connection made before.
        service().setLocations({ { applicationSupport(), documents() } });

        Database* rebuilt = service().openRealm();
        ASSERT_NE(rebuilt, nullptr);
        const std::optional<DatabaseService::Rebuild> told = service().takeRebuild();
        ASSERT_TRUE(told.has_value()) << "a file that fails its check is not used as if whole";
        // checkIntegrity returns an error that tests false when the check passes, so the rebuilt
        // file must pass its own check.
        EXPECT_FALSE(rebuilt->checkIntegrity()) << rebuilt->checkIntegrity().description().toStdString();
        EXPECT_GE(told->recovered.scoredSessions, c.leastBack);
        // The reported session count must match what the rebuilt database actually holds.
        EXPECT_EQ(rebuilt->count<Session>(), told->recovered.sessions);
        EXPECT_TRUE(QFileInfo::exists(told->keptAs));
    }
}

// A database of `sessions` scored sessions, closed with its log written back.
void makeScoredDatabase(const QString& file, int sessions)
{
    // Each session links to its own SessionData scored 75, so every one counts as scored once it
    // is recovered.
    std::unique_ptr<Database> made = Database::open(file, 1, {}, nullptr);
    ASSERT_TRUE(made);
    SQLite::Transaction transaction(made->connection());
    for (int i = 0; i < sessions; ++i)
        made->connection().exec("INSERT INTO SessionData (id, percentInTune) VALUES ('D" + std::to_string(i)
            + "', 75); INSERT INTO Session (id, name, filename, data) VALUES ('S" + std::to_string(i) + "', 'Take', 't"
            + std::to_string(i) + ".m4a', 'D" + std::to_string(i) + "')");
    transaction.commit();
}

// The damaged file is read through a private copy, made in the first of the given folders
// that takes it; where none does, the recovery says why instead of reading back nothing
// without a word. A write into the new database that fails ends the recovery as a
// failure, never as rows that could not be read.
TEST_F(DatabaseTest, RecoveryReadsWhereACopyCanBeMadeAndSaysWhyWhenNothingCouldBeRead)
{
    ASSERT_TRUE(QDir().mkpath(service().configurationFolder()));
    const QString damaged = service().configurationFolder() + "/damaged.realm";
    makeScoredDatabase(damaged, 50);
    ASSERT_FALSE(HasFatalFailure());
    // A file, so no folder can be made inside it.
    const QString nowhere = root_.filePath("not-a-folder");
    {
        QFile file(nowhere);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const struct {
        const char* name;
        // scratch lists the folders to try, in order, for the working copy. scored is how many
        // scored sessions must come back, toldWhy is whether the shortfall names the
        // file-instead-of-folder path, and failed is whether the outcome carries a failure.
        QStringList scratch;
        bool targetFails;
        qint64 scored;
        bool toldWhy;
        bool failed;
    } cases[] = {
        { "the second folder takes the copy", { nowhere, root_.path() }, false, 50, false, false },
        { "no folder takes it", { nowhere }, false, 0, true, false },
        { "the new database cannot be written", { root_.path() }, true, 0, false, true },
    };
    // Each case gets its own target file, numbered 1 to 3, so one case's rows do not carry into
    // the next.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Database> target
            = Database::open(root_.filePath(QString("target-%1.realm").arg(++n)), 1, {}, nullptr);
        ASSERT_TRUE(target);
        // The trigger makes every SessionData insert fail with the disk-full message, so the
        // recovery's writes into the target fail.
        if (c.targetFails)
            target->connection().exec("CREATE TRIGGER full BEFORE INSERT ON SessionData "
                                      "BEGIN SELECT RAISE(FAIL, 'database or disk is full'); END");
        const DatabaseRecovery::Outcome outcome = DatabaseRecovery::salvage(damaged, *target, c.scratch);
        EXPECT_EQ(outcome.counts.scoredSessions, c.scored);
        // The shortfall quotes a failing folder in curly quotes. The first case also tries nowhere
        // first, but because the second folder then takes the copy, only the case where no folder
        // does must name it.
        EXPECT_EQ(outcome.shortfall.contains("“" + nowhere + "”"), c.toldWhy) << outcome.shortfall.toStdString();
        EXPECT_EQ(bool(outcome.failure), c.failed) << outcome.failure.description().toStdString();
        // Working copies are named veltoro-recovery-*. None may remain in the root folder after
        // salvage, whichever way the case ends.
        EXPECT_TRUE(QDir(root_.path()).entryList({ "veltoro-recovery-*" }, QDir::AllEntries).isEmpty())
            << "the working copy goes";
    }
}

// A scratch folder on a disk too small for the working copy: the disk's own reason is
// given, not an unknown one. Runs in a mount namespace of its own, with a small memory
// disk as the scratch folder.
TEST_F(DatabaseTest, AWorkingCopyWithoutRoomSaysTheDiskIsFull)
{
    // Outside the child, the test reruns itself as a child in its own mount namespace and returns.
    // Only the child mounts the small disk, so the mount stays out of the parent's view.
    if (!childtest::isTestChild()) {
        childtest::runCurrentTestInMountNamespace(120000);
        return;
    }
    childtest::announceStart();
    ASSERT_TRUE(QDir().mkpath(service().configurationFolder()));
    const QString damaged = service().configurationFolder() + "/damaged.realm";
    makeScoredDatabase(damaged, 2000);
    ASSERT_FALSE(HasFatalFailure());
    // 2000 scored sessions give a file larger than 128 KiB, twice the size of the 64 KiB disk.
    ASSERT_GT(QFileInfo(damaged).size(), 2 * 64 * 1024) << "the copy must not fit";
    const QString small = root_.filePath("small");
    ASSERT_TRUE(QDir().mkpath(small));
    // A 64 KiB tmpfs mounted on small is the only scratch folder handed to salvage.
    ASSERT_EQ(::mount("tmpfs", QFile::encodeName(small).constData(), "tmpfs", 0, "size=64k,mode=0755"), 0)
        << std::strerror(errno);

    std::unique_ptr<Database> target = Database::open(root_.filePath("target.realm"), 1, {}, nullptr);
    ASSERT_TRUE(target);
    const DatabaseRecovery::Outcome outcome = DatabaseRecovery::salvage(damaged, *target, { small });
    EXPECT_EQ(outcome.counts.sessions, 0);
    // The shortfall must carry the operating system's own reason for the folder, No space left on
    // device.
    EXPECT_TRUE(outcome.shortfall.contains("“" + small + "”: No space left on device"))
        << outcome.shortfall.toStdString();
    EXPECT_TRUE(QDir(small).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty()) << "the working copy goes";
    // MNT_DETACH detaches the mount at once, even if something still has it open.
    EXPECT_EQ(::umount2(QFile::encodeName(small).constData(), MNT_DETACH), 0);
}
