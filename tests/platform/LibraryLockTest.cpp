// The library's lock: one holder per folder, and a start that finds it held reaches the
// holder only through a note it checks, or says in one clean line why it cannot. (Starts
// with other runtime folders as real processes are in test_app.)
#include "platform/LibraryLock.h"

#include "platform/FileSystem.h"
#include "platform/RecordingsAccess.h"
#include "platform/SingleInstance.h"
#include "support/OtherUser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool writeNote(const QString& path, const QByteArray& bytes)
{
    QFile::remove(path);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray noteFor(qint64 pid, const char* key, const QString& value)
{
    return QJsonDocument(QJsonObject { { "pid", pid }, { key, value } }).toJson(QJsonDocument::Compact);
}

// A shorter wait than a real start's, so that cases that never reach the holder end soon.
constexpr int reachMs = 200;

TEST(LibraryLock, OneHolderPerFolderUntilItEnds)
{
    QTemporaryDir base;
    const QString library = base.filePath("Veltoro/Veltoro");
    QString error;
    auto first = std::make_unique<LibraryLock>(library);
    ASSERT_EQ(first->take(&error), LibraryLock::Outcome::taken) << error.toStdString();
    EXPECT_TRUE(QDir(library).exists()) << "a missing library folder is made";
    ASSERT_TRUE(first->announce("/run/user/1/veltoro.socket", {}));

    // Another open of the same folder, as another process's would be.
    LibraryLock second(library);
    EXPECT_EQ(second.take(&error), LibraryLock::Outcome::heldByAnother);
    const std::optional<LibraryLock::Note> note = second.holderNote();
    ASSERT_TRUE(note);
    EXPECT_EQ(note->pid, ::getpid());
    EXPECT_EQ(note->socketPath, "/run/user/1/veltoro.socket");

    // The holder leaves nothing beside the database, and its lock goes with it.
    first.reset();
    EXPECT_FALSE(QFile::exists(QDir(library).filePath(LibraryLock::noteName)));
    LibraryLock third(library);
    EXPECT_EQ(third.take(&error), LibraryLock::Outcome::taken) << error.toStdString();
}

// The holder's note is anything anyone running as the user wrote: a later start connects
// only to a socket file of ours on which the noted process itself listens, and quotes a
// reason as one bounded line without control characters.
TEST(LibraryLock, ALaterStartReachesTheHolderOnlyThroughANoteItCanTrust)
{
    QTemporaryDir base;
    QTemporaryDir outside;
    SingleInstance listening(base.filePath("veltoro.socket"));
    ASSERT_EQ(listening.claim().outcome, SingleInstance::Claim::Outcome::primary);
    ASSERT_TRUE(listening.isListening());
    const QString linked = base.filePath("linked.socket");
    ASSERT_TRUE(QFile::link(listening.socketPath(), linked));
    const qint64 us = ::getpid();

    // As many lines as fit in a note.
    QByteArray escapes;
    for (int line = 0; line < 60; ++line)
        escapes += "\x1b[31mline " + QByteArray::number(line) + "\x1b]0;title\x07\r\n";
    const struct {
        const char* what;
        QByteArray note;
        bool reached;
        // What the refusal names, when not reached.
        QString names;
    } cases[] = {
        { "the holder's own note", noteFor(us, "socket", listening.socketPath()), true, {} },
        { "a process that no longer listens there (a note left by a crash)",
            noteFor(us + 100000, "socket", listening.socketPath()), false, "does not answer on" },
        { "a link to the socket", noteFor(us, "socket", linked), false, "does not answer on" },
        { "a relative path", noteFor(us, "socket", "veltoro.socket"), false, "has not said where" },
        { "no note at all", {}, false, "has not said where" },
        { "not a note", "socket=/run/user/1/veltoro.socket", false, "has not said where" },
        { "a note too long to be the holder's",
            noteFor(us, "socket", listening.socketPath() + QString(LibraryLock::maximumNoteBytes, ' ')), false,
            "has not said where" },
        { "a reason with many lines and terminal escapes",
            noteFor(us, "unreachable", "cannot listen \x1b[2J" + QString::fromLatin1(escapes)), false,
            QString("cannot listen %1[2J%1[31mline 0%1]0;title%1").arg(QChar(QChar::ReplacementCharacter)) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir library;
        LibraryLock holder(library.path());
        QString error;
        ASSERT_EQ(holder.take(&error), LibraryLock::Outcome::taken);
        ASSERT_TRUE(c.note.isEmpty() || writeNote(holder.notePath(), c.note));

        const LibraryLock later(library.path());
        const LibraryLock::Reached reached = later.reachHolder(reachMs);
        EXPECT_EQ(reached.holder != nullptr, c.reached) << reached.error.toStdString();
        if (c.reached)
            continue;
        EXPECT_TRUE(reached.error.startsWith("Veltoro is already running with its library in " + library.path()))
            << reached.error.toStdString();
        EXPECT_TRUE(reached.error.contains(c.names)) << reached.error.toStdString();
        EXPECT_FALSE(reached.error.contains('\n')) << reached.error.toStdString();
        EXPECT_FALSE(reached.error.contains('\x1b')) << reached.error.toStdString();
        EXPECT_LT(reached.error.size(), 600) << reached.error.toStdString();
    }
    EXPECT_TRUE(QDir(outside.path()).isEmpty());
}

// A start that found the lock held reads the note of the folder it found locked: a path
// swapped for a link meanwhile, to a folder with a note of someone else's, leads nowhere.
TEST(LibraryLock, TheNoteIsReadInTheFolderFoundLockedNotWhereItsPathLeadsLater)
{
    QTemporaryDir base;
    const QString library = base.filePath("library");
    QString error;
    LibraryLock holder(library);
    ASSERT_EQ(holder.take(&error), LibraryLock::Outcome::taken) << error.toStdString();
    ASSERT_TRUE(holder.announce("/run/user/1/veltoro.socket", {}));
    LibraryLock later(library);
    ASSERT_EQ(later.take(&error), LibraryLock::Outcome::heldByAnother);

    const QString elsewhere = base.filePath("elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(writeNote(
        QDir(elsewhere).filePath(LibraryLock::noteName), noteFor(::getpid(), "socket", "/tmp/someone-elses.socket")));
    ASSERT_TRUE(QDir().rename(library, base.filePath("moved")));
    ASSERT_TRUE(QFile::link(elsewhere, library));

    const std::optional<LibraryLock::Note> note = later.holderNote();
    ASSERT_TRUE(note);
    EXPECT_EQ(note->socketPath, "/run/user/1/veltoro.socket");
}

// A note that is no regular file of ours is never opened as one: a named pipe in its place
// would hold the start for good.
TEST(LibraryLock, ANoteThatIsANamedPipeIsNeverWaitedOn)
{
    QTemporaryDir library;
    LibraryLock holder(library.path());
    QString error;
    ASSERT_EQ(holder.take(&error), LibraryLock::Outcome::taken);
    ASSERT_EQ(::mkfifo(QFile::encodeName(holder.notePath()).constData(), 0600), 0);
    const LibraryLock later(library.path());
    EXPECT_FALSE(later.holderNote());
    // The holder replaces it rather than writing into it.
    EXPECT_TRUE(holder.announce("/run/user/1/veltoro.socket", {}));
    ASSERT_TRUE(later.holderNote());
    EXPECT_EQ(later.holderNote()->socketPath, "/run/user/1/veltoro.socket");
}

// The recordings are locked like the library. Shared with another user (one documents
// folder for two), the holder's note is theirs: a later start trusts none of it and says
// at once why it cannot reach the holder, naming the recordings.
TEST(LibraryLock, RecordingsHeldByAnotherUserAreNamedAndTheirNoteIsNotTrusted)
{
    if (!otheruser::canActAs())
        GTEST_SKIP() << "only root can leave a note of another user here";
    QTemporaryDir documents;
    LibraryLock holder(documents.path(), LibraryLock::Kind::recordings);
    QString error;
    ASSERT_EQ(holder.take(&error), LibraryLock::Outcome::taken) << error.toStdString();
    ASSERT_TRUE(holder.announce("/run/user/1/veltoro.socket", {}));
    ASSERT_EQ(::chown(QFile::encodeName(holder.notePath()).constData(), 65534, 65534), 0);

    LibraryLock later(documents.path(), LibraryLock::Kind::recordings);
    ASSERT_EQ(later.take(&error), LibraryLock::Outcome::heldByAnother);
    EXPECT_FALSE(later.holderNote());
    const LibraryLock::Reached reached = later.reachHolder(60000);
    EXPECT_FALSE(reached.holder);
    EXPECT_TRUE(reached.error.startsWith("Veltoro is already running with its recordings in " + documents.path()))
        << reached.error.toStdString();
    EXPECT_TRUE(reached.error.contains("another user")) << reached.error.toStdString();
}

// The recordings may lie in the library itself: a start holds that folder once, under
// whatever name it is reached.
TEST(LibraryLock, TheLibraryKnowsTheFoldersItHoldsUnderAnyName)
{
    QTemporaryDir base;
    const QString library = base.filePath("library");
    LibraryLock lock(library);
    EXPECT_FALSE(lock.holds(library)) << "nothing is held before the lock is taken";
    QString error;
    ASSERT_EQ(lock.take(&error), LibraryLock::Outcome::taken) << error.toStdString();
    ASSERT_TRUE(QFile::link(library, base.filePath("linked")));
    ASSERT_TRUE(QDir().mkpath(base.filePath("documents")));
    EXPECT_TRUE(lock.holds(library));
    EXPECT_TRUE(lock.holds(base.filePath("linked")));
    EXPECT_TRUE(lock.holds(base.filePath("library/.")));
    EXPECT_FALSE(lock.holds(base.filePath("documents")));
    EXPECT_FALSE(lock.holds(base.filePath("missing")));
}

// The recordings folder is renamed in a file manager while this instance holds it. The
// next writer claims the folder at its name again (made anew, locked, with the note that
// tells later starts where this instance is) before it writes, so that no other instance
// takes it meanwhile; one that took it first keeps it, and this instance is refused.
TEST(RecordingsAccess, AFolderRenamedWhileHeldIsClaimedAgainAtItsNameBeforeAnythingIsWritten)
{
    for (const bool anotherComesFirst : { false, true }) {
        SCOPED_TRACE(anotherComesFirst ? "another instance takes the name first" : "this instance claims it first");
        QTemporaryDir base;
        const QString documents = base.filePath("Documents/Veltoro");
        const QString renamed = base.filePath("Documents/Veltoro renamed");
        LibraryLock ours(documents, LibraryLock::Kind::recordings);
        QString error;
        ASSERT_EQ(ours.take(&error), LibraryLock::Outcome::taken) << error.toStdString();
        ASSERT_TRUE(ours.announce("/run/user/1/veltoro.socket", {}));
        RecordingsAccess::setLock(&ours);
        const auto restore = qScopeGuard([] { RecordingsAccess::setLock(nullptr); });
        EXPECT_TRUE(RecordingsAccess::isHeld());

        ASSERT_TRUE(QDir().rename(documents, renamed));
        EXPECT_FALSE(RecordingsAccess::isHeld()) << "the folder at the name is not the one held";
        LibraryLock another(documents, LibraryLock::Kind::recordings);
        if (anotherComesFirst) {
            ASSERT_EQ(another.take(&error), LibraryLock::Outcome::taken) << error.toStdString();
            ASSERT_TRUE(another.announce("/run/user/1/other.socket", {}));
        }
        QString why;
        EXPECT_EQ(RecordingsAccess::claim(&why), !anotherComesFirst) << why.toStdString();
        EXPECT_FALSE(QFileInfo::exists(renamed + "/" + LibraryLock::noteName)) << "the note left behind";
        if (anotherComesFirst) {
            EXPECT_TRUE(why.startsWith("Another Veltoro (process " + QString::number(::getpid())
                + ") keeps its "
                  "recordings in "
                + documents))
                << why.toStdString();
            EXPECT_FALSE(RecordingsAccess::isHeld());
        } else {
            EXPECT_TRUE(RecordingsAccess::isHeld());
            EXPECT_TRUE(ours.holds(documents));
            EXPECT_TRUE(QFileInfo(ours.notePath()).isFile()) << "later starts learn where this instance is";
            EXPECT_EQ(another.take(&error), LibraryLock::Outcome::heldByAnother)
                << "a second library took the folder this instance writes into";
        }
    }
}

// A folder that cannot be made (here the user may not write where it belongs; the system's
// answer comes through the file layer's seam, since root writes anywhere) is told with the
// making's own reason, not that of an open that then finds nothing, and is tried again by
// a later take.
TEST(LibraryLock, AFolderThatCannotBeMadeIsToldWithTheReasonItCannotBeMade)
{
    QTemporaryDir base;
    const QString documents = base.filePath("Documents/Veltoro");
    FileSystem::failForTesting(FileSystem::Operation::createDirectory, EACCES, documents);
    const auto cleared = qScopeGuard([] { FileSystem::clearFailuresForTesting(); });
    LibraryLock lock(documents, LibraryLock::Kind::recordings);
    QString error;
    ASSERT_EQ(lock.take(&error), LibraryLock::Outcome::cannotMake);
    EXPECT_EQ(lock.cause(), "Permission denied");
    EXPECT_EQ(error, "Veltoro cannot make its recordings folder " + documents + ": Permission denied.");
    EXPECT_FALSE(lock.isHeld());
    // What it will say once it holds the folder is kept until then.
    EXPECT_FALSE(lock.announce("/run/user/1/veltoro.socket", {}));

    FileSystem::clearFailuresForTesting();
    ASSERT_EQ(lock.take(&error), LibraryLock::Outcome::taken) << error.toStdString();
    EXPECT_TRUE(lock.isHeld());
    EXPECT_TRUE(lock.cause().isEmpty());
    const LibraryLock later(documents, LibraryLock::Kind::recordings);
    ASSERT_TRUE(later.holderNote());
    EXPECT_EQ(later.holderNote()->socketPath, "/run/user/1/veltoro.socket");
}

// The note lies in the recordings folder, which the user browses: its name is one file
// dialogs and file managers hide. An older instance holding the folder wrote its note
// under the older name: a later start still reaches it through that note. A holder
// removes such a note (it is stale once the folder is held), and nothing else of that
// name.
TEST(LibraryLock, TheNoteIsHiddenAndAnOlderVersionsNoteIsReadUntilTheFolderIsHeld)
{
    EXPECT_TRUE(QString::fromLatin1(LibraryLock::noteName).startsWith('.'));
    QTemporaryDir base;
    SingleInstance listening(base.filePath("veltoro.socket"));
    ASSERT_EQ(listening.claim().outcome, SingleInstance::Claim::Outcome::primary);
    QTemporaryDir documents;
    const QString olderNote = documents.filePath(LibraryLock::olderNoteName);
    QString error;
    {
        LibraryLock older(documents.path(), LibraryLock::Kind::recordings);
        ASSERT_EQ(older.take(&error), LibraryLock::Outcome::taken) << error.toStdString();
        ASSERT_TRUE(writeNote(olderNote, noteFor(::getpid(), "socket", listening.socketPath())));
        const LibraryLock later(documents.path(), LibraryLock::Kind::recordings);
        const LibraryLock::Reached reached = later.reachHolder(reachMs);
        EXPECT_TRUE(reached.holder) << reached.error.toStdString();
    }

    for (const bool aNote : { true, false }) {
        SCOPED_TRACE(aNote ? "the older version's note" : "a file of the user's under that name");
        const QByteArray bytes = aNote ? noteFor(::getpid(), "socket", listening.socketPath()) : "my shopping list";
        ASSERT_TRUE(writeNote(olderNote, bytes));
        LibraryLock holder(documents.path(), LibraryLock::Kind::recordings);
        ASSERT_EQ(holder.take(&error), LibraryLock::Outcome::taken) << error.toStdString();
        EXPECT_EQ(QFile::exists(olderNote), !aNote);
        ASSERT_TRUE(holder.announce("/run/user/1/veltoro.socket", {}));
        EXPECT_TRUE(QFileInfo(holder.notePath()).fileName().startsWith('.'));
    }
}

TEST(SingleInstanceNote, OneLineIsTheFirstLineThatHoldsAnythingCleanAndBounded)
{
    const QChar replaced(QChar::ReplacementCharacter);
    const QString emoji = QString::fromUtf8("\xf0\x9f\x8e\xb5"); // two UTF-16 units
    const struct {
        const char* what;
        QString text;
        QString line;
    } cases[] = {
        { "a plain reason", "cannot listen on x", "cannot listen on x" },
        { "blank lines first", "\n \r\n\tcannot listen\nsecond line", "cannot listen" },
        { "escapes and a bell", "a\x1b[31mb\x07", QString("a%1[31mb%1").arg(replaced) },
        { "a line separator", QString("first") + QChar(QChar::LineSeparator) + "second", "first" },
        { "a direction override", QString("abc") + QChar(0x202e) + "def", QString("abc%1def").arg(replaced) },
        { "too long", QString(500, 'x'), QString(SingleInstance::maximumQuotedLength - 1, 'x') + QChar(0x2026) },
        { "too long, cut before half a character",
            QString(SingleInstance::maximumQuotedLength - 2, 'x') + emoji + "tail",
            QString(SingleInstance::maximumQuotedLength - 2, 'x') + QChar(0x2026) },
        { "nothing", " \n\n", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(SingleInstance::oneLine(c.text), c.line) << c.what;
}

} // namespace
