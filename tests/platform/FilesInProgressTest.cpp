#include "platform/FilesInProgress.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

// A take and an import that want the same name: the first claim wins, the second is
// refused (and so never gives back what it does not hold), and the name is free again
// only once its writer gives it back. A path spelt another way is the same file.
TEST(FilesInProgress, EachFileHasOneWriter)
{
    const QString path = "/nowhere/Sessions/Imported/Session.m4a";
    ASSERT_FALSE(FilesInProgress::contains(path));
    ASSERT_TRUE(FilesInProgress::add(path));
    EXPECT_TRUE(FilesInProgress::contains(path));
    EXPECT_FALSE(FilesInProgress::add(path));
    EXPECT_FALSE(FilesInProgress::add("/nowhere/Sessions//Imported/./Session.m4a"));
    EXPECT_TRUE(FilesInProgress::contains(path)) << "a refused claim takes nothing away";

    FilesInProgress::remove(path);
    EXPECT_FALSE(FilesInProgress::contains(path));
    EXPECT_TRUE(FilesInProgress::add(path));
    FilesInProgress::remove(path);
}

// Writers on several threads claiming the same names: each name is won exactly once.
TEST(FilesInProgress, ClaimsFromSeveralThreadsNeverShareAName)
{
    constexpr int names = 200;
    std::atomic<int> won { 0 };
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&won] {
            for (int i = 0; i < names; ++i)
                won += FilesInProgress::add(QStringLiteral("/nowhere/claimed %1.m4a").arg(i)) ? 1 : 0;
        });
    }
    for (std::thread& writer : writers)
        writer.join();
    EXPECT_EQ(won.load(), names);
    for (int i = 0; i < names; ++i)
        FilesInProgress::remove(QStringLiteral("/nowhere/claimed %1.m4a").arg(i));
}

// A folder holds a file being written when the file lies in it at any depth, compared
// component by component and through the linked folders on the way to either; a link
// that leads to the file's folder is not the folder, and can go its own way.
TEST(FilesInProgress, AFolderHoldsTheFilesBeingWrittenBelowItThroughLinkedFolders)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString library = root.path() + "/Sessions";
    ASSERT_TRUE(QDir().mkpath(library + "/Etudes/Scales"));
    ASSERT_TRUE(QDir().mkpath(library + "/Real"));
    // "Linked" leads to "Real"; "Alias" leads to "Etudes".
    ASSERT_TRUE(QFile::link(library + "/Real", library + "/Linked"));
    ASSERT_TRUE(QFile::link(library + "/Etudes", library + "/Alias"));
    const QStringList claimed { library + "/Etudes/Scales/Session.m4a", library + "/Linked/Take.m4a" };
    for (const QString& path : claimed)
        ASSERT_TRUE(FilesInProgress::add(path));
    const auto release = qScopeGuard([&] {
        for (const QString& path : claimed)
            FilesInProgress::remove(path);
    });

    struct Case {
        const char* path; // below the library
        bool holds;
    };
    const Case cases[] = {
        { "/Etudes/Scales/Session.m4a", true }, { "/Etudes/Scales", true }, { "/Etudes", true }, { "/Etudes/", true },
        { "/./Etudes//Scales/../Scales", true }, { "", true }, // the library itself
        { "/Alias/Scales", true }, // the same folder through a link
        { "/Real", true }, // what the take's linked folder leads to
        { "/Linked", true }, // the take's own way to its file
        { "/Etudes 2", false }, { "/Etud", false }, { "/Etudes/Scales/Session", false },
        { "/Etudes/Scales/Session.m4a.part", false }, { "/Etudes/Other", false },
        { "/Alias", false }, // a link to the folder is not the folder
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FilesInProgress::anyAtOrBelow(library + c.path), c.holds);
    }
    EXPECT_FALSE(FilesInProgress::anyAtOrBelow(QString()));

    FilesInProgress::remove(claimed[0]);
    EXPECT_FALSE(FilesInProgress::anyAtOrBelow(library + "/Etudes")) << "the folder is free once the file is whole";
}

} // namespace
