// The list of takes in progress is read at every start, and anything running as the user
// can write it. What a start finishes from it is a regular file inside the recordings
// folder reached through no link; nothing it names can hold the start up, and nothing
// outside the folder is changed or removed.
#include "audio/TakeJournal.h"

#include "audio/FragmentedM4a.h"
#include "audio/RecordService.h"
#include "audio/RecordServiceEnvironment.h"
#include "model/Paths.h"
#include "support/AudioFileProbe.h"
#include "support/ChildTestRun.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What an interrupted take leaves behind: fragmented MP4 whose index is in its fragments.
bool makeInterruptedOneSecondTake(const QString& path)
{
    return makeWithFfmpeg("sine=frequency=440:duration=1",
               { "-c:a", "aac", "-ac", "1", "-f", "mp4", "-movflags", "frag_keyframe+empty_moov", "-frag_duration",
                   "500000" },
               path)
        && FragmentedM4a::isFragmented(path);
}

bool copyTo(const QString& source, const QString& path)
{
    return QDir().mkpath(QFileInfo(path).path()) && QFile::copy(source, path);
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    // Enough for any file here; a journal that grew to gigabytes is not read whole.
    return file.open(QIODevice::ReadOnly) ? file.read(1 << 20) : QByteArray("(unreadable)");
}

bool put(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool makeNamedPipe(const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; }

// What is at a path, to compare before and after: a named pipe, a link and where it
// leads, or a file and its bytes.
QByteArray state(const QString& path)
{
    struct stat status { };
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return "nothing";
    if (S_ISFIFO(status.st_mode))
        return "a named pipe";
    if (S_ISLNK(status.st_mode))
        return "a link to " + QFile::symLinkTarget(path).toUtf8();
    if (S_ISREG(status.st_mode))
        return "a file holding " + contents(path);
    return "something else";
}

enum class Journal {
    linesBeforeTheTake, // the planted lines, then the take's
    namedPipe,
    linkToAFileElsewhere, // holding the take's line
    hugeAfterTheTake, // the take's line, then 64 GiB, nearly all of it a hole in the file system
};

// What a case plants beside a take of the recorder's own.
struct Planted {
    QByteArray lines; // for linesBeforeTheTake
    QString untouched; // stays as it was
    QString logged; // named in the log as left out
};

struct JournalCase {
    const char* name;
    Journal journal;
    // Given the recordings folder and a fragmented file outside it.
    std::function<Planted(const QString& recordings, const QString& outside)> plant;
};

// A start with a journal that names what it must not touch, beside a take of its own:
// the take is finished; the rest stays as it was and leaves the journal, which is a
// regular file afterwards.
TEST(TakeJournal, AStartFinishesOnlyTakesInsideTheRecordingsFolderAndNeverWaitsOnWhatTheJournalNames)
{
    // A start that waited on a named pipe would never end: the cases run in a process of
    // their own, given up after a generous time.
    if (!childtest::runsHere(180000))
        return;

    const JournalCase cases[] = {
        { "a path up out of the recordings folder", Journal::linesBeforeTheTake,
            [](const QString& recordings, const QString& outside) {
                const QString up = QDir(recordings).relativeFilePath(outside);
                return Planted { up.toUtf8() + '\n', outside, up };
            } },
        { "a folder of the recordings folder that is a link to one elsewhere", Journal::linesBeforeTheTake,
            [](const QString& recordings, const QString& outside) {
                QFile::link(QFileInfo(outside).path(), recordings + "/Linked");
                return Planted { "Linked/holiday.mp4\n", recordings + "/Linked", "Linked/holiday.mp4" };
            } },
        { "a recording that is a link to a file elsewhere", Journal::linesBeforeTheTake,
            [](const QString& recordings, const QString& outside) {
                QFile::link(outside, recordings + "/Holiday.m4a");
                return Planted { "Holiday.m4a\n", recordings + "/Holiday.m4a", "Holiday.m4a" };
            } },
        { "a recording that is a named pipe", Journal::linesBeforeTheTake,
            [](const QString& recordings, const QString&) {
                makeNamedPipe(recordings + "/Session.m4a");
                return Planted { "Session.m4a\n", recordings + "/Session.m4a", "Session.m4a" };
            } },
        // Without a journal to go by every recording is looked at; a link among them is not one.
        { "a journal that is a named pipe, beside a recording that is a link", Journal::namedPipe,
            [](const QString& recordings, const QString& outside) {
                QFile::link(outside, recordings + "/Holiday.m4a");
                return Planted { {}, recordings + "/Holiday.m4a", {} };
            } },
        // More entries than the recorder ever writes, the take of ours after them: it is
        // found by looking at every recording.
        { "the take after more entries than the bound", Journal::linesBeforeTheTake,
            [](const QString&, const QString&) {
                QByteArray lines;
                for (qsizetype i = 0; i < TakeJournal::mostEntries; ++i)
                    lines += "Bogus/" + QByteArray::number(i) + ".m4a\n";
                return Planted { lines, {}, "every recording is looked at" };
            } },
        { "a journal that is a link to a file elsewhere", Journal::linkToAFileElsewhere, {} },
        { "a journal far larger than the recorder ever writes", Journal::hugeAfterTheTake, {} },
    };
    QTemporaryDir made;
    const QString interrupted = made.filePath("interrupted.m4a");
    ASSERT_TRUE(makeInterruptedOneSecondTake(interrupted));
    for (const JournalCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordServiceEnvironment environment;
        const QString recordings = Paths::sessions();
        const QString outside = environment.root.filePath("Videos/holiday.mp4");
        const QString outsideFinishing = environment.root.filePath("Videos/.holiday.mp4.finishing");
        ASSERT_TRUE(copyTo(interrupted, outside));
        ASSERT_TRUE(put(outsideFinishing, "what a finishing of the video left"));
        const QByteArray outsideBefore = state(outside);
        const QString take = recordings + "/Etudes/Session.m4a";
        ASSERT_TRUE(copyTo(interrupted, take));
        const QByteArray takeLine = "Etudes/Session.m4a\n";
        const QString elsewhere = environment.root.filePath("elsewhere");

        const Planted planted = c.plant ? c.plant(recordings, outside) : Planted {};
        const QByteArray untouchedBefore = state(planted.untouched);
        ASSERT_TRUE(QDir().mkpath(Paths::applicationSupport()));
        const QByteArray journal = QFile::encodeName(TakeJournal::path());
        switch (c.journal) {
        case Journal::linesBeforeTheTake:
            ASSERT_TRUE(put(TakeJournal::path(), planted.lines + takeLine));
            break;
        case Journal::namedPipe:
            ASSERT_TRUE(makeNamedPipe(TakeJournal::path()));
            break;
        case Journal::linkToAFileElsewhere:
            ASSERT_TRUE(put(elsewhere, takeLine));
            ASSERT_TRUE(QFile::link(elsewhere, TakeJournal::path()));
            break;
        case Journal::hugeAfterTheTake:
            ASSERT_TRUE(put(TakeJournal::path(), takeLine));
            ASSERT_EQ(::truncate(journal.constData(), 64LL << 30), 0);
            break;
        }

        LogCapture log;
        EXPECT_EQ(RecordService::recoverInterruptedRecordings(), QStringList { take });

        EXPECT_FALSE(FragmentedM4a::isFragmented(take)) << "the recorder's own take is finished";
        EXPECT_TRUE(AudioFileProbe::read(take).readable);
        EXPECT_EQ(state(outside), outsideBefore) << "a file outside the recordings folder is never rewritten";
        EXPECT_EQ(state(outsideFinishing), "a file holding what a finishing of the video left");
        EXPECT_EQ(state(planted.untouched), untouchedBefore);
        if (c.journal == Journal::linkToAFileElsewhere) {
            EXPECT_EQ(state(elsewhere), "a file holding " + takeLine);
        }
        if (!planted.logged.isEmpty()) {
            EXPECT_TRUE(log.containsText(planted.logged)) << log.lines().join('\n').toStdString();
        }
        EXPECT_EQ(state(TakeJournal::path()), "a file holding ") << "what was left out is gone from the journal";
    }
}

// The copies a finishing writes down are read as the takes are: a line that is no copy's, or
// names a place outside the recordings folder (through a link, or by ".."), is dropped with a
// word, and nothing is removed for it. A journal without copies (as earlier versions write
// it) reads as before.
TEST(TakeJournal, CopiesWrittenDownAreCheckedAsTakesAre)
{
    RecordServiceEnvironment environment;
    const QString recordings = Paths::sessions();
    const QString videos = environment.root.filePath("Videos");
    const QString videosCopy = videos + "/.Session.m4a.finishing";
    ASSERT_TRUE(
        QDir().mkpath(videos) && QDir().mkpath(recordings) && QDir().mkpath(QFileInfo(TakeJournal::path()).path()));
    ASSERT_TRUE(put(videosCopy, "what a finishing of the video left"));
    ASSERT_TRUE(QFile::link(videos, recordings + "/Linked"));
    struct stat there { };
    ASSERT_EQ(::stat(QFile::encodeName(videosCopy).constData(), &there), 0);
    const QByteArray identity = QByteArray::number(quint64(there.st_dev)) + ' '
        + QByteArray::number(quint64(there.st_ino)) + ' ' + QByteArray::number(quint64(there.st_ino));
    ASSERT_TRUE(put(TakeJournal::path(),
        "Etudes/Session.m4a\n/copy 1 2\n/copy a b c Session.m4a\n/copy " + identity + " ../Videos/Session.m4a\n/copy "
            + identity + " Linked/Session.m4a\n"));

    LogCapture log;
    EXPECT_TRUE(TakeJournal::reachedCopies().empty());
    EXPECT_EQ(TakeJournal::takes(), std::optional<QStringList>(QStringList { recordings + "/Etudes/Session.m4a" }));
    EXPECT_EQ(log.lines().filter("copy").size(), 4) << log.lines().join('\n').toStdString();
    EXPECT_EQ(RecordService::recoverInterruptedRecordings(), QStringList());
    EXPECT_EQ(state(videosCopy), "a file holding what a finishing of the video left");
    EXPECT_EQ(state(TakeJournal::path()), "a file holding ");
}

// What is at every place below a folder, links not followed: a swap that reached in would
// change a file, or leave one where there was none.
QMap<QString, QByteArray> everythingBelow(const QString& folder)
{
    QMap<QString, QByteArray> found;
    QDirIterator it(
        folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        found.insert(QDir(folder).relativeFilePath(path), state(path));
    }
    return found;
}

bool swapForLink(const QString& path, const QString& movedTo, const QString& target)
{
    return (movedTo.isEmpty() ? QDir(path).removeRecursively() : QDir().rename(path, movedTo))
        && QFile::link(target, path);
}

struct SwapCase {
    const char* name;
    // Done between the check of the journal and the finishing of its takes, given the
    // recordings folder and the videos outside it, laid out as its folder "Etudes" is.
    std::function<bool(const QString& recordings, const QString& videos)> swap;
    // Below the recordings folder: the takes finished all the same, where they are now.
    QStringList finished;
    // Below the recordings folder: what the swap left there, which stays as it is.
    QString swappedIn;
};

// What a start does with the takes it checked goes through the folders the check reached:
// a folder or a take swapped for a link once the journal was checked leads nowhere else,
// and a take whose folder was moved is still finished there.
TEST(TakeJournal, AFolderOrTakeSwappedForALinkAfterTheCheckLeadsNowhereOutside)
{
    const SwapCase cases[] = {
        { "the takes' folder moved aside, a link to the videos in its place",
            [](const QString& recordings, const QString& videos) {
                return swapForLink(recordings + "/Etudes", recordings + "/Etudes (moved)", videos);
            },
            { "Etudes (moved)/Session.m4a", "Etudes (moved)/Week 1/Session.m4a" }, "Etudes" },
        { "the takes' folder deleted, a link to the videos in its place",
            [](const QString& recordings, const QString& videos) {
                return swapForLink(recordings + "/Etudes", {}, videos);
            },
            {}, "Etudes" },
        { "a folder between, moved aside, a link to the videos' folder in its place",
            [](const QString& recordings, const QString& videos) {
                return swapForLink(recordings + "/Etudes/Week 1", recordings + "/Week 1 (moved)", videos + "/Week 1");
            },
            { "Etudes/Session.m4a", "Week 1 (moved)/Session.m4a" }, "Etudes/Week 1" },
        { "a take moved aside, a link to a video in its place",
            [](const QString& recordings, const QString& videos) {
                return swapForLink(
                    recordings + "/Etudes/Session.m4a", recordings + "/Etudes/Moved.m4a", videos + "/Session.m4a");
            },
            { "Etudes/Week 1/Session.m4a" }, "Etudes/Session.m4a" },
    };
    QTemporaryDir made;
    const QString interrupted = made.filePath("interrupted.m4a");
    ASSERT_TRUE(makeInterruptedOneSecondTake(interrupted));
    const QStringList takes { "Etudes/Session.m4a", "Etudes/Week 1/Session.m4a" };
    for (const SwapCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordServiceEnvironment environment;
        const QString recordings = Paths::sessions();
        const QString videos = environment.root.filePath("Videos");
        for (const QString& take : takes) {
            ASSERT_TRUE(copyTo(interrupted, recordings + '/' + take));
            ASSERT_TRUE(copyTo(interrupted, videos + '/' + QString(take).remove("Etudes/")));
            ASSERT_TRUE(TakeJournal::add(recordings + '/' + take));
        }
        ASSERT_TRUE(put(videos + "/.Session.m4a.finishing", "what a finishing of the video left"));
        const QMap<QString, QByteArray> videosBefore = everythingBelow(videos);

        bool swapped = false;
        QByteArray swappedIn;
        TakeJournal::setAfterCheckForTesting([&] {
            swapped = c.swap(recordings, videos);
            swappedIn = state(recordings + '/' + c.swappedIn);
        });
        const auto unhook = qScopeGuard([] { TakeJournal::setAfterCheckForTesting({}); });
        RecordService::recoverInterruptedRecordings();
        ASSERT_TRUE(swapped);

        EXPECT_EQ(everythingBelow(videos), videosBefore) << "nothing outside is changed, made or removed";
        EXPECT_EQ(state(recordings + '/' + c.swappedIn), swappedIn) << "a link is never replaced";
        for (const QString& take : c.finished) {
            EXPECT_FALSE(FragmentedM4a::isFragmented(recordings + '/' + take)) << take.toStdString();
            EXPECT_TRUE(AudioFileProbe::read(recordings + '/' + take).readable) << take.toStdString();
        }
    }
}

} // namespace
