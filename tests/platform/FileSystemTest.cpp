// The library's file layer: moves that never replace, removal that never follows a
// link, component-wise path tests and the failure seam.
#include "platform/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>

namespace {

class FileSystemTest : public ::testing::Test {
protected:
    // Planned failures outlive a test unless cleared, so each test drops them here before the next
    // one runs.
    void TearDown() override { FileSystem::clearFailuresForTesting(); }

    // Builds a path under the test's temporary folder, which is removed with the fixture.
    QString at(const QString& name) const { return dir_.path() + '/' + name; }
    void writeFile(const QString& name, const QByteArray& bytes = "x")
    {
        // Creates the parent folders first, so nested names such as "source/inside.m4a" can be
        // written.
        QDir().mkpath(QFileInfo(at(name)).path());
        QFile file(at(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray read(const QString& name) const
    {
        QFile file(at(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir_;
};

}

TEST_F(FileSystemTest, AMoveNeverReplacesAFileOrAnEmptyDirectory)
{
    struct Case {
        const char* what;
        bool destinationIsDirectory;
        bool sourceIsDirectory;
    };
    // The three cases share one expectation: the move fails with EEXIST's description, the source
    // stays, and the target is untouched.
    for (const Case& c : { Case { "file onto file", false, false }, Case { "folder onto empty folder", true, true },
             Case { "file onto empty folder", true, false } }) {
        SCOPED_TRACE(c.what);
        // The folder is emptied and made again, because the previous case leaves its source and
        // target behind.
        QDir(dir_.path()).removeRecursively();
        QDir().mkpath(dir_.path());
        if (c.sourceIsDirectory) {
            writeFile("source/inside.m4a", "kept");
        } else {
            writeFile("source", "source");
        }
        if (c.destinationIsDirectory)
            QDir().mkpath(at("target"));
        else
            writeFile("target", "target");

        QString error;
        EXPECT_FALSE(FileSystem::move(at("source"), at("target"), &error));
        EXPECT_EQ(error, FileSystem::errorDescription(EEXIST));
        EXPECT_TRUE(FileSystem::exists(at("source")));
        if (c.destinationIsDirectory)
            EXPECT_TRUE(QDir(at("target")).isEmpty()) << "the empty directory stays empty";
        else
            EXPECT_EQ(read("target"), "target");
    }
}

TEST_F(FileSystemTest, AMoveCarriesATreeAndRefusesAMissingSourceOrAFolderIntoItself)
{
    writeFile("Etudes/Scales/a.m4a", "a");
    ASSERT_TRUE(FileSystem::move(at("Etudes"), at("Studies")));
    EXPECT_EQ(read("Studies/Scales/a.m4a"), "a");
    EXPECT_FALSE(FileSystem::exists(at("Etudes")));

    QString error;
    // "Etudes" was already moved away, so a second move of it fails with ENOENT.
    EXPECT_FALSE(FileSystem::move(at("Etudes"), at("Other"), &error));
    EXPECT_EQ(error, FileSystem::errorDescription(ENOENT));
    // The target lies inside the source's own tree. Only a non-empty error is required, not a
    // particular code, and the tree must stay intact.
    EXPECT_FALSE(FileSystem::move(at("Studies"), at("Studies/Scales/Studies"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(read("Studies/Scales/a.m4a"), "a");
}

TEST_F(FileSystemTest, RemovingALinkLeavesWhatItPointsTo)
{
    writeFile("outside/precious.m4a", "keep");
    QDir().mkpath(at("library/Etudes"));
    // "library/Etudes" holds a link to "outside". Removing the folder must delete the link itself,
    // not the files it points to.
    ASSERT_TRUE(QFile::link(at("outside"), at("library/Etudes/link")));
    ASSERT_TRUE(FileSystem::remove(at("library/Etudes")));
    EXPECT_FALSE(FileSystem::exists(at("library/Etudes")));
    EXPECT_EQ(read("outside/precious.m4a"), "keep");

    // A dangling link still names something, and goes like any file.
    ASSERT_TRUE(QFile::link(at("nowhere"), at("dangling")));
    // The dangling link counts as existing and as deletable, so these checks look at the link and
    // not at its missing target.
    EXPECT_TRUE(FileSystem::exists(at("dangling")));
    EXPECT_TRUE(FileSystem::isDeletable(at("dangling")));
    EXPECT_TRUE(FileSystem::remove(at("dangling")));
    EXPECT_FALSE(FileSystem::exists(at("dangling")));
}

TEST_F(FileSystemTest, CreatingADirectoryMakesItsParentsAndFailsOverAFile)
{
    ASSERT_TRUE(FileSystem::createDirectory(at("a/b/c")));
    EXPECT_TRUE(QFileInfo(at("a/b/c")).isDir());
    // Creating a directory that already exists succeeds, so callers can repeat it.
    EXPECT_TRUE(FileSystem::createDirectory(at("a/b/c"))) << "an existing directory is fine";
    writeFile("plain");
    QString error;
    EXPECT_FALSE(FileSystem::createDirectory(at("plain"), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(FileSystemTest, TheCreationDateIsNearNowForANewDirectory)
{
    // Two seconds of slack on either side allow for coarse filesystem timestamps.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
    ASSERT_TRUE(FileSystem::createDirectory(at("fresh")));
    const std::optional<QDateTime> created = FileSystem::creationDate(at("fresh"));
    ASSERT_TRUE(created);
    EXPECT_GE(*created, before);
    EXPECT_LE(*created, QDateTime::currentDateTime().addSecs(2));
    // A path that does not exist has no creation date: the optional is empty.
    EXPECT_FALSE(FileSystem::creationDate(at("missing")));
}

TEST_F(FileSystemTest, PathsAreComparedByComponents)
{
    struct Case {
        const char* path;
        const char* folder;
        bool below;
        bool child;
    };
    // Worked cases: "Etudes 2" and "Etudes2/a" share only a text prefix, not a component.
    // "/r/Etudes/" is the folder itself, so it is neither below nor a child. "../Other" resolves
    // to /r/Other. "/r//Etudes/./Scales" normalises to a direct child. An empty path is never
    // below anything.
    const Case cases[] = {
        { "/r/Etudes/Scales", "/r/Etudes", true, true },
        { "/r/Etudes/Scales/a.m4a", "/r/Etudes", true, false },
        { "/r/Etudes 2", "/r/Etudes", false, false },
        { "/r/Etudes2/a", "/r/Etudes", false, false },
        { "/r/Etudes", "/r/Etudes", false, false },
        { "/r/Etudes/", "/r/Etudes", false, false },
        { "/r/Etudes/../Other", "/r/Etudes", false, false },
        { "/r//Etudes/./Scales", "/r/Etudes/", true, true },
        { "", "/r", false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " in " + c.folder);
        // liesBelow holds at any depth beneath the folder, while isDirectChild needs exactly one
        // component more.
        EXPECT_EQ(FileSystem::liesBelow(c.path, c.folder), c.below);
        EXPECT_EQ(FileSystem::isDirectChild(c.path, c.folder), c.child);
    }
    EXPECT_TRUE(FileSystem::pathsEqual("/r/a/../b/", "/r/b"));
    // Empty paths never compare equal, not even to each other.
    EXPECT_FALSE(FileSystem::pathsEqual("", ""));
}

TEST_F(FileSystemTest, ThePlannedFailureHitsOnlyItsOperationAndPath)
{
    writeFile("a.m4a");
    writeFile("b.m4a");
    // This failure names both an operation and a path, so only removing a.m4a is refused.
    FileSystem::failForTesting(FileSystem::Operation::remove, EACCES, at("a.m4a"));
    QString error;
    EXPECT_FALSE(FileSystem::remove(at("a.m4a"), &error));
    EXPECT_EQ(error, FileSystem::errorDescription(EACCES));
    EXPECT_TRUE(FileSystem::exists(at("a.m4a")));
    EXPECT_TRUE(FileSystem::remove(at("b.m4a")));
    // A move of the same path still works, so the planned failure is limited to remove.
    EXPECT_TRUE(FileSystem::move(at("a.m4a"), at("c.m4a"))) << "other operations are untouched";

    // No path is given, so every createDirectory fails with ENOSPC until the failures are cleared.
    FileSystem::failForTesting(FileSystem::Operation::createDirectory, ENOSPC);
    EXPECT_FALSE(FileSystem::createDirectory(at("any"), &error));
    EXPECT_EQ(error, FileSystem::errorDescription(ENOSPC));
    FileSystem::clearFailuresForTesting();
    EXPECT_TRUE(FileSystem::createDirectory(at("any")));
}
