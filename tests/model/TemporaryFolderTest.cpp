#include "model/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <gtest/gtest.h>

namespace {

bool touch(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
}

TEST(TemporaryFolder, IsPrivateToTheUserAndUnderTheRuntimeFolder)
{
    const QString folder = Paths::temporary();
    EXPECT_TRUE(folder.startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR") + "/"));
    ASSERT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(QFileInfo(folder).permissions() & 0x7077, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Opened up by someone else, it is closed again at the next use.
    QFile::setPermissions(
        folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    EXPECT_EQ(
        QFileInfo(Paths::temporary()).permissions() & 0x7077, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST(TemporaryFolder, ClaimEmptiesItUnlessAnotherInstanceHoldsIt)
{
    const QString folder = Paths::temporary();
    // Another running instance: a live lock on the folder.
    {
        QLockFile other(folder + "/.lock");
        ASSERT_TRUE(other.tryLock(0));
        ASSERT_TRUE(touch(folder + "/theirs.mov"));
        EXPECT_FALSE(Paths::claimTemporary());
        EXPECT_TRUE(QFile::exists(folder + "/theirs.mov"));
    }
    // Theirs has ended: ours empties what was left, files and folders alike.
    ASSERT_TRUE(QDir(folder).mkpath("copies/inner"));
    ASSERT_TRUE(touch(folder + "/copies/inner/a.m4a"));
    ASSERT_TRUE(touch(folder + "/.hidden"));
    EXPECT_TRUE(Paths::claimTemporary());
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList { ".lock" });
    // Held by us now, the folder stays ours: a second claim in this run empties it again.
    ASSERT_TRUE(touch(folder + "/later.mov"));
    EXPECT_TRUE(Paths::claimTemporary());
    EXPECT_FALSE(QFile::exists(folder + "/later.mov"));
}

}
