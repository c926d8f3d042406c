#include "platform/FilesInProgress.h"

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

} // namespace
