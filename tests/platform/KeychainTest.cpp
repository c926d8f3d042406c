/*
 * Tests a per-service key-value store kept in one JSON file. Items set under one service are read
 * back by a fresh instance on the same path, and they stay apart from another service's items. The
 * file carries no group or other permissions. A file that is broken or cannot be opened reads as
 * empty and is kept aside under a name ending in ".unreadable-" followed by a suffix, and a new
 * file takes its place. A path that cannot be written makes set fail and get return nothing.
 */
#include "platform/Keychain.h"

#include "UnopenableFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(KeychainTest, ItemsPersistPerServiceAndOnlyTheUserCanReadThem)
{
    QTemporaryDir dir;
    // The config folder does not exist yet, so the successful set below shows the keychain makes
    // it.
    const QString path = dir.path() + "/config/keychain.json";
    Keychain ours("com.kestrelgrove.veltoro", path);
    Keychain other("other.service", path);

    EXPECT_FALSE(ours.get("appDayCount"));
    EXPECT_TRUE(ours.set("appDayCount", "7"));
    EXPECT_TRUE(other.set("appDayCount", "99"));
    // A new Keychain on the same path can only get "7" from the file, so this shows the item
    // persisted.
    EXPECT_EQ(Keychain("com.kestrelgrove.veltoro", path).get("appDayCount"), QStringLiteral("7"));
    EXPECT_EQ(other.get("appDayCount"), QStringLiteral("99"));

    // Masks the group and other read and write bits; an empty result means only the owner can read
    // or write the file.
    EXPECT_EQ(
        QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
        QFile::Permissions());

    EXPECT_TRUE(ours.remove("appDayCount"));
    EXPECT_FALSE(ours.get("appDayCount"));
    EXPECT_EQ(other.get("appDayCount"), QStringLiteral("99"));
}

TEST(KeychainTest, FailuresReadAsNothingAndBrokenFilesAreKept)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/keychain.json";
    // Broken twice: both broken files are kept.
    for (const QByteArray& text : { QByteArray("not json"), QByteArray("[1, 2]") }) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();

        Keychain keychain("com.kestrelgrove.veltoro", path);
        EXPECT_FALSE(keychain.get("hasScored75Percent"));
        EXPECT_TRUE(keychain.set("hasScored75Percent", "1"));
        EXPECT_EQ(keychain.get("hasScored75Percent"), QStringLiteral("1"));
    }
    QStringList kept;
    for (const QString& name : QDir(dir.path()).entryList({ "keychain.json.unreadable-*" }, QDir::Files)) {
        QFile copy(dir.path() + "/" + name);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        kept << QString::fromUtf8(copy.readAll());
    }
    kept.sort();
    EXPECT_EQ(kept, QStringList({ "[1, 2]", "not json" }));

    // No folder can be made under /proc, so set fails and get still returns nothing.
    Keychain unwritable("com.kestrelgrove.veltoro", "/proc/veltoro-none/keychain.json");
    EXPECT_FALSE(unwritable.set("appDayCount", "1"));
    EXPECT_FALSE(unwritable.get("appDayCount"));
}

TEST(KeychainTest, AFileThatCannotBeOpenedIsKeptNotReplaced)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/keychain.json";
    ASSERT_TRUE(makeUnopenableFile(path));

    Keychain keychain("com.kestrelgrove.veltoro", path);
    EXPECT_FALSE(keychain.get("appDayCount"));
    EXPECT_TRUE(keychain.set("appDayCount", "1"));
    EXPECT_EQ(keychain.get("appDayCount"), QStringLiteral("1"));
    // QDir::System is in the filter so that the kept entry is listed even when it is not a regular
    // file.
    EXPECT_EQ(QDir(dir.path()).entryList({ "keychain.json.unreadable-*" }, QDir::Files | QDir::System).size(), 1)
        << "the items it holds are not thrown away";
}

}
