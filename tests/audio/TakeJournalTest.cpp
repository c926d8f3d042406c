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
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What an interrupted take leaves behind: fragmented MP4 whose index is in its fragments.
bool makeInterruptedTake(const QString& path)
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
    if (!childtest::isTestChild()) {
        const childtest::Outcome child = childtest::runCurrentTest({}, 180000);
        ASSERT_TRUE(child.ran) << child.output.toStdString();
        EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
        return;
    }
    childtest::announceStart();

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
        { "a journal that is a link to a file elsewhere", Journal::linkToAFileElsewhere, {} },
        { "a journal far larger than the recorder ever writes", Journal::hugeAfterTheTake, {} },
    };
    QTemporaryDir made;
    const QString interrupted = made.filePath("interrupted.m4a");
    ASSERT_TRUE(makeInterruptedTake(interrupted));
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

} // namespace
