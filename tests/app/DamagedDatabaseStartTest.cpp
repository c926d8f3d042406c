// The real application started over a sessions database damaged in each way a disk, a
// crash or another program leaves one: it either starts (the damaged file kept aside, what
// could be read of it recovered, the recordings listed again, one alert) or, for a file it
// must not touch or cannot write, quits with a message and an exit code, never an abort.
// A cause outside the file (a full disk, a lock, a read-only file, a full temporary folder)
// never costs the library: the file stays as it is, and a later start finds it whole.
#include "ApplicationHome.h"
#include "support/ChildTestRun.h"
#include "support/RunningProcess.h"
#include "support/WavFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <SQLiteCpp/SQLiteCpp.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int storedSessions = 400; // enough rows for the Session table to span many pages
constexpr int storedDays = 30;

class DamagedDatabaseStartTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(home.prepare());
        ASSERT_TRUE(QDir().mkpath(sessions()));
        ASSERT_TRUE(writeSilentWav(sessions() + "/Scale.wav", 44100, 1, 44100));
        ASSERT_TRUE(writeSilentWav(sessions() + "/Etude.wav", 44100, 1, 22050));
    }
    void TearDown() override
    {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished(5000);
        }
        // Give the tree back to its owner, so the temporary folder can go.
        QProcess::execute("chown", { "-R", QString::number(::geteuid()), home.path() });
        QProcess::execute("chmod", { "-R", "u+rwX", home.path() });
    }

    QString sessions() const { return home.filePath("Documents/Veltoro/Sessions"); }
    void startAsOrdinaryUser()
    {
        ASSERT_TRUE(home.giveToOrdinaryUser());
        log.clear();
        ASSERT_TRUE(home.startAsOrdinaryUser(app, {}));
    }
    QString configuration() const { return home.filePath(".local/share/Veltoro/Veltoro/VeltoroConfig"); }
    QString database() const { return configuration() + "/dbcore.realm"; }

    void start(const QString& program = VELTORO_EXECUTABLE, const QStringList& arguments = {})
    {
        log.clear();
        ASSERT_TRUE(home.start(app, arguments, program));
    }
    bool logs(const QString& text, int timeoutMs = 60000)
    {
        return QTest::qWaitFor(
                   [&] {
                       log += QString::fromLocal8Bit(app.readAll());
                       return log.contains(text) || app.state() == QProcess::NotRunning;
                   },
                   timeoutMs)
            && (log += QString::fromLocal8Bit(app.readAll()), log.contains(text));
    }
    void quit()
    {
        ASSERT_TRUE(signalIfRunning(app, SIGTERM)) << "the application had ended already:\n" << log.toStdString();
        ASSERT_TRUE(app.waitForFinished(60000));
        log += QString::fromLocal8Bit(app.readAll());
    }
    // Runs the application until it ends by itself: its exit code (-1 when it did not end).
    int runToEnd()
    {
        if (!app.waitForFinished(60000))
            return -1;
        log += QString::fromLocal8Bit(app.readAll());
        return app.exitStatus() == QProcess::NormalExit ? app.exitCode() : -2;
    }

    // A database the application made, filled with scored sessions and practice days, closed
    // with its log written back so the file alone holds everything.
    void makeStoredDatabase()
    {
        start();
        ASSERT_TRUE(logs("lifecycle: applicationDidBecomeActive")) << log.toStdString();
        quit();
        SQLite::Database db(database().toStdString(), SQLite::OPEN_READWRITE);
        SQLite::Transaction transaction(db);
        for (int i = 0; i < storedSessions; ++i) {
            const std::string id = "S" + std::to_string(i);
            db.exec(
                "INSERT INTO SessionData (averageDeviation, averageTimeUntilInTune, percentInTune, hasAnimated, id) "
                "VALUES (3.5, 0.4, 81.0, 1, 'D"
                + std::to_string(i) + "')");
            db.exec("INSERT INTO Session (name, date, duration, filename, path, isDirectory, data, type, fileSize, id) "
                    "VALUES ('Practice "
                + std::to_string(i) + "', 0, 12.5, 'gone-" + std::to_string(i) + ".m4a', '', 0, 'D" + std::to_string(i)
                + "', 'm4a', 1000, '" + id + "')");
        }
        for (int i = 0; i < storedDays; ++i)
            db.exec("INSERT INTO PracticeTracker (id, date, duration, goal) VALUES ('P" + std::to_string(i) + "', "
                + std::to_string(1700000000000LL + i * 86400000LL) + ", 600, 1800)");
        transaction.commit();
        db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    QByteArray databaseBytes() const
    {
        QFile file(database());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void overwrite(qint64 offset, const QByteArray& bytes)
    {
        QFile file(database());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek(offset));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    QStringList keptAside() const
    {
        return QDir(configuration()).entryList({ "dbcore.realm.unreadable-*" }, QDir::AllEntries | QDir::System);
    }
    // What a start that ended on the way may leave beside the database: a copy set aside, a
    // half-made new database, a working copy.
    QStringList leftBeside() const
    {
        QStringList left = QDir(configuration()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
        left.removeIf([](const QString& name) {
            return name == "dbcore.realm" || name == "dbcore.realm-wal" || name == "dbcore.realm-shm"
                || name == "filler";
        });
        return left;
    }
    // The rows of the database as the application left it: (file names, scored rows, days).
    struct Rows {
        QStringList files;
        int scored = 0;
        int days = 0;
    };
    Rows rows() const
    {
        Rows found;
        SQLite::Database db(database().toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement files(db, "SELECT filename FROM Session WHERE filename NOT LIKE 'gone-%'");
        while (files.executeStep())
            found.files << QString::fromStdString(files.getColumn(0).getString());
        found.files.sort();
        found.scored = db.execAndGet("SELECT count(*) FROM Session WHERE data IS NOT NULL").getInt();
        found.days = db.execAndGet("SELECT count(*) FROM PracticeTracker").getInt();
        return found;
    }

    ApplicationHome home;
    QProcess app;
    QString log;
};

struct DamageCase {
    const char* name;
    std::function<void(DamagedDatabaseStartTest&)> damage;
    int leastScoredBack; // rows with scores that must come back
    int leastDaysBack; // practice days that must come back
};

TEST_F(DamagedDatabaseStartTest, ADamagedDatabaseIsSetAsideRebuiltAndTheRecordingsAreListedAgain)
{
    makeStoredDatabase();
    ASSERT_FALSE(HasFatalFailure());
    const QByteArray whole = databaseBytes();
    ASSERT_GT(whole.size(), 20 * 4096) << "the rows span many pages";

    const DamageCase cases[] = {
        // The tables whose pages lie before the cut come back, though others' lie beyond it.
        { "truncated", [&whole](DamagedDatabaseStartTest& t) { QFile::resize(t.database(), whole.size() / 2); }, 0,
            storedDays },
        { "a damaged header", [](DamagedDatabaseStartTest& t) { t.overwrite(0, QByteArray("Not a database!!")); },
            storedSessions, storedDays },
        { "an overwritten page",
            [&whole](
                DamagedDatabaseStartTest& t) { t.overwrite(whole.size() / 2 / 4096 * 4096, QByteArray(4096, '\xA5')); },
            storedSessions / 2, storedDays },
        { "a schema of another program",
            [](DamagedDatabaseStartTest& t) {
                SQLite::Database db(t.database().toStdString(), SQLite::OPEN_READWRITE);
                db.exec("ALTER TABLE Session RENAME COLUMN filename TO fileName2");
            },
            storedSessions, storedDays },
        { "a folder in its place",
            [](DamagedDatabaseStartTest& t) {
                QFile::remove(t.database());
                QDir().mkpath(t.database() + "/inside");
            },
            0, 0 },
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& name : QDir(configuration()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            QFileInfo item(configuration() + "/" + name);
            if (item.isDir())
                QDir(item.filePath()).removeRecursively();
            else
                QFile::remove(item.filePath());
        }
        {
            QFile file(database());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(whole);
        }
        c.damage(*this);
        const QByteArray damaged = QFileInfo(database()).isDir() ? QByteArray() : databaseBytes();

        start();
        ASSERT_TRUE(logs("lifecycle: applicationDidBecomeActive")) << log.toStdString();
        EXPECT_TRUE(logs("alert: Your Sessions Database Was Damaged")) << log.toStdString();
        EXPECT_EQ(log.count("alert: Your Sessions Database Was Damaged"), 1);
        quit();
        EXPECT_EQ(app.exitCode(), 0) << log.toStdString();

        // The damaged file lies beside, as it was; a new one took its place.
        const QStringList aside = keptAside();
        ASSERT_EQ(aside.size(), 1) << QDir(configuration()).entryList().join(", ").toStdString();
        const QFileInfo kept(configuration() + "/" + aside[0]);
        if (damaged.isEmpty()) {
            EXPECT_TRUE(kept.isDir());
        } else {
            QFile keptFile(kept.filePath());
            ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
            EXPECT_EQ(keptFile.readAll(), damaged);
        }
        const Rows now = rows();
        EXPECT_EQ(now.files, QStringList({ "Etude.wav", "Scale.wav" })) << "the recordings are listed again";
        EXPECT_GE(now.scored, c.leastScoredBack);
        EXPECT_LE(now.scored, storedSessions);
        EXPECT_GE(now.days, c.leastDaysBack);

        // The next start finds nothing wrong.
        start();
        ASSERT_TRUE(logs("lifecycle: applicationDidBecomeActive")) << log.toStdString();
        quit();
        EXPECT_FALSE(log.contains("alert: Your Sessions Database Was Damaged"));
        EXPECT_EQ(keptAside().size(), 1);
    }
}

TEST_F(DamagedDatabaseStartTest, ANewerDatabaseEndsTheStartWithAMessageAndIsLeftAlone)
{
    makeStoredDatabase();
    ASSERT_FALSE(HasFatalFailure());
    {
        SQLite::Database db(database().toStdString(), SQLite::OPEN_READWRITE);
        db.exec("PRAGMA user_version = 99");
    }
    const QByteArray newer = databaseBytes();
    start();
    EXPECT_EQ(runToEnd(), 1) << log.toStdString();
    EXPECT_TRUE(log.contains("was saved by a newer version of Veltoro")) << log.toStdString();
    EXPECT_EQ(databaseBytes(), newer) << "a newer database is never touched";
    EXPECT_TRUE(keptAside().isEmpty());
}

TEST_F(DamagedDatabaseStartTest, AFolderThatCannotBeWrittenEndsTheStartWithAMessage)
{
    makeStoredDatabase();
    ASSERT_FALSE(HasFatalFailure());
    const QByteArray before = databaseBytes();
    ASSERT_TRUE(QFile::setPermissions(configuration(),
        QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    startAsOrdinaryUser();
    EXPECT_EQ(runToEnd(), 1) << log.toStdString();
    EXPECT_TRUE(log.contains("Veltoro cannot write its sessions database")) << log.toStdString();
    EXPECT_FALSE(log.contains("Aborted")) << log.toStdString();
    EXPECT_EQ(databaseBytes(), before);
    EXPECT_TRUE(keptAside().isEmpty());
}

struct OutsideCause {
    const char* name;
    // Brings the cause about; the start that follows runs as an ordinary user when asked.
    std::function<void(DamagedDatabaseStartTest&)> bring;
    bool asOrdinaryUser;
    // What the start does: ends with exit code 1 and this text, or runs and shows it.
    bool ends;
    const char* says;
    std::function<void(DamagedDatabaseStartTest&)> takeAway;
    // A recording without a session that the next start lists.
    const char* listedLater;
};

// A lock or a read-only file says nothing about the file: it is never set aside or
// replaced, the start says the true cause, and once the cause is gone the library is whole.
TEST_F(DamagedDatabaseStartTest, ALockOrAReadOnlyFileLeavesTheLibraryAsItIs)
{
    makeStoredDatabase();
    ASSERT_FALSE(HasFatalFailure());
    std::unique_ptr<SQLite::Database> holder;
    const OutsideCause causes[] = {
        // Another program holds the write lock for longer than the application waits.
        { "a lock held by another connection",
            [&holder](DamagedDatabaseStartTest& t) {
                holder = std::make_unique<SQLite::Database>(t.database().toStdString(), SQLite::OPEN_READWRITE);
                holder->exec("BEGIN EXCLUSIVE");
                holder->exec("INSERT INTO PracticeTracker (id, date, duration, goal) VALUES ('held', 0, 0, 0)");
            },
            false, true, "Another program is using the sessions database",
            [&holder](DamagedDatabaseStartTest&) {
                holder->exec("ROLLBACK");
                holder.reset();
            },
            nullptr },
        { "a read-only file",
            [](DamagedDatabaseStartTest& t) {
                {
                    // Closed as a run ends: the file alone holds everything, nothing lies beside it.
                    SQLite::Database db(t.database().toStdString(), SQLite::OPEN_READWRITE);
                    db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
                }
                for (const char* suffix : { "-wal", "-shm" })
                    ASSERT_FALSE(QFileInfo::exists(t.database() + suffix)) << suffix;
                ASSERT_TRUE(
                    QFile::setPermissions(t.database(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
                // A take the application could not store a session for: the file is there.
                ASSERT_TRUE(writeSilentWav(t.sessions() + "/Take.wav", 44100, 1, 4410));
            },
            true, false, "alert: Your Sessions Can't Be Saved",
            [](DamagedDatabaseStartTest& t) {
                ASSERT_TRUE(QFile::setPermissions(
                    t.database(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
            },
            "Take.wav" },
    };
    for (const OutsideCause& cause : causes) {
        SCOPED_TRACE(cause.name);
        cause.bring(*this);
        ASSERT_FALSE(HasFatalFailure());
        const QByteArray before = databaseBytes();
        if (cause.asOrdinaryUser)
            startAsOrdinaryUser();
        else
            start();
        if (cause.ends) {
            EXPECT_EQ(runToEnd(), 1) << log.toStdString();
            EXPECT_TRUE(log.contains(cause.says)) << log.toStdString();
        } else {
            ASSERT_TRUE(logs("lifecycle: applicationDidBecomeActive")) << log.toStdString();
            EXPECT_TRUE(logs(cause.says)) << log.toStdString();
            EXPECT_TRUE(log.contains("is read-only")) << log.toStdString();
            quit();
            EXPECT_EQ(app.exitCode(), 0) << log.toStdString();
        }
        EXPECT_FALSE(log.contains("alert: Your Sessions Database Was Damaged")) << log.toStdString();
        EXPECT_EQ(databaseBytes(), before) << "the file is left byte for byte";
        EXPECT_TRUE(leftBeside().isEmpty()) << leftBeside().join(", ").toStdString();
        if (cause.asOrdinaryUser) {
            // A log or an index made now would be read-only, and refuse the next run's writes.
            for (const char* suffix : { "-wal", "-shm" })
                EXPECT_FALSE(QFileInfo::exists(database() + suffix)) << suffix;
        }
        cause.takeAway(*this);
        ASSERT_FALSE(HasFatalFailure());

        // The next start, by the same user, finds the library whole, and lists what could
        // not be stored before.
        if (cause.asOrdinaryUser) {
            startAsOrdinaryUser();
        } else {
            QProcess::execute("chown", { "-R", QString::number(::geteuid()), home.path() });
            start();
        }
        ASSERT_TRUE(logs("lifecycle: applicationDidBecomeActive")) << log.toStdString();
        if (cause.listedLater) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return rows().files.contains(cause.listedLater); }, 60000))
                << rows().files.join(", ").toStdString();
        }
        quit();
        EXPECT_FALSE(log.contains("alert:")) << log.toStdString();
        const Rows now = rows();
        EXPECT_EQ(now.scored, storedSessions);
        EXPECT_GE(now.days, storedDays);
        EXPECT_TRUE(keptAside().isEmpty());
    }
}

// Fills the disk that holds `folder` until `leave` bytes are free.
bool fillDisk(const QString& folder, qint64 leave)
{
    QFile filler(folder + "/filler");
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    // The last write fills the disk to the page; the next one fails.
    const QByteArray piece(64 * 1024, 'f');
    while (filler.write(piece) > 0) { }
    return filler.resize(std::max<qint64>(0, filler.size() - leave));
}

bool mountSmallDisk(const QString& folder, const char* size)
{
    const QByteArray options = QByteArray("size=") + size + ",mode=0755";
    return ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) == 0;
}

struct FullCase {
    const char* name;
    bool damaged; // a page of the database overwritten first
    bool fullDatabaseDisk; // the database's disk full, but for the bytes below
    qint64 leftOnDatabaseDisk;
    bool fullTemporaryFolder;
    // The start ends with exit code 1 and this text; nothing when it runs.
    const char* ends;
};

// A full disk or temporary folder at start, with a whole or a damaged database. Each
// case runs in a mount namespace of its own, with small memory disks in place of the
// database's folder and the temporary folder.
TEST_F(DamagedDatabaseStartTest, AFullDiskOrTemporaryFolderNeverCostsTheLibrary)
{
    if (!childtest::isTestChild()) {
        childtest::runCurrentTestInMountNamespace(600000);
        return;
    }
    childtest::announceStart();
    makeStoredDatabase();
    ASSERT_FALSE(HasFatalFailure());
    const QByteArray whole = databaseBytes();
    const QString temporary = home.filePath("tmp");
    ASSERT_TRUE(QDir().mkpath(temporary));

    const FullCase cases[] = {
        { "a full disk", false, true, 8 * 1024, false, "is full" },
        // Room to open and read it, none to rebuild it.
        { "a damaged database on a full disk", true, true, 96 * 1024, false, "is full" },
        { "a full temporary folder", false, false, 0, true, nullptr },
        { "a damaged database with a full temporary folder", true, false, 0, true, nullptr },
    };
    for (const FullCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& name : QDir(configuration()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
            QFile::remove(configuration() + "/" + name);
        ASSERT_TRUE(mountSmallDisk(configuration(), "4m")) << std::strerror(errno);
        {
            QFile file(database());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(whole);
        }
        if (c.damaged)
            overwrite(whole.size() / 2 / 4096 * 4096, QByteArray(4096, '\xA5'));
        const QByteArray before = databaseBytes();
        if (c.fullDatabaseDisk) {
            ASSERT_TRUE(fillDisk(configuration(), c.leftOnDatabaseDisk));
        }
        if (c.fullTemporaryFolder) {
            ASSERT_TRUE(mountSmallDisk(temporary, "64k")) << std::strerror(errno);
            ASSERT_TRUE(fillDisk(temporary, 0));
            home.environment.insert("TMPDIR", temporary);
        }

        start();
        if (c.ends) {
            EXPECT_EQ(runToEnd(), 1) << log.toStdString();
            EXPECT_TRUE(log.contains(c.ends)) << log.toStdString();
            EXPECT_EQ(databaseBytes(), before) << "the file is left byte for byte";
            EXPECT_TRUE(leftBeside().isEmpty()) << leftBeside().join(", ").toStdString();
            // Once there is room, the start goes on with the whole library, or rebuilds it.
            QFile::remove(configuration() + "/filler");
            start();
        }
        ASSERT_TRUE(logs("lifecycle: applicationDidBecomeActive")) << log.toStdString();
        EXPECT_EQ(log.contains("alert: Your Sessions Database Was Damaged"), c.damaged) << log.toStdString();
        quit();
        EXPECT_EQ(app.exitCode(), 0) << log.toStdString();
        const Rows now = rows();
        if (c.damaged) {
            EXPECT_GE(now.scored, storedSessions / 2) << "what can be read comes back";
            EXPECT_EQ(keptAside().size(), 1);
        } else {
            EXPECT_EQ(now.scored, storedSessions);
            EXPECT_TRUE(keptAside().isEmpty());
        }
        EXPECT_GE(now.days, storedDays);

        home.environment.remove("TMPDIR");
        if (c.fullTemporaryFolder) {
            ASSERT_EQ(::umount2(QFile::encodeName(temporary).constData(), MNT_DETACH), 0);
        }
        ASSERT_EQ(::umount2(QFile::encodeName(configuration()).constData(), MNT_DETACH), 0);
    }
}

// What a full disk did to a library before: the whole database set aside, a new (empty)
// one in its place. The start says where the richer copy lies, at every start until it is
// dealt with; put back, it is the library again.
TEST_F(DamagedDatabaseStartTest, ARicherCopySetAsideEarlierIsNamedAtEachStart)
{
    makeStoredDatabase();
    ASSERT_FALSE(HasFatalFailure());
    const QString copy = configuration() + "/dbcore.realm.unreadable-20250101-120000";
    ASSERT_TRUE(QFile::rename(database(), copy));
    {
        QFile empty(database());
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    }
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        start();
        ASSERT_TRUE(logs("lifecycle: applicationDidBecomeActive")) << log.toStdString();
        EXPECT_TRUE(logs("alert: An Earlier Copy Holds More Sessions")) << log.toStdString();
        EXPECT_TRUE(log.contains("“" + copy + "” set aside earlier holds more")) << log.toStdString();
        quit();
    }
    ASSERT_TRUE(QFile::remove(database()));
    ASSERT_TRUE(QFile::rename(copy, database()));
    start();
    ASSERT_TRUE(logs("lifecycle: applicationDidBecomeActive")) << log.toStdString();
    quit();
    EXPECT_FALSE(log.contains("alert:")) << log.toStdString();
    EXPECT_EQ(rows().scored, storedSessions);
}

} // namespace
