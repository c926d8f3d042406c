/*
 * File-and-database operations on library rows: rename, move, delete one row, empty a folder and
 * create a folder. Each changing operation first claims the recordings through RecordingsAccess
 * and, except folder creation, checks that the row lies inside the recordings folder. Operations
 * on existing rows refuse while a file at or below them is being written, then change the disk
 * before the database; rename and move put the file back when the database write fails. Database
 * changes, apart from the new folder row, go through write(), which runs an optional test hook
 * inside the same write. updatePaths rewrites the stored path of a renamed or moved folder and of
 * every row below it. The banner sink and the write hook are process-wide statics that tests can
 * replace.
 */
#include "sessions/SessionOperations.h"

#include "audio/RecordService.h"
#include "model/DatabaseService.h"
#include "model/FileUtilities.h"
#include "model/Formatting.h"
#include "model/Paths.h"
#include "platform/ErrorReporter.h"
#include "platform/FileSystem.h"
#include "platform/FilesInProgress.h"
#include "platform/Log.h"
#include "platform/RecordingsAccess.h"
#include "ui/Banners.h"

#include <QFileInfo>
#include <algorithm>
#include <cerrno>

namespace {

// A function-local static, created on first use and shared by every SessionOperations instance.
std::function<void(DatabaseWrite&)>& writeHook()
{
    static std::function<void(DatabaseWrite&)> hook;
    return hook;
}

// When this stays empty, showBanner falls back to a system notification.
std::function<void(const QString&, const QString&)>& bannerSink()
{
    static std::function<void(const QString&, const QString&)> sink;
    return sink;
}

// The line and the description are joined with no separator, so callers end the line with a space
// or a colon.
void printAndReport(const QString& line, const QString& description)
{
    qCWarning(lcApp).noquote() << line + description;
    ErrorReporter::recordError(QStringLiteral("sessions"), line + description);
}

QString removeForbiddenCharacters(QString text)
{
    // Removes every occurrence of each forbidden character.
    for (const QChar character : SessionOperations::forbiddenNameCharacters())
        text.remove(character);
    return text;
}

QString lastComponent(const QString& path) { return path.section(QLatin1Char('/'), -1); }

QString extensionOf(const QString& path)
{
    const QString last = lastComponent(path);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    // dot > 0 means a leading dot (".hidden") is not an extension; "a.b.wav" gives "wav", and a
    // name without a dot gives an empty string.
    return dot > 0 ? last.mid(dot + 1) : QString();
}

QString recordingsFolder() { return FileSystem::standardizedPath(Paths::sessions()); }

// The folder's own path when it is the recordings folder or lies inside it.
QString libraryFolderPath(const Session& folder)
{
    const QString path = FileSystem::standardizedPath(folder.filePath());
    if (path.isEmpty())
        return {};
    // Accepts the recordings folder itself as well as anything below it. Any other path gives an
    // empty string, which callers treat as a refusal.
    if (path == recordingsFolder() || FileSystem::liesBelow(path, recordingsFolder()))
        return path;
    return {};
}

}

SessionOperations::SessionOperations(SessionStore& store)
    : store_(store)
{
}

QString SessionOperations::forbiddenNameCharacters() { return QStringLiteral("/\\?%*|\"<>"); }

bool SessionOperations::holdsForbiddenCharacter(const QString& name)
{
    const QString forbidden = forbiddenNameCharacters();
    return std::any_of(name.begin(), name.end(), [&](QChar character) { return forbidden.contains(character); });
}

QString SessionOperations::cleanRenamedName(const QString& text)
{
    // Condenses whitespace before removing characters; cleanFolderName below does the reverse, so
    // any spacing left around a removed character is condensed there too.
    return removeForbiddenCharacters(condenseWhitespace(text));
}

QString SessionOperations::cleanFolderName(const QString& text)
{
    return condenseWhitespace(removeForbiddenCharacters(text));
}

bool SessionOperations::isInsideLibrary(const Session& session)
{
    return FileSystem::liesBelow(session.filePath(), recordingsFolder());
}

bool SessionOperations::holdsFileInProgress(const Session& session, const char* operation)
{
    // A null operation refuses without logging.
    if (!FilesInProgress::anyAtOrBelow(session.filePath()))
        return false;
    if (operation)
        qCInfo(lcApp).noquote() << QStringLiteral("refused to %1 %2 while a file in it is being written")
                                       .arg(QLatin1String(operation), session.filePath());
    return true;
}

std::optional<SessionOperations::Outcome> SessionOperations::refusal(
    const Session& session, const char* operation, QString* why)
{
    // The recordings are changed only by the instance that holds them.
    if (!RecordingsAccess::claim(why)) {
        printAndReport(QStringLiteral("refused to %1: ").arg(QLatin1String(operation)), *why);
        return Outcome::notHeld;
    }
    // nullopt lets the operation go ahead.
    if (isInsideLibrary(session))
        return std::nullopt;
    printAndReport(QStringLiteral("refused to %1 a row outside the recordings folder: ").arg(QLatin1String(operation)),
        session.path + QLatin1Char('/') + session.filename().value_or(QString()));
    return Outcome::refused;
}

bool SessionOperations::write(const std::function<void(DatabaseWrite&)>& body, QString* error)
{
    DatabaseError failure;
    const bool written = store_.write(
        [&](DatabaseWrite& write) {
            body(write);
            // The hook runs after body, inside the same store write.
            if (writeHook())
                writeHook()(write);
        },
        &failure);
    // error is written only on failure and left untouched otherwise.
    if (!written && error)
        *error = failure.message;
    return written;
}

void SessionOperations::setWriteHookForTesting(std::function<void(DatabaseWrite&)> hook)
{
    writeHook() = std::move(hook);
}

void SessionOperations::showBanner(const QString& title, const QString& description)
{
    if (bannerSink())
        bannerSink()(title, description);
    else
        showNotification(title, description);
}

void SessionOperations::setBannerSinkForTesting(std::function<void(const QString&, const QString&)> sink)
{
    bannerSink() = std::move(sink);
}

std::vector<SessionRef> SessionOperations::rowsBelow(const Session& folder, bool recursive)
{
    const QString key = relativePath(recordingsFolder(), folder.filePath());
    // The key is computed before this check, but a row with no file path returns no rows.
    if (folder.filePath().isEmpty())
        return {};
    DatabaseQuery query;
    // The added slash keeps "A/B" from matching "A/BC". At the top, where the key is empty, a
    // recursive query has no condition and fetches every row; a non-recursive one matches the path
    // exactly.
    if (recursive && !key.isEmpty())
        query.whereAny({ { QStringLiteral("path"), DatabaseQuery::Comparison::equal, key },
            { QStringLiteral("path"), DatabaseQuery::Comparison::beginsWith, key + QLatin1Char('/') } });
    else if (!recursive)
        query.where(QStringLiteral("path"), key);
    std::vector<SessionRef> rows;
    for (SessionRef& row : store_.sessions(query)) {
        // Leaves out the folder itself, and checks each fetched row again with isInside.
        if (row->id != folder.id && row->isInside(folder, recursive))
            rows.push_back(std::move(row));
    }
    return rows;
}

void SessionOperations::updatePaths(DatabaseWrite& write, const Session& session, const QString& newPath)
{
    const QString library = recordingsFolder();
    const QString newName = lastComponent(FileSystem::standardizedPath(newPath));
    const QString newRelative = relativePath(library, newPath);
    // The new path minus its last component: "A/B/c.wav" gives "A/B", and a top-level item gives
    // an empty string.
    const QString newParent = newRelative.section(QLatin1Char('/'), 0, -2);
    // Only a folder with a filename carries its descendants along.
    if (session.filename() && session.isDirectory) {
        const QString newFolderRelative = newParent.isEmpty() ? newName : newParent + QLatin1Char('/') + newName;
        const QString oldFolderRelative = relativePath(library, session.filePath());
        for (const SessionRef& row : rowsBelow(session, true)) {
            Session changed = *row;
            // Every row below starts with the folder's old path.
            if (changed.path == oldFolderRelative)
                changed.path = newFolderRelative;
            else if (changed.path.startsWith(oldFolderRelative + QLatin1Char('/')))
                changed.path = newFolderRelative + changed.path.mid(oldFolderRelative.size());
            else
                continue;
            write.update(changed);
        }
    }
    // The row itself is updated last, within the same write.
    Session changed = session;
    changed.path = newParent;
    changed.setFilename(newName);
    if (changed.isDirectory)
        changed.type.clear();
    write.update(changed);
}

void SessionOperations::refreshRecorderTarget()
{
    RecordService& recorder = RecordService::shared();
    // An empty id means the recorder has no current session.
    const QString id = recorder.currentSession().id;
    if (id.isEmpty())
        return;
    // Reloads the recorder's session from the store so it sees the new path, but only if its row
    // still exists.
    if (const SessionRef row = store_.session(id))
        recorder.setCurrentSession(*row);
}

SessionOperations::Result SessionOperations::rename(const SessionRef& session, const std::optional<QString>& text)
{
    Result result;
    if (!session)
        return Result { Outcome::refused, {}, {} };
    // "Bach 1/2" silently saved as "Bach 12" was a name the musician never typed.
    if (text && holdsForbiddenCharacter(*text)) {
        // Refused before cleaning, so cleanedName stays empty.
        result.outcome = Outcome::nameNotAllowed;
        return result;
    }
    if (text)
        result.cleanedName = cleanRenamedName(*text);
    // No text at all, or text that cleans down to nothing, gives nameRequired.
    if (result.cleanedName.isEmpty()) {
        result.outcome = Outcome::nameRequired;
        return result;
    }
    if (const std::optional<Outcome> refused = refusal(*session, "rename", &result.error)) {
        result.outcome = *refused;
        return result;
    }
    const QString oldPath = FileSystem::standardizedPath(session->filePath());
    // The new name goes in the same parent folder.
    QString newPath = QFileInfo(oldPath).path() + QLatin1Char('/') + result.cleanedName;
    const QString extension = extensionOf(oldPath);
    // A folder has no extension, whatever dot its name holds.
    if (!session->isDirectory && !session->type.isEmpty() && !extension.isEmpty())
        newPath += QLatin1Char('.') + extension;
    // An unchanged path touches neither the disk nor the database.
    if (newPath == oldPath) {
        result.outcome = Outcome::unchanged;
        return result;
    }
    // "." or ".." name something that exists, so they end here too.
    if (FileSystem::exists(newPath) || !FileSystem::isDirectChild(newPath, QFileInfo(oldPath).path())) {
        result.outcome = Outcome::nameExists;
        return result;
    }
    if (holdsFileInProgress(*session, "rename")) {
        result.outcome = Outcome::inProgress;
        return result;
    }
    // A row whose file is already gone is still renamed in the database.
    const bool moved = FileSystem::exists(oldPath);
    if (moved && !FileSystem::move(oldPath, newPath, &result.error)) {
        printAndReport(QStringLiteral("failed to rename "), result.error);
        result.outcome = Outcome::diskFailed;
        return result;
    }
    if (!write([&](DatabaseWrite& write) { updatePaths(write, *session, newPath); }, &result.error)) {
        if (moved)
            FileSystem::move(newPath, oldPath);
        printAndReport(QStringLiteral("failed to rename "), result.error);
        result.outcome = Outcome::writeFailed;
        return result;
    }
    // Runs only after both the disk and the database have changed.
    refreshRecorderTarget();
    return result;
}

SessionOperations::Result SessionOperations::move(const SessionRef& session, const Session& folder)
{
    Result result;
    if (!session)
        return Result { Outcome::refused, {}, {} };
    if (const std::optional<Outcome> refused = refusal(*session, "move", &result.error)) {
        result.outcome = *refused;
        return result;
    }
    const QString destination = libraryFolderPath(folder);
    // The destination must be the recordings folder or lie inside it; otherwise refusal() supplies
    // the outcome, and it is refused when refusal() finds nothing to object to.
    if (destination.isEmpty()) {
        QString why;
        return Result { refusal(folder, "move into", &why).value_or(Outcome::refused), why, {} };
    }
    if (holdsFileInProgress(*session, "move"))
        return Result { Outcome::inProgress, {}, {} };
    const QString oldPath = FileSystem::standardizedPath(session->filePath());
    // The item keeps its own name: "A/take.wav" moved into "B" becomes "B/take.wav".
    const QString newPath = destination + QLatin1Char('/') + lastComponent(oldPath);
    if (!FileSystem::move(oldPath, newPath, &result.error)) {
        result.outcome = Outcome::diskFailed;
        return result;
    }
    if (!write([&](DatabaseWrite& write) { updatePaths(write, *session, newPath); }, &result.error)) {
        FileSystem::move(newPath, oldPath);
        printAndReport(QStringLiteral("failed to move "), result.error);
        result.outcome = Outcome::writeFailed;
        return result;
    }
    refreshRecorderTarget();
    return result;
}

SessionOperations::Result SessionOperations::deleteSession(const SessionRef& session)
{
    Result result;
    if (!session)
        return Result { Outcome::refused, {}, {} };
    if (const std::optional<Outcome> refused = refusal(*session, "delete", &result.error)) {
        result.outcome = *refused;
        return result;
    }
    if (holdsFileInProgress(*session, "delete"))
        return Result { Outcome::inProgress, {}, {} };
    const QString path = session->filePath();
    // Only a missing file skips the disk step: one that stays would come back at the
    // next scan without its statistics.
    if (FileSystem::exists(path)) {
        // A path that is not deletable gets the EACCES description, and removal is not attempted.
        if (!FileSystem::isDeletable(path))
            result.error = FileSystem::errorDescription(EACCES);
        if (!result.error.isEmpty() || !FileSystem::remove(path, &result.error)) {
            printAndReport(QStringLiteral("folder delete failed "), result.error);
            result.outcome = Outcome::diskFailed;
            return result;
        }
    }
    std::vector<SessionRef> doomed;
    // For a folder, every row below it goes too, with the folder's own row placed first.
    if (session->isDirectory)
        doomed = rowsBelow(*session, true);
    doomed.insert(doomed.begin(), session);
    // Only the Session rows: their SessionData and note history stay in the database.
    if (!write(
            [&](DatabaseWrite& write) {
                for (const SessionRef& row : doomed)
                    write.remove<Session>(row->id);
            },
            &result.error)) {
        // The file is already gone at this point; its rows stay in the database.
        printAndReport(QStringLiteral("folder delete failed "), result.error);
        result.outcome = Outcome::writeFailed;
    }
    return result;
}

SessionOperations::Result SessionOperations::deleteAllSessions(const Session& folder)
{
    Result result;
    // The folder must be the recordings folder or lie inside it; refusal() supplies the outcome,
    // and it is refused when refusal() raises nothing.
    if (libraryFolderPath(folder).isEmpty()) {
        result.outcome = refusal(folder, "empty", &result.error).value_or(Outcome::refused);
        return result;
    }
    if (!RecordingsAccess::claim(&result.error)) {
        printAndReport(QStringLiteral("folder delete failed "), result.error);
        result.outcome = Outcome::notHeld;
        return result;
    }
    std::vector<QString> gone;
    // Only direct children are considered. Folders, rows outside the library and rows being
    // written are skipped silently; each file is removed on its own, and a failure is logged
    // without stopping the rest.
    for (const SessionRef& row : rowsBelow(folder, false)) {
        if (row->isDirectory || !isInsideLibrary(*row) || holdsFileInProgress(*row))
            continue;
        const QString path = row->filePath();
        QString error;
        if (FileSystem::exists(path)) {
            if (!FileSystem::isDeletable(path))
                error = FileSystem::errorDescription(EACCES);
            if (!error.isEmpty() || !FileSystem::remove(path, &error)) {
                printAndReport(QStringLiteral("folder delete failed "), error);
                continue;
            }
        }
        // Holds the ids of files removed here or already missing from disk.
        gone.push_back(row->id);
    }
    // Nothing removed: the default result is returned without any write.
    if (gone.empty())
        return result;
    if (!write(
            [&](DatabaseWrite& write) {
                for (const QString& id : gone)
                    write.remove<Session>(id);
            },
            &result.error)) {
        printAndReport(QStringLiteral("folder delete failed "), result.error);
        result.outcome = Outcome::writeFailed;
    }
    return result;
}

SessionRef SessionOperations::createFolder(const QString& name, const Session& location, QString* notHeld)
{
    const QString folder = libraryFolderPath(location);
    // Access is checked before the name. Only this failure reports through notHeld; every other
    // failure returns null and leaves it untouched.
    if (QString why; !RecordingsAccess::claim(&why)) {
        printAndReport(QStringLiteral("folder creation failed "), why);
        if (notHeld)
            *notHeld = why;
        return nullptr;
    }
    // An unusable location or name is reported with the EINVAL description.
    if (folder.isEmpty() || !Session::isSafeName(name)) {
        printAndReport(QStringLiteral("folder creation failed "), FileSystem::errorDescription(EINVAL));
        return nullptr;
    }
    const QString path = folder + QLatin1Char('/') + name;
    QString error;
    if (!FileSystem::createDirectory(path, &error)) {
        printAndReport(QStringLiteral("folder creation failed "), error);
        return nullptr;
    }
    // One place has one row: a folder row left by a folder deleted outside the application
    // stands for the new folder.
    const QString place = relativePath(recordingsFolder(), folder);
    for (SessionRef& stale :
        store_.sessions(DatabaseQuery().where(QStringLiteral("path"), place).where(QStringLiteral("filename"), name))) {
        if (stale->isDirectory)
            return stale;
    }
    Session row;
    row.name = QStringLiteral("Folder");
    row.id = newUniqueId<Session>();
    row.setFilename(name);
    // A name with a dot ("v1.2") would otherwise pass for a recording: a folder has no type.
    row.isDirectory = true;
    row.type.clear();
    // The folder's creation date on disk, or the current time when none can be read.
    row.date = FileSystem::creationDate(path).value_or(QDateTime::currentDateTime());
    row.path = place;
    // Created through DatabaseService directly rather than write(), so the test hook does not run;
    // the row is then read back from the store.
    DatabaseService::shared().create(row);
    return store_.session(row.id);
}
