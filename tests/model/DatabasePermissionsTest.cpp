// A database the musician may only read, and what such a run leaves for the next one.
// The tests run as root in CI, where permissions do not hold: the thread that opens the
// database gives up root's override first.
#include "DatabaseTestSupport.h"
#include "support/WithoutPermissionOverride.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <SQLiteCpp/SQLiteCpp.h>
#include <functional>

namespace {

constexpr QFile::Permissions readOnly = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
constexpr QFile::Permissions writable = readOnly | QFile::WriteOwner;

class DatabasePermissionsTest : public DatabaseTest {
public:
    QString file() { return service().databaseFile(); }
    QString log() { return file() + "-wal"; }
    QString index() { return file() + "-shm"; }

    // `sessions` sessions in the file alone, its log written back and gone.
    void makeDatabase(int sessions)
    {
        ASSERT_TRUE(QDir().mkpath(service().configurationFolder()));
        std::unique_ptr<Database> made = Database::open(file(), 1, {}, nullptr);
        ASSERT_TRUE(made);
        insertSessions(made->connection(), 0, sessions);
    }
    static void insertSessions(SQLite::Database& db, int from, int count)
    {
        SQLite::Transaction transaction(db);
        for (int i = from; i < from + count; ++i)
            db.exec("INSERT INTO Session (id, name, filename) VALUES ('S" + std::to_string(i) + "', 'Take', 't"
                + std::to_string(i) + ".m4a')");
        transaction.commit();
    }
    // What a crash leaves: `inLog` more sessions only in a log that holds their pages.
    void leaveSessionsInTheLog(int inLog)
    {
        const QString elsewhere = root_.filePath("crashed.realm");
        QFile::copy(file(), elsewhere);
        // The copy keeps the file's permissions; the crashed writer could write. (Root
        // writes a read-only file all the same, an ordinary user does not.)
        ASSERT_TRUE(QFile::setPermissions(elsewhere, writable));
        SQLite::Database writer(elsewhere.toStdString(), SQLite::OPEN_READWRITE);
        writer.exec("PRAGMA wal_autocheckpoint = 0");
        insertSessions(writer, 1000, inLog);
        // The pair as the crash left it, copied while the writer still has it open.
        QFile::remove(file());
        ASSERT_TRUE(QFile::copy(elsewhere, file()));
        ASSERT_TRUE(QFile::copy(elsewhere + "-wal", log()));
        ASSERT_GT(QFileInfo(log()).size(), 0);
    }
    // Opens the database afresh, as a new start of the application does.
    Database* startAgain()
    {
        service().setLocations({ { applicationSupport(), documents() } });
        return service().openRealm();
    }
    QStringList beside()
    {
        QStringList found;
        for (const QString& item : { log(), index() }) {
            if (QFileInfo::exists(item))
                found << QFileInfo(item).fileName();
        }
        return found;
    }
};

// A file that cannot be written is read with everything it holds, its log's pages too; when
// it alone holds everything, nothing is made beside it.
TEST_F(DatabasePermissionsTest, AFileThatCannotBeWrittenIsReadAndLeavesNothingBeside)
{
    const struct {
        const char* name;
        int inLog;
    } cases[] = {
        { "the file alone", 0 },
        { "its log holds pages", 20 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(service().configurationFolder()).removeRecursively();
        makeDatabase(50);
        ASSERT_FALSE(HasFatalFailure());
        if (c.inLog > 0)
            leaveSessionsInTheLog(c.inLog);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(QFile::setPermissions(file(), readOnly));
        const QByteArray before = readAll(file());

        const WithoutPermissionOverride ordinaryUser;
        if (!ordinaryUser.holds())
            GTEST_SKIP() << "permissions cannot be made to hold here";
        Database* database = startAgain();
        ASSERT_NE(database, nullptr);
        EXPECT_TRUE(database->isReadOnly());
        EXPECT_TRUE(service().isReadOnly());
        EXPECT_EQ(database->count<Session>(), 50 + c.inLog);
        if (c.inLog == 0) {
            EXPECT_TRUE(beside().isEmpty()) << beside().join(", ").toStdString();
        }
        EXPECT_EQ(readAll(file()), before);
    }
}

// What a run that could only read the database left beside it (a log and an index with the
// file's read-only permissions) never keeps a later run from writing, once the file may be
// written again; a log that holds pages is never removed, and an index another program has
// open stays.
TEST_F(DatabasePermissionsTest, WhatAReadOnlyRunLeftBesideIsClearedOnceTheFileCanBeWritten)
{
    QProcess holder;
    const auto holdTheDatabase = [&holder](const QString& file) {
        holder.setProcessChannelMode(QProcess::MergedChannels);
        holder.start("sqlcipher", { "-batch", "-init", "/dev/null", file });
        ASSERT_TRUE(holder.waitForStarted());
        holder.write("SELECT 'read ' || count(*) FROM Session;\n");
        ASSERT_TRUE(QTest::qWaitFor([&] { return holder.readAll().contains("read "); }, 60000));
    };
    const struct {
        const char* name;
        std::function<void(DatabasePermissionsTest&)> leave;
        bool opens;
        const char* named; // in the log: what cannot be written
        bool indexStays; // the read-only index is still there
    } cases[] = {
        { "an empty log and an index",
            [](DatabasePermissionsTest& t) {
                const WithoutPermissionOverride ordinaryUser;
                SQLite::Database reader(t.file().toStdString(), SQLite::OPEN_READONLY);
                ASSERT_EQ(reader.execAndGet("SELECT count(*) FROM Session").getInt(), 30);
            },
            true, nullptr, false },
        { "a log that holds pages",
            [](DatabasePermissionsTest& t) {
                t.leaveSessionsInTheLog(5);
                ASSERT_TRUE(QFile::setPermissions(t.log(), readOnly));
            },
            false, "-wal” holds changes not yet written into it and cannot be written", false },
        { "an index another program has open",
            [&holdTheDatabase](DatabasePermissionsTest& t) {
                holdTheDatabase(t.file());
                ASSERT_TRUE(QFileInfo::exists(t.index()));
                ASSERT_TRUE(QFile::setPermissions(t.index(), readOnly));
            },
            false, "-shm” cannot be written, and another program has the database open", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(service().configurationFolder()).removeRecursively();
        makeDatabase(30);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(QFile::setPermissions(file(), readOnly));
        c.leave(*this);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(QFile::setPermissions(file(), writable));
        const QByteArray logBefore = readAll(log());
        ASSERT_FALSE(beside().isEmpty());

        LogCapture messages;
        {
            const WithoutPermissionOverride ordinaryUser;
            if (!ordinaryUser.holds())
                GTEST_SKIP() << "permissions cannot be made to hold here";
            Database* database = startAgain();
            ASSERT_EQ(database != nullptr, c.opens) << messages.lines().join("\n").toStdString();
            if (database) {
                EXPECT_FALSE(database->isReadOnly());
                Session take;
                take.id = "new";
                take.setFilename("Take.wav");
                DatabaseError error;
                EXPECT_TRUE(database->write([&](DatabaseWrite& write) { write.add(take); }, &error))
                    << error.description().toStdString();
                EXPECT_EQ(database->count<Session>(), 31);
            }
        }
        if (c.named) {
            EXPECT_TRUE(messages.containsText(c.named)) << messages.lines().join("\n").toStdString();
        }
        if (!logBefore.isEmpty()) {
            EXPECT_EQ(readAll(log()), logBefore) << "a log that holds pages is left as it is";
        }
        // An index made afresh has the file's permissions.
        EXPECT_EQ(QFileInfo::exists(index()) && !(QFileInfo(index()).permissions() & QFile::WriteOwner), c.indexStays);
        if (holder.state() != QProcess::NotRunning) {
            holder.closeWriteChannel();
            EXPECT_TRUE(holder.waitForFinished(60000));
        }
    }
}

} // namespace
