/*
 * Keeps one running instance per folder with an exclusive, non-blocking flock on the folder's own
 * descriptor. While the lock is held, a small JSON note names this process and either its socket
 * or why it has none. take() makes and opens the folder, locks it, drops a well-formed note left
 * under the older name, and writes the note if announce() came first. release() unlinks the note
 * before it closes the descriptor that carries the lock. holderNote() and reachHolder() run in a
 * start that found the lock held: they read notes as untrusted bytes through readNoteFile and
 * parseNote, and all note files are reached through the folder's descriptor rather than its path.
 */
#include "platform/LibraryLock.h"

#include "platform/FileSystem.h"
#include "platform/Log.h"
#include "platform/SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Pause between attempts in reachHolder while the holder has no note yet or does not answer.
constexpr int reachRetryMs = 50;

// Must run right after the failing call, before anything else can change errno.
QString lastError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// The note's bytes, when `name` in the locked folder is a regular file of ours within
// bounds.
std::optional<QByteArray> readNoteFile(int folder, const char* name)
{
    // O_NOFOLLOW makes a link at the name fail to open, and O_NONBLOCK keeps a FIFO placed there
    // from blocking the open; fstat below then refuses anything that is not a regular file.
    const FileDescriptor note(::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!note.isOpen())
        return std::nullopt;
    struct stat info = {};
    // One byte more than the limit is read, so an over-long note shows up as 4097 bytes and is
    // refused instead of being cut at 4096.
    QByteArray bytes(LibraryLock::maximumNoteBytes + 1, Qt::Uninitialized);
    ssize_t length = -1;
    // Only a regular file owned by the real user is read. Otherwise length stays -1, and an empty
    // file reads 0; both are refused below.
    if (::fstat(note.get(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::getuid())
        length = ::pread(note.get(), bytes.data(), size_t(bytes.size()), 0);
    if (length <= 0 || length > LibraryLock::maximumNoteBytes)
        return std::nullopt;
    // Keeps only the bytes the single pread returned.
    bytes.truncate(length);
    return bytes;
}

// A well-formed note, or nothing.
std::optional<LibraryLock::Note> parseNote(const QByteArray& bytes)
{
    // Bytes that are not a JSON object give an empty object, so pid reads 0 and the note is
    // refused.
    const QJsonObject object = QJsonDocument::fromJson(bytes).object();
    const qint64 pid = object.value("pid").toInteger(0);
    const QJsonValue socket = object.value("socket");
    const QJsonValue unreachable = object.value("unreachable");
    // Exactly one of socket and unreachable must be a string, so a note with both or neither is
    // refused. The pid must be positive and fit pid_t, so 2^40 is refused.
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max() || socket.isString() == unreachable.isString())
        return std::nullopt;
    LibraryLock::Note note;
    note.pid = pid_t(pid);
    if (unreachable.isString()) {
        // A reason that comes out empty gets a fixed text, because an empty unreachable is what
        // marks a socket note to reachHolder.
        note.unreachable = SingleInstance::oneLine(unreachable.toString());
        if (note.unreachable.isEmpty())
            note.unreachable = QStringLiteral("it gave no reason");
        return note;
    }
    // Only an absolute path of printable characters: it is connected to, and may be named.
    note.socketPath = socket.toString();
    // A relative path, or one that oneLine would change, makes the whole note refused.
    if (!QDir::isAbsolutePath(note.socketPath) || SingleInstance::oneLine(note.socketPath) != note.socketPath)
        return std::nullopt;
    return note;
}

} // namespace

// Nothing is opened or locked until take().
LibraryLock::LibraryLock(QString folder, Kind kind)
    : folder_(std::move(folder))
    , kind_(kind)
{
}

LibraryLock::~LibraryLock() { release(); }

// After heldByAnother the descriptor stays open but unlocked; this also closes it.
void LibraryLock::release()
{
    // The note goes before the lock, so the next holder never meets ours.
    if (held_)
        ::unlinkat(folderDescriptor_.get(), noteName, 0);
    held_ = false;
    // Closing the descriptor is what lets the flock go.
    folderDescriptor_.reset();
}

// Releasing first drops the old descriptor, so take() opens whatever the name leads to now instead
// of returning taken at once.
LibraryLock::Outcome LibraryLock::takeAtItsName(QString* error)
{
    if (heldElsewhere()) {
        qCWarning(lcApp).noquote() << "the" << noun() << folder_
                                   << "no longer leads to the folder this instance holds; taking it again";
        release();
    }
    return take(error);
}

// stat follows links, so another name for the same folder (same device and inode) counts as held.
bool LibraryLock::holds(const QString& path) const
{
    struct stat held = {};
    struct stat other = {};
    return held_ && ::fstat(folderDescriptor_.get(), &held) == 0
        && ::stat(QFile::encodeName(path).constData(), &other) == 0 && held.st_dev == other.st_dev
        && held.st_ino == other.st_ino;
}

QString LibraryLock::noun() const
{
    return kind_ == Kind::library ? QStringLiteral("library") : QStringLiteral("recordings folder");
}

QString LibraryLock::notePath() const { return QDir(folder_).filePath(QString::fromLatin1(noteName)); }

LibraryLock::Outcome LibraryLock::take(QString* error)
{
    // A second take() on a held lock changes nothing.
    if (held_)
        return Outcome::taken;
    // Cleared so that cause() is empty after a success.
    cause_.clear();
    // The folder's own reason (read-only, no permission), not that of the open that then
    // finds nothing. A link is followed: the folder is where it leads.
    if (QString unmade; !FileSystem::createDirectory(folder_, &unmade)) {
        cause_ = unmade;
        *error = QStringLiteral("Veltoro cannot make its %1 %2: %3.").arg(noun(), folder_, unmade);
        if (kind_ == Kind::library)
            *error += QStringLiteral(" Make sure Veltoro can write there, then start Veltoro again.");
        return Outcome::cannotMake;
    }
    // O_DIRECTORY makes a path that is not a directory fail here and give failed.
    folderDescriptor_.reset(::open(QFile::encodeName(folder_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folderDescriptor_.isOpen()) {
        cause_ = lastError();
        *error = QStringLiteral("Veltoro cannot lock its %1 %2: %3. Make sure that folder exists and Veltoro "
                                "can read it, then start Veltoro again.")
                     .arg(noun(), folder_, cause_);
        return Outcome::failed;
    }
    for (;;) {
        // LOCK_NB: never waits; EWOULDBLOCK below means another open of the folder holds it.
        if (::flock(folderDescriptor_.get(), LOCK_EX | LOCK_NB) == 0) {
            held_ = true;
            // Runs only once the lock is held, so no other holder can be writing a note at the
            // same moment.
            removeOlderNote();
            // announce() called before the lock was taken only stored its values; they are written
            // now.
            if (announced_)
                writeNote();
            return Outcome::taken;
        }
        if (errno == EWOULDBLOCK)
            return Outcome::heldByAnother;
        // EINTR tries again; any other error ends in failed.
        if (errno != EINTR)
            break;
    }
    cause_ = lastError();
    *error = QStringLiteral("Veltoro cannot lock its %1 %2: %3. Make sure Veltoro can use that folder, then "
                            "start Veltoro again.")
                 .arg(noun(), folder_, cause_);
    // Closed so that the next take() opens the folder afresh.
    folderDescriptor_.reset();
    return Outcome::failed;
}

void LibraryLock::removeOlderNote()
{
    // A file under the older name that is not a well-formed note of ours is left in place.
    const std::optional<QByteArray> bytes = readNoteFile(folderDescriptor_.get(), olderNoteName);
    if (bytes && parseNote(*bytes))
        ::unlinkat(folderDescriptor_.get(), olderNoteName, 0);
}

bool LibraryLock::announce(const QString& socketPath, const QString& unreachable)
{
    // Stored even when not held, so a later successful take() writes it; returns false until then.
    announced_ = std::pair(socketPath, unreachable);
    return held_ && writeNote();
}

bool LibraryLock::writeNote()
{
    // Callers reach here only with announced_ set.
    const auto& [socketPath, unreachable] = *announced_;
    QJsonObject note { { "pid", qint64(::getpid()) } };
    // An empty socket path writes the reason instead, keeping exactly one of the two keys that
    // parseNote requires.
    if (socketPath.isEmpty())
        note.insert("unreachable", unreachable);
    else
        note.insert("socket", socketPath);
    QByteArray text = QJsonDocument(note).toJson(QJsonDocument::Compact) + '\n';
    // Above maximumNoteBytes readNoteFile would refuse the note, so it is built again with the
    // reason passed through oneLine.
    if (text.size() > maximumNoteBytes) {
        note.insert("unreachable", SingleInstance::oneLine(unreachable));
        text = QJsonDocument(note).toJson(QJsonDocument::Compact) + '\n';
    }
    // We hold the lock: whatever is at the name was left by an earlier holder (or put
    // there by someone else) and is replaced, never written through. Both go through the
    // folder that was locked, whatever its path leads to meanwhile.
    ::unlinkat(folderDescriptor_.get(), noteName, 0);
    // O_EXCL with O_NOFOLLOW: if anything reappears at the name after the unlink, the open fails
    // rather than writing into it. The mode is 0600.
    FileDescriptor file(
        ::openat(folderDescriptor_.get(), noteName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    // A short write counts as a failure.
    bool written = file.isOpen() && ::write(file.get(), text.constData(), size_t(text.size())) == text.size();
    // Success needs both the write and the close to succeed.
    if (file.isOpen())
        written = file.close() && written;
    if (!written)
        qCWarning(lcApp).noquote() << "later starts cannot learn where this instance is:" << notePath() << lastError();
    return written;
}

std::optional<LibraryLock::Note> LibraryLock::holderNote() const
{
    // Through the folder whose lock was found held; a lock not tried yet opens it now.
    FileDescriptor opened;
    // In a start that never called take(), the folder is opened just for this read and closed when
    // opened goes out of scope.
    if (!folderDescriptor_.isOpen())
        opened.reset(::open(QFile::encodeName(folder_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const int folder = folderDescriptor_.isOpen() ? folderDescriptor_.get() : opened.get();
    // A folder that cannot be opened has no note.
    if (folder < 0)
        return std::nullopt;
    // An older instance holding the folder keeps its note under the older name.
    for (const char* name : { noteName, olderNoteName }) {
        const std::optional<QByteArray> bytes = readNoteFile(folder, name);
        if (std::optional<Note> note = bytes ? parseNote(*bytes) : std::nullopt)
            return note;
    }
    return std::nullopt;
}

LibraryLock::Reached LibraryLock::reachHolder(int timeoutMs) const
{
    // Checked only after an attempt, so even a timeout of 0 tries once.
    const QDeadlineTimer deadline(timeoutMs);
    QString problem = QStringLiteral("it has not said where it takes requests");
    for (;;) {
        if (const std::optional<Note> note = holderNote()) {
            // The holder said it listens on no socket; retrying would not change that.
            if (!note->unreachable.isEmpty()) {
                problem = note->unreachable;
                break;
            }
            auto holder = std::make_unique<SingleInstance>(note->socketPath);
            // On failure the problem is recorded and the loop tries again until the deadline.
            if (holder->connectToHolder(note->pid))
                return { std::move(holder), {} };
            problem = QStringLiteral("it does not answer on %1").arg(note->socketPath);
        } else if (const QString foreign = noteOfAnotherUser(); !foreign.isEmpty()) {
            problem = foreign; // no later note of theirs becomes ours
            break;
        }
        if (deadline.hasExpired())
            break;
        QThread::msleep(reachRetryMs);
    }
    // The message names the folder and the last problem seen, e.g. that the holder does not answer
    // on its socket.
    return { nullptr,
        QStringLiteral("Veltoro is already running with its %1 %2, but this start cannot reach it: %3. "
                       "Switch to its window, or quit it and start Veltoro again.")
            .arg(kind_ == Kind::library ? QStringLiteral("library in") : QStringLiteral("recordings in"), folder_,
                problem) };
}

QString LibraryLock::noteOfAnotherUser() const
{
    FileDescriptor opened;
    // Opened only when this lock has no descriptor yet, as in holderNote.
    if (!folderDescriptor_.isOpen())
        opened.reset(::open(QFile::encodeName(folder_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const int folder = folderDescriptor_.isOpen() ? folderDescriptor_.get() : opened.get();
    struct stat info = {};
    for (const char* name : { noteName, olderNoteName }) {
        // AT_SYMLINK_NOFOLLOW checks the owner of a link itself, not of its target; the first note
        // of either name owned by another user yields the message with their user id.
        if (folder >= 0 && ::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && info.st_uid != ::getuid())
            return QStringLiteral("it runs as another user (user id %1), whose windows this start cannot reach")
                .arg(info.st_uid);
    }
    return {};
}
