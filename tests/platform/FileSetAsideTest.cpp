/*
 * Tests for FileSetAside::setAside, which moves a file and any companions named by the given
 * suffixes to a fresh name starting with the path plus ".unreadable-", and returns that name, or
 * an empty string when there was nothing to move. Each test works in its own QTemporaryDir. It
 * writes files with write, sets them aside, then checks the returned names with read and the whole
 * folder with contents, so that no file is lost, overwritten or left behind.
 */
#include "platform/FileSetAside.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

namespace {

// ASSERT_TRUE inside a void helper returns only from the helper: the test is marked failed but the
// caller goes on.
void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray read(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, so a missing copy fails the comparison instead
    // of aborting the test.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file of the folder with its contents.
std::map<QString, QByteArray> contents(const QString& folder)
{
    std::map<QString, QByteArray> result;
    // QDir::Files lists plain files only, by bare name, so the map's keys are names without the
    // folder.
    for (const QString& name : QDir(folder).entryList(QDir::Files))
        result[name] = read(folder + "/" + name);
    return result;
}

TEST(FileSetAside, TwoBreaksInARowLeaveTwoCopies)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/defaults.json";
    write(path, "first");
    const QString first = FileSetAside::setAside(path);
    write(path, "second");
    // The second set-aside of the same path must choose a name that differs from the first copy's.
    const QString second = FileSetAside::setAside(path);

    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    EXPECT_NE(first, second);
    EXPECT_TRUE(first.startsWith(path + ".unreadable-")) << first.toStdString();
    EXPECT_FALSE(QFile::exists(path));
    const auto files = contents(dir.path());
    // Exactly two entries: both copies, and nothing is left at the original path.
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(read(first), "first");
    EXPECT_EQ(read(second), "second");
}

TEST(FileSetAside, JournalsTravelWithTheirFileAndNoEarlierCopyIsReplaced)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/dbcore.realm";
    const QStringList journals { "-wal", "-shm" };
    // Three rounds on one path, so each round must find a name not taken by the copies before it.
    for (const char* round : { "1", "2", "3" }) {
        write(path, QByteArray("db") + round);
        write(path + "-wal", QByteArray("wal") + round);
        // Only the first round has a shared-memory file.
        if (QByteArray(round) == "1")
            write(path + "-shm", "shm1");
        const QString copy = FileSetAside::setAside(path, journals);
        ASSERT_FALSE(copy.isEmpty());
        EXPECT_EQ(read(copy), QByteArray("db") + round);
        EXPECT_EQ(read(copy + "-wal"), QByteArray("wal") + round);
        EXPECT_FALSE(QFile::exists(path + "-wal")) << "no journal is left beside a new file";
        EXPECT_FALSE(QFile::exists(path + "-shm"));
    }
    // Three databases, three journals and one shared-memory file: nothing was overwritten.
    const auto files = contents(dir.path());
    // 3 databases plus 3 "-wal" journals plus the single "-shm" from round 1 gives 7. In rounds 2
    // and 3 the missing "-shm" is skipped and not invented.
    EXPECT_EQ(files.size(), 7u);
    int shm = 0;
    for (const auto& [name, bytes] : files)
        shm += name.endsWith("-shm") ? 1 : 0;
    EXPECT_EQ(shm, 1);
}

TEST(FileSetAside, NothingToMoveGivesNothing)
{
    QTemporaryDir dir;
    write(dir.path() + "/missing.json-wal", "journal");
    // The main file is absent, so the result is empty even though a listed journal exists.
    EXPECT_TRUE(FileSetAside::setAside(dir.path() + "/missing.json", { "-wal" }).isEmpty());
    EXPECT_EQ(contents(dir.path()), (std::map<QString, QByteArray> { { "missing.json-wal", "journal" } }))
        << "a journal without its file stays where it is";
}

}
