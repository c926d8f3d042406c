// Rename, move, delete, delete all and create folder, on disk and in the database,
// with the refusals and the failures of each step.
#include "FolderOperationsFixture.h"
#include "model/MigrationService.h"
#include "platform/FilesInProgress.h"

#include <QScopeGuard>
#include <cerrno>

namespace {

using Outcome = SessionOperations::Outcome;

// operations() builds a fresh SessionOperations over the fixture's store on each call.
// failWrites() installs a hook that makes every database write fail with the message "planted"; a
// test clears it by setting an empty hook.
class SessionOperationsTest : public FolderOperationsTest {
protected:
    // Tests build a new value for each call instead of keeping one across steps.
    SessionOperations operations() { return SessionOperations(*store_); }
    static void failWrites()
    {
        SessionOperations::setWriteHookForTesting([](DatabaseWrite& write) { write.fail("planted"); });
    }
};

}

// Each case ends with the row's file name and the disk agreeing. Rules shown by the cases:
// whitespace is trimmed and runs of it condensed ("  New   take " becomes "New take.m4a"). A slash
// or backslash refuses the whole name instead of being removed. A colon is kept. A file keeps its
// old extension even when the typed name has a dot. A folder never gets one. A name equal to the
// current one after cleaning is unchanged. For a folder, ".." comes out as an existing name.
TEST_F(SessionOperationsTest, RenameCondensesTheNameRefusesForbiddenCharactersAndKeepsTheExtension)
{
    struct Case {
        const char* what;
        const char* filename;
        bool folder;
        std::optional<QString> typed;
        Outcome outcome;
        const char* expected; // the file name afterwards
    };
    const Case cases[] = {
        { "spaces condensed", "take.m4a", false, "  New   take ", Outcome::done, "New take.m4a" },
        { "a slash is refused, not dropped", "take.m4a", false, "Bach 1/2", Outcome::nameNotAllowed, "take.m4a" },
        { "a backslash too", "take.m4a", false, "a\\b", Outcome::nameNotAllowed, "take.m4a" },
        { "a folder name with a slash", "Etudes", true, "Etudes/Scales", Outcome::nameNotAllowed, "Etudes" },
        { "a colon is a file name's own", "take.m4a", false, "Bach 1:2", Outcome::done, "Bach 1:2.m4a" },
        { "a dot keeps the old extension too", "take.m4a", false, "Take.1", Outcome::done, "Take.1.m4a" },
        { "a folder gets no extension", "Etudes", true, "Studies", Outcome::done, "Studies" },
        { "a folder with a dot keeps no extension", "v1.2", true, "v2", Outcome::done, "v2" },
        { "only forbidden characters", "take.m4a", false, "/?*|", Outcome::nameNotAllowed, "take.m4a" },
        { "only whitespace", "take.m4a", false, " \n\t", Outcome::nameRequired, "take.m4a" },
        { "no text", "take.m4a", false, std::nullopt, Outcome::nameRequired, "take.m4a" },
        { "the same name", "take.m4a", false, "take", Outcome::unchanged, "take.m4a" },
        { "the same name once cleaned", "take.m4a", false, " take ", Outcome::unchanged, "take.m4a" },
        { "an existing name", "take.m4a", false, "other", Outcome::nameExists, "take.m4a" },
        { "dot dot", "take.m4a", false, "..", Outcome::done, "...m4a" },
        { "dot dot for a folder", "Etudes", true, "..", Outcome::nameExists, "Etudes" },
    };
    // Disk and store are emptied for each case. "other.m4a" is re-added so the existing-name case
    // has a sibling to collide with.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(Paths::sessions()).removeRecursively();
        QDir().mkpath(Paths::sessions());
        store_->remove(store_->sessions());
        addRecording("other.m4a");
        const SessionRef row = c.folder ? addFolder(c.filename) : addRecording(c.filename);
        const SessionOperations::Result result = operations().rename(row, c.typed);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(row->filename(), QString(c.expected));
        // This is checked for refusals as well as successes: the expected name must be on disk
        // either way.
        EXPECT_TRUE(onDisk(c.expected));
        EXPECT_EQ(c.folder, row->isDirectory);
    }
}

// Rows read "path|filename". Etudes2 begins with the same letters as Etudes, so a rewrite that
// matched the path prefix without its separator would touch it and fail here.
TEST_F(SessionOperationsTest, RenamingAFolderRewritesEveryRowBelowItAndNoSibling)
{
    const SessionRef etudes = addFolder("Etudes");
    addRecording("a.m4a", "Etudes");
    addFolder("Scales", "Etudes");
    addRecording("b.m4a", "Etudes/Scales");
    addFolder("Etudes2");
    addRecording("c.m4a", "Etudes2");
    ASSERT_TRUE(operations().rename(etudes, "Studies").ok());
    EXPECT_EQ(rows(),
        (std::set<QString> {
            "|Studies", "Studies|a.m4a", "Studies|Scales", "Studies/Scales|b.m4a", "|Etudes2", "Etudes2|c.m4a" }));
    EXPECT_EQ(disk(),
        (std::set<QString> {
            "Studies/", "Studies/a.m4a", "Studies/Scales/", "Studies/Scales/b.m4a", "Etudes2/", "Etudes2/c.m4a" }));
}

// The third argument to addRecording leaves the file off disk. The rename still changes the row.
// The move fails with ENOENT and the row's path stays at the top.
TEST_F(SessionOperationsTest, ARecordingWhoseFileIsMissingStillRenamesItsRowButCannotMove)
{
    const SessionRef lost = addRecording("lost.m4a", {}, false);
    const SessionRef folder = addFolder("Etudes");
    ASSERT_TRUE(operations().rename(lost, "found").ok());
    EXPECT_EQ(lost->filename(), QString("found.m4a"));
    const SessionOperations::Result moved = operations().move(lost, *folder);
    EXPECT_EQ(moved.outcome, Outcome::diskFailed);
    EXPECT_EQ(moved.error, FileSystem::errorDescription(ENOENT));
    EXPECT_EQ(lost->path, "");
}

// Every row below the moved folder has its path rewritten from "Etudes/Scales..." to "Scales...",
// two levels deep. The folder it left keeps its own row.
TEST_F(SessionOperationsTest, MovingAFolderToTheTopRewritesItsRecordings)
{
    addFolder("Etudes");
    const SessionRef scales = addFolder("Scales", "Etudes");
    addRecording("a.m4a", "Etudes/Scales");
    addFolder("Deep", "Etudes/Scales");
    addRecording("b.m4a", "Etudes/Scales/Deep");
    ASSERT_TRUE(operations().move(scales, *top()).ok());
    EXPECT_EQ(rows(), (std::set<QString> { "|Etudes", "|Scales", "Scales|a.m4a", "Scales|Deep", "Scales/Deep|b.m4a" }));
    EXPECT_EQ(
        disk(), (std::set<QString> { "Etudes/", "Scales/", "Scales/a.m4a", "Scales/Deep/", "Scales/Deep/b.m4a" }));
}

// Each refused move reports the errno the file system gives. Rows and disk are compared against
// the snapshot after every case.
TEST_F(SessionOperationsTest, AMoveThatCannotHappenChangesNothing)
{
    const SessionRef etudes = addFolder("Etudes");
    const SessionRef scales = addFolder("Scales", "Etudes");
    const SessionRef take = addRecording("take.m4a", "Etudes");
    addFolder("Other");
    addRecording("take.m4a", "Other");
    const SessionRef emptyTarget = addFolder("Third");
    // This directory exists on disk only, with no row. The "onto an empty directory" case hits it
    // as EEXIST instead of merging into it.
    QDir().mkpath(Paths::sessions() + "/Third/Scales");
    const auto before = rows();
    const auto beforeDisk = disk();
    struct Case {
        const char* what;
        SessionRef moved;
        SessionRef into;
        int error;
    };
    // Moving take into Other collides with Other/take.m4a, which is the "onto an existing file"
    // case. The query picks the folder row named Other.
    const Case cases[] = {
        { "into the folder it is in", take, etudes, EEXIST },
        { "a folder into itself", etudes, etudes, EINVAL },
        { "a folder below itself", etudes, scales, EINVAL },
        { "onto an existing file", take, store_->sessions(DatabaseQuery().where("filename", "Other"))[0], EEXIST },
        { "onto an empty directory", scales, emptyTarget, EEXIST },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SessionOperations::Result result = operations().move(c.moved, *c.into);
        EXPECT_EQ(result.outcome, Outcome::diskFailed);
        EXPECT_EQ(result.error, FileSystem::errorDescription(c.error));
        EXPECT_EQ(rows(), before);
        EXPECT_EQ(disk(), beforeDisk);
    }
}

// Deleting a folder removes its whole tree, rows and files, three levels down, and invalidates the
// reference. It leaves "Etudes 2", whose name shares a prefix with it. The SessionData stored as
// "data-" plus the recording's id survives.
TEST_F(SessionOperationsTest, DeletingAFolderTakesItsTreeAndEveryRowBelowButKeepsTheStatistics)
{
    const SessionRef etudes = addFolder("Etudes");
    const SessionRef a = addRecording("a.m4a", "Etudes");
    addFolder("Scales", "Etudes");
    addFolder("Deep", "Etudes/Scales");
    addRecording("b.m4a", "Etudes/Scales/Deep");
    addFolder("Etudes 2");
    addRecording("c.m4a", "Etudes 2");
    ASSERT_TRUE(operations().deleteSession(etudes).ok());
    EXPECT_EQ(rows(), (std::set<QString> { "|Etudes 2", "Etudes 2|c.m4a" }));
    EXPECT_EQ(disk(), (std::set<QString> { "Etudes 2/", "Etudes 2/c.m4a" }));
    EXPECT_TRUE(etudes->isInvalidated());
    EXPECT_TRUE(DatabaseService::shared().realm().object<SessionData>("data-" + a->id)) << "statistics stay";
}

// A removal that fails with EACCES keeps both the file and its row. It reports once, as "folder
// delete failed" followed by the error text.
TEST_F(SessionOperationsTest, AFileThatCannotBeRemovedKeepsItsRow)
{
    const SessionRef take = addRecording("take.m4a");
    FileSystem::failForTesting(FileSystem::Operation::remove, EACCES, take->filePath());
    const SessionOperations::Result result = operations().deleteSession(take);
    EXPECT_EQ(result.outcome, Outcome::diskFailed);
    EXPECT_FALSE(take->isInvalidated());
    EXPECT_TRUE(onDisk("take.m4a"));
    EXPECT_EQ(reports, QStringList({ "folder delete failed " + FileSystem::errorDescription(EACCES) }));

    // A missing file is nothing to remove: its row goes.
    const SessionRef lost = addRecording("lost.m4a", {}, false);
    EXPECT_TRUE(operations().deleteSession(lost).ok());
    EXPECT_TRUE(lost->isInvalidated());
}

// Only the recordings directly inside Etudes are candidates. Scales and its contents stay. b.m4a,
// whose removal fails with EBUSY, keeps its row and file and gives the one report. lost.m4a, which
// has no file, loses its row.
TEST_F(SessionOperationsTest, DeleteAllTakesTheRecordingsDirectlyInsideAndOnlyThoseThatWentFromDisk)
{
    const SessionRef etudes = addFolder("Etudes");
    addRecording("a.m4a", "Etudes");
    const SessionRef stuck = addRecording("b.m4a", "Etudes");
    addRecording("lost.m4a", "Etudes", false);
    addFolder("Scales", "Etudes");
    addRecording("c.m4a", "Etudes/Scales");
    addRecording("top.m4a");
    FileSystem::failForTesting(FileSystem::Operation::remove, EBUSY, stuck->filePath());
    operations().deleteAllSessions(*etudes);
    EXPECT_EQ(
        rows(), (std::set<QString> { "|Etudes", "Etudes|b.m4a", "Etudes|Scales", "Etudes/Scales|c.m4a", "|top.m4a" }));
    EXPECT_EQ(
        disk(), (std::set<QString> { "Etudes/", "Etudes/b.m4a", "Etudes/Scales/", "Etudes/Scales/c.m4a", "top.m4a" }));
    EXPECT_EQ(reports.size(), 1);

    // The top folder (never stored) empties the same way.
    operations().deleteAllSessions(*top());
    EXPECT_FALSE(onDisk("top.m4a"));
    EXPECT_TRUE(onDisk("Etudes/b.m4a"));
}

// With every write failing, rename and move put the disk back as it was, and the references keep
// their old name and path. Delete cannot restore the file, so only its row stays. Each of the
// three failures reports once.
TEST_F(SessionOperationsTest, AFailedWriteUndoesTheDiskChangeAndTheNextScanAddsNothing)
{
    const SessionRef etudes = addFolder("Etudes");
    addRecording("a.m4a", "Etudes");
    const SessionRef take = addRecording("take.m4a");
    const SessionRef doomed = addRecording("doomed.m4a");
    const auto before = rows();
    failWrites();

    EXPECT_EQ(operations().rename(etudes, "Studies").outcome, Outcome::writeFailed);
    EXPECT_EQ(operations().move(take, *etudes).outcome, Outcome::writeFailed);
    EXPECT_EQ(disk(), (std::set<QString> { "Etudes/", "Etudes/a.m4a", "take.m4a", "doomed.m4a" }));
    EXPECT_EQ(etudes->filename(), QString("Etudes"));
    EXPECT_EQ(take->path, "");

    // A deleted file cannot come back; its row stays until the scan, which keeps rows with statistics.
    EXPECT_EQ(operations().deleteSession(doomed).outcome, Outcome::writeFailed);
    EXPECT_FALSE(onDisk("doomed.m4a"));
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(reports.size(), 3);

    // The hook is cleared before the scan. The callback given to migrate returns 1.0 for any path,
    // and the scan must not add a second row for anything already stored.
    SessionOperations::setWriteHookForTesting({});
    MigrationService::migrate([](const QString&) { return std::optional<double>(1.0); });
    EXPECT_EQ(rows(), before) << "no row twice";
}

// The sentinel sits one level above the recordings folder, where a path with ".." or an empty name
// could reach.
TEST_F(SessionOperationsTest, ARowWhosePathLeavesTheLibraryIsRefusedByEveryOperation)
{
    // Something outside the recordings folder that a careless path would reach.
    const QString outside = documents() + "/outside.m4a";
    QFile sentinel(outside);
    ASSERT_TRUE(sentinel.open(QIODevice::WriteOnly));
    sentinel.close();
    addRecording("inside.m4a");
    const SessionRef folder = addFolder("Etudes");

    // Rows are written straight to the store, bypassing the name checks that rename applies, so
    // each bad name or path is really stored.
    const auto stored = [&](std::optional<QString> filename, const QString& path, bool directory) {
        Session session;
        session.id = newId();
        session.setFilename(filename);
        session.path = path;
        session.isDirectory = directory;
        return store_->add(session);
    };
    struct Case {
        const char* what;
        SessionRef row;
    };
    const Case cases[] = {
        { "an empty file name", stored(QString(""), "", false) },
        { "a dot-dot file name", stored(QString(".."), "", true) },
        { "a slash file name", stored(QString("/"), "", false) },
        { "a dot-dot folder", stored(QString("outside.m4a"), "..", false) },
        { "no file name (the recordings folder)", stored(std::nullopt, "", true) },
        { "the unsaved top folder", top() },
    };
    const auto beforeDisk = disk();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reports are cleared per case, so each of the three refusals must report exactly once.
        reports.clear();
        EXPECT_EQ(operations().rename(c.row, "renamed").outcome, Outcome::refused);
        EXPECT_EQ(operations().move(c.row, *folder).outcome, Outcome::refused);
        EXPECT_EQ(operations().deleteSession(c.row).outcome, Outcome::refused);
        EXPECT_EQ(reports.size(), 3);
        EXPECT_TRUE(QFile::exists(outside));
        EXPECT_EQ(disk(), beforeDisk);
    }
    // Nothing may be moved into, emptied or created in a folder outside either.
    const SessionRef inside = store_->sessions(DatabaseQuery().where("filename", "inside.m4a"))[0];
    EXPECT_EQ(operations().move(inside, *cases[3].row).outcome, Outcome::refused);
    operations().deleteAllSessions(*cases[1].row);
    EXPECT_EQ(operations().createFolder("New", *cases[1].row), nullptr);
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_EQ(disk(), beforeDisk);
    EXPECT_FALSE(QFileInfo::exists(documents() + "/New"));
}

// A new folder gets the display name "Folder" and the parent's path. It is a directory row even
// when its name has a dot, as "v1.2" does, and its date is no later than one second ahead of now.
TEST_F(SessionOperationsTest, ANewFolderGetsAFolderRowEvenWithADotInItsName)
{
    const SessionRef etudes = addFolder("Etudes");
    for (const QString name : { "Scales", "v1.2" }) {
        SCOPED_TRACE(name.toStdString());
        const SessionRef created = operations().createFolder(name, *etudes);
        ASSERT_NE(created, nullptr);
        EXPECT_EQ(created->name, "Folder");
        EXPECT_EQ(created->filename(), name);
        EXPECT_EQ(created->path, "Etudes");
        EXPECT_TRUE(created->isDirectory);
        EXPECT_TRUE(QFileInfo(Paths::sessions() + "/Etudes/" + name).isDir());
        EXPECT_LE(created->date, QDateTime::currentDateTime().addSecs(1));
    }
    // When creating the directory fails with ENOSPC, createFolder returns null, reports once and
    // adds no row.
    FileSystem::failForTesting(FileSystem::Operation::createDirectory, ENOSPC);
    EXPECT_EQ(operations().createFolder("Full", *etudes), nullptr);
    EXPECT_EQ(reports, QStringList({ "folder creation failed " + FileSystem::errorDescription(ENOSPC) }));
    EXPECT_FALSE(rows().count("Etudes|Full"));
}

TEST_F(SessionOperationsTest, AFolderMadeWhereAGoneFolderLeftItsRowTakesThatRow)
{
    // A folder deleted outside the application leaves its row until the next scan; one
    // place has one row, so a new folder of that name is that row again.
    const SessionRef gone = addFolder("Scales");
    QDir(Paths::sessions() + "/Scales").removeRecursively();
    const SessionRef made = operations().createFolder("Scales", *top());
    ASSERT_NE(made, nullptr);
    // The new folder reuses the old row's id instead of adding a second row for the same place. It
    // reports nothing.
    EXPECT_EQ(made->id, gone->id);
    EXPECT_TRUE(onDisk("Scales"));
    EXPECT_EQ(rows(), std::set<QString> { "|Scales" });
    EXPECT_TRUE(reports.isEmpty()) << reports.join("\n").toStdString();
}

// Renaming the parent and then moving the folder itself must both update the recorder's current
// session path.
TEST_F(SessionOperationsTest, TheRecorderFollowsItsFolderThroughARenameOfItOrAParent)
{
    const SessionRef etudes = addFolder("Etudes");
    const SessionRef scales = addFolder("Scales", "Etudes");
    RecordService::shared().setCurrentSession(*scales);
    ASSERT_TRUE(operations().rename(etudes, "Studies").ok());
    EXPECT_EQ(RecordService::shared().currentSession().filePath(), Paths::sessions() + "/Studies/Scales");
    ASSERT_TRUE(operations().move(scales, *top()).ok());
    EXPECT_EQ(RecordService::shared().currentSession().filePath(), Paths::sessions() + "/Scales");
}

// A file being written (a take being saved) keeps its row and every folder above it where
// they are: each rename, move and delete of them is refused and changes nothing, while
// the rows beside them change as ever. Once the file is whole, the same changes are made.
TEST_F(SessionOperationsTest, AFileBeingWrittenKeepsItsRowAndEveryFolderAboveIt)
{
    const SessionRef etudes = addFolder("Etudes");
    const SessionRef scales = addFolder("Scales", "Etudes");
    const SessionRef take = addRecording("Session.m4a", "Etudes/Scales");
    const SessionRef beside = addRecording("beside.m4a", "Etudes/Scales");
    const SessionRef elsewhere = addFolder("Elsewhere");
    const SessionRef loose = addRecording("loose.m4a");
    // The guard removes the path from FilesInProgress if an assertion ends the test early, so
    // later tests do not see a held file.
    ASSERT_TRUE(FilesInProgress::add(take->filePath()));
    auto release = qScopeGuard([&] { FilesInProgress::remove(take->filePath()); });
    const auto before = rows();
    const auto beforeDisk = disk();

    // The file, its folder and that folder's parent are each refused for rename, move and delete
    // with inProgress. Rows, disk and references stay as they were.
    for (const SessionRef& held : { take, scales, etudes }) {
        SCOPED_TRACE(held->filename().value_or("").toStdString());
        EXPECT_EQ(operations().rename(held, "Renamed").outcome, Outcome::inProgress);
        EXPECT_EQ(operations().move(held, *elsewhere).outcome, Outcome::inProgress);
        EXPECT_EQ(operations().deleteSession(held).outcome, Outcome::inProgress);
        EXPECT_EQ(rows(), before);
        EXPECT_EQ(disk(), beforeDisk);
        EXPECT_FALSE(held->isInvalidated());
    }
    EXPECT_TRUE(reports.isEmpty()) << "a refusal the musician is told of is no fault";

    // What only lies beside the file, or comes into its folder, goes on as ever; delete
    // all leaves the file being written.
    EXPECT_TRUE(operations().move(loose, *scales).ok());
    EXPECT_TRUE(operations().rename(elsewhere, "Other").ok());
    operations().deleteAllSessions(*scales);
    EXPECT_EQ(rows(), (std::set<QString> { "|Etudes", "Etudes|Scales", "Etudes/Scales|Session.m4a", "|Other" }));
    EXPECT_TRUE(onDisk("Etudes/Scales/Session.m4a"));
    EXPECT_TRUE(beside->isInvalidated());

    // The guard is dismissed and the path released by hand here, so the steps below run with the
    // file no longer held.
    release.dismiss();
    FilesInProgress::remove(take->filePath());
    ASSERT_TRUE(operations().rename(etudes, "Studies").ok());
    ASSERT_TRUE(operations().move(scales, *top()).ok());
    EXPECT_EQ(rows(), (std::set<QString> { "|Studies", "|Scales", "Scales|Session.m4a", "|Other" }));
    EXPECT_EQ(disk(), (std::set<QString> { "Studies/", "Scales/", "Scales/Session.m4a", "Other/" }));
    EXPECT_TRUE(operations().deleteSession(take).ok());
}
