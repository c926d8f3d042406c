/*
 * Checks the text formatters for durations, file sizes and whitespace, the unique-name and
 * relative-path helpers for files, and the layout of the application's folders under its documents
 * folder. Most tests are case tables, with each row traced through one call.
 */
#include "model/FileUtilities.h"
#include "model/Formatting.h"
#include "model/Paths.h"
#include "platform/FilesInProgress.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Fractions of a second are dropped, not rounded (59.9 gives 00:59). Hours appear only from 3600
// on, are not padded, and have no upper limit (360000 gives 100:00:00). Negative, NaN and infinite
// inputs all give 00:00.
TEST(FormattingTest, Durations)
{
    const std::pair<double, const char*> cases[] = {
        { 0, "00:00" },
        { 59.9, "00:59" },
        { 67, "01:07" },
        { 600, "10:00" },
        { 3599, "59:59" },
        { 3600, "1:00:00" },
        { 3723.99, "1:02:03" },
        { 36061, "10:01:01" },
        { 360000, "100:00:00" },
        { -5, "00:00" },
        { std::numeric_limits<double>::quiet_NaN(), "00:00" },
        { std::numeric_limits<double>::infinity(), "00:00" },
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(formatDuration(seconds), QString(text)) << seconds;
}

// Zero parts are left out (3605 gives "1h 5s"). Without seconds, any remainder under a minute is
// dropped (59 gives "0m"). A zero total still shows one unit. A negative total carries a single
// leading minus. The int64 minimum does not overflow: 9223372036854775808 s is 2562047788015215 h
// with 1808 s left over, which is 30 m 8 s.
TEST(FormattingTest, AbbreviatedDurations)
{
    struct Case {
        qint64 seconds;
        bool includeSeconds;
        const char* text;
    };
    const Case cases[] = {
        { 0, true, "0s" },
        { 59, true, "59s" },
        { 60, true, "1m" },
        { 3600, true, "1h" },
        { 3725, true, "1h 2m 5s" },
        { 3605, true, "1h 5s" },
        { 360000, true, "100h" },
        { 0, false, "0m" },
        { 59, false, "0m" },
        { 1800, false, "30m" },
        { 5400, false, "1h 30m" },
        { 3725, false, "1h 2m" },
        { 7200, false, "2h" },
        { -65, true, "-1m 5s" },
        { std::numeric_limits<qint64>::min(), true, "-2562047788015215h 30m 8s" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatAbbreviatedDuration(c.seconds, c.includeSeconds), QString(c.text))
            << c.seconds << " " << c.includeSeconds;
}

// Units step at 1024 and show two decimals, so 1048575 bytes rounds to "1024.00kb" rather than
// moving to mb. gb is the largest unit, so 5 TiB shows as 5120.00gb.
TEST(FormattingTest, FileSizes)
{
    const std::pair<std::uint64_t, const char*> cases[] = {
        { 0, "0 bytes" },
        { 512, "512 bytes" },
        { 1023, "1023 bytes" },
        { 1024, "1.00kb" },
        { 1536, "1.50kb" },
        { 1048575, "1024.00kb" },
        { 1048576, "1.00mb" },
        { 2097152, "2.00mb" },
        { 1073741823, "1024.00mb" },
        { 1073741824, "1.00gb" },
        { 5ULL << 40, "5120.00gb" },
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(formatFileSize(bytes), QString(text)) << bytes;
}

// Runs of any Unicode whitespace, including no-break and em spaces and CRLF, collapse to one
// space, and both ends are trimmed.
TEST(FormattingTest, CondenseWhitespace)
{
    const std::pair<const char*, const char*> cases[] = {
        { "  My   new\nfolder ", "My new folder" },
        { "   \t\n ", "" },
        { "", "" },
        { "one", "one" },
        { "a\u00a0\u2003b\r\nc", "a b c" },
    };
    for (const auto& [input, output] : cases)
        EXPECT_EQ(condenseWhitespace(QString::fromUtf8(input)), QString::fromUtf8(output)) << input;
}

// Counting starts at (1) and goes past every taken name. The counter goes before the last dot
// only, so "take.one.wav" becomes "take.one (1).wav". A name without an extension gets the counter
// at its end.
TEST(FileUtilitiesTest, UniqueFilePathCountsPastTakenNames)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    const auto touch = [&](const QString& name) {
        QFile file(folder + '/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    EXPECT_EQ(uniqueFilePath("Session.m4a", folder), folder + "/Session.m4a");
    touch("Session.m4a");
    touch("Session (1).m4a");
    EXPECT_EQ(uniqueFilePath("Session.m4a", folder), folder + "/Session (2).m4a");

    touch("take.one.wav");
    EXPECT_EQ(uniqueFilePath("take.one.wav", folder), folder + "/take.one (1).wav");

    // A folder or a dangling link takes a name just as a file does.
    QDir(folder).mkdir("Notes");
    EXPECT_EQ(uniqueFilePath("Notes", folder), folder + "/Notes (1)");
    QFile::link(folder + "/missing-target", folder + "/link.wav");
    EXPECT_EQ(uniqueFilePath("link.wav", folder), folder + "/link (1).wav");

    // So does a file another writer has claimed and not written yet.
    ASSERT_TRUE(FilesInProgress::add(folder + "/import.m4a"));
    // Registered in-progress paths count as taken until they are removed, after which the bare
    // name is free again.
    EXPECT_EQ(uniqueFilePath("import.m4a", folder), folder + "/import (1).m4a");
    FilesInProgress::remove(folder + "/import.m4a");
    EXPECT_EQ(uniqueFilePath("import.m4a", folder), folder + "/import.m4a");
}

// The result is empty for the base itself, for any path outside it, and for relative paths. A
// trailing slash on the path is dropped. Matching works on whole path components, not on text.
TEST(FileUtilitiesTest, RelativePathBelowABase)
{
    const QString base = "/home/u/Documents/Veltoro/Sessions";
    const std::pair<QString, QString> cases[] = {
        { base + "/A/B", "A/B" }, { base + "/A/B/", "A/B" }, { base, "" }, { base + "/", "" },
        { "/home/u/Documents/Veltoro/SessionsOld/A", "" }, // a prefix of the text is not a prefix of the path
        { "/home/u/Documents", "" }, { "/elsewhere/A", "" },
        { "home/u/Documents/Veltoro/Sessions/A", "" }, // relative is not below absolute
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(relativePath(base, path), expected) << path.toStdString();
}

// Every folder is a fixed subpath of the documents folder, and asking for a path does not create
// it on disk.
TEST(PathsTest, FoldersHangOffTheDocumentsFolder)
{
    const QString documents = Paths::documents();
    EXPECT_TRUE(documents.endsWith("/Veltoro"));
    EXPECT_EQ(Paths::sessions(), documents + "/Sessions");
    EXPECT_EQ(Paths::importedSessions(), documents + "/Sessions/Imported");
    EXPECT_EQ(Paths::customTemperaments(), documents + "/Custom Temperaments");
    EXPECT_EQ(Paths::legacyRecordings(), documents + "/recordings");
    EXPECT_EQ(relativePath(Paths::sessions(), Paths::importedSessions()), "Imported");
    EXPECT_FALSE(Paths::library().isEmpty());
    EXPECT_FALSE(QDir(Paths::sessions()).exists()) << "naming a folder does not create it";
}

}
