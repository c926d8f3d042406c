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
#include "support/WithoutPermissionOverride.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <sys/mount.h>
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

bool setMode(const QString& path, mode_t mode) { return ::chmod(QFile::encodeName(path).constData(), mode) == 0; }

// What the musician is told of takes a start could not finish, while it lives.
struct ToldUnfinished {
    ToldUnfinished()
    {
        TakeJournal::setUnfinishedTakeHandler(
            [this](const QString& take, const QString& why) { told << take + " | " + why; });
    }
    ~ToldUnfinished() { TakeJournal::setUnfinishedTakeHandler({}); }
    ToldUnfinished(const ToldUnfinished&) = delete;
    ToldUnfinished& operator=(const ToldUnfinished&) = delete;
    QStringList told;
};

// A take a start cannot finish now, why, and what lets a later start finish it.
struct UnfinishableCase {
    const char* name;
    QString take; // relative to the recordings folder
    // Given the take's folder; false when it could not be done.
    std::function<bool(const QString& folder)> block;
    std::function<bool(const QString& folder)> unblock;
    QString why; // the end of what the musician is told
    bool journalFirst = true; // else no journal yet: the start looks at every recording
};

// A take a start could not finish (it plays as it is) stays written down, the musician is
// told once which take and why, and the first start that can finishes it and crosses it out.
void checkFinishedOnceItCan(const UnfinishableCase& c)
{
    SCOPED_TRACE(c.name);
    const QString take = Paths::sessions() + '/' + c.take;
    const QString folder = QFileInfo(take).path();
    QTemporaryDir made;
    ASSERT_TRUE(makeInterruptedOneSecondTake(made.filePath("take.m4a")));
    ASSERT_TRUE(copyTo(made.filePath("take.m4a"), take));
    if (c.journalFirst) {
        ASSERT_TRUE(TakeJournal::add(take));
    } else {
        QFile::remove(TakeJournal::path());
    }
    ASSERT_TRUE(c.block(folder));
    const ToldUnfinished musician;
    for (int start = 0; start < 3; ++start) {
        {
            // Root writes anywhere: the folder's mode holds only without that right.
            const WithoutPermissionOverride permissions;
            ASSERT_TRUE(permissions.holds());
            EXPECT_EQ(RecordService::recoverInterruptedRecordings(), QStringList()) << "start " << start;
        }
        EXPECT_TRUE(FragmentedM4a::isFragmented(take)) << "start " << start;
        EXPECT_EQ(TakeJournal::takes(), std::optional<QStringList>(QStringList { take }))
            << "written down still, after start " << start;
    }
    ASSERT_EQ(musician.told.size(), 1) << "told once, not at every start: " << musician.told.join('\n').toStdString();
    EXPECT_TRUE(musician.told[0].startsWith(take + " | ")) << musician.told[0].toStdString();
    EXPECT_TRUE(musician.told[0].endsWith(c.why)) << musician.told[0].toStdString();

    ASSERT_TRUE(c.unblock(folder));
    EXPECT_EQ(RecordService::recoverInterruptedRecordings(), QStringList { take });
    EXPECT_FALSE(FragmentedM4a::isFragmented(take));
    EXPECT_TRUE(AudioFileProbe::read(take).readable);
    EXPECT_EQ(TakeJournal::takes(), std::optional<QStringList>(QStringList()));
    EXPECT_EQ(state(TakeJournal::path()), "a file holding ") << "the mark went with its take";
    EXPECT_EQ(musician.told.size(), 1);
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList { QFileInfo(take).fileName() })
        << "nothing of the finishing is left beside it";
}

TEST(TakeJournal, ATakeAStartCannotFinishStaysWrittenDownAndIsFinishedOnceItCan)
{
    const auto readOnly = [](const QString& folder) { return setMode(folder, 0555); };
    const auto writable = [](const QString& folder) { return setMode(folder, 0755); };
    const UnfinishableCase cases[] = {
        { "a folder made read-only", "Etudes/Session.m4a", readOnly, writable, ": Permission denied" },
        { "a folder made read-only, found by a look at every recording", "Etudes/Session.m4a", readOnly, writable,
            ": Permission denied", false },
        // Its hidden copy's usual name would be longer than a name may be.
        { "a name near the longest a name may be, in a folder made read-only", "Etudes/" + QString(248, 'n') + ".m4a",
            readOnly, writable, ": Permission denied" },
    };
    for (const UnfinishableCase& c : cases) {
        RecordServiceEnvironment environment;
        checkFinishedOnceItCan(c);
    }
}

// The same with the disk full: a small disk of the test's own, in a mount namespace.
TEST(TakeJournal, ATakeAStartCannotFinishOnAFullDiskIsFinishedOnceThereIsRoom)
{
    if (!childtest::isTestChild()) {
        childtest::runCurrentTestInMountNamespace(180000);
        return;
    }
    childtest::announceStart();
    RecordServiceEnvironment environment;
    const QString documents = environment.root.filePath("documents");
    ASSERT_TRUE(QDir().mkpath(documents));
    ASSERT_EQ(::mount("tmpfs", QFile::encodeName(documents).constData(), "tmpfs", 0, "size=256k,mode=0700"), 0)
        << std::strerror(errno);
    const auto unmount = qScopeGuard([&] { ::umount2(QFile::encodeName(documents).constData(), MNT_DETACH); });
    const QString filler = documents + "/filler";
    const auto fill = [filler](const QString&) {
        QFile file(filler);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        const QByteArray block(4096, '\0');
        while (file.write(block) == block.size() && file.flush()) { }
        return true;
    };
    const auto makeRoom = [filler](const QString&) { return QFile::remove(filler); };
    checkFinishedOnceItCan({ "a full disk", "Etudes/Session.m4a", fill, makeRoom, ": No space left on device" });
}

struct LeftCopyCase {
    const char* name;
    // Makes the finishing's removal fail: the take's folder is made read-only once the copy
    // is in the take's place (its fragments cannot be moved from the hidden name), or once
    // they are moved aside (they cannot be removed from there, as after a crash between the
    // two).
    bool afterTheMoveAside;
    const char* leftAt; // the start of the name what was not removed stays at
};

// What a finishing could not remove beside its take (the take's size) stays written down,
// and a later start removes it, at the hidden name or at the name it was moved to first.
// Another program's file at one of those names (ours are private, but anything may lie
// there) is never touched, nor any in a folder the journal does not cover.
TEST(TakeJournal, WhatAFinishingCouldNotRemoveStaysWrittenDownAndALaterStartRemovesIt)
{
    const LeftCopyCase cases[] = {
        { "the hidden name cannot be moved aside", false, ".Session.m4a.finishing" },
        { "the moved file cannot be removed", true, ".veltoro-removing-" },
    };
    QTemporaryDir made;
    ASSERT_TRUE(makeInterruptedOneSecondTake(made.filePath("take.m4a")));
    for (const LeftCopyCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordServiceEnvironment environment;
        const QString folder = Paths::sessions() + "/Etudes";
        const QString take = folder + "/Session.m4a";
        ASSERT_TRUE(copyTo(made.filePath("take.m4a"), take));
        ASSERT_TRUE(TakeJournal::add(take));
        const QString othersHere = folder + "/.veltoro-removing-0";
        const QString othersElsewhere = Paths::sessions() + "/.veltoro-removing-1";
        ASSERT_TRUE(put(othersHere, "another program's file"));
        ASSERT_TRUE(put(othersElsewhere, "another program's file"));
        const auto readOnly = [&folder] { EXPECT_TRUE(setMode(folder, 0555)); };
        int looks = 0;
        if (c.afterTheMoveAside)
            FragmentedM4a::setAfterLookBeforeRemovalForTesting([&] {
                if (++looks == 2)
                    readOnly();
            });
        else
            FragmentedM4a::setAfterExchangeForTesting(readOnly);
        {
            const auto unhook = qScopeGuard([] {
                FragmentedM4a::setAfterLookBeforeRemovalForTesting({});
                FragmentedM4a::setAfterExchangeForTesting({});
            });
            const WithoutPermissionOverride permissions;
            ASSERT_TRUE(permissions.holds());
            EXPECT_EQ(RecordService::recoverInterruptedRecordings(), QStringList { take });
        }
        EXPECT_TRUE(AudioFileProbe::read(take).readable);
        const QStringList left = QDir(folder).entryList(QDir::Hidden | QDir::Files).filter(c.leftAt);
        EXPECT_EQ(left.size(), c.afterTheMoveAside ? 2 : 1) << left.join(' ').toStdString();
        EXPECT_EQ(TakeJournal::reachedCopies().size(), 1u) << "written down still";

        ASSERT_TRUE(setMode(folder, 0755));
        EXPECT_EQ(RecordService::recoverInterruptedRecordings(), QStringList());
        EXPECT_TRUE(TakeJournal::reachedCopies().empty());
        EXPECT_EQ(
            QDir(folder).entryList(QDir::Hidden | QDir::Files), QStringList({ ".veltoro-removing-0", "Session.m4a" }))
            << "what the finishing left is gone, and only that";
        EXPECT_EQ(state(othersHere), "a file holding another program's file");
        EXPECT_EQ(state(othersElsewhere), "a file holding another program's file");
        EXPECT_TRUE(AudioFileProbe::read(take).readable);
        EXPECT_FALSE(FragmentedM4a::isFragmented(take));
    }
}
