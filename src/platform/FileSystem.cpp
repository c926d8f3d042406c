/*
 * Wraps POSIX and std::filesystem calls for the library's file work, turning errno values into the
 * system's texts. remove, move and createDirectory first consult a mutex-guarded list of planned
 * failures that tests fill with failForTesting and empty with clearFailuresForTesting. Path
 * helpers compare paths after making them absolute and cleaned, component by component. The
 * opening and checking helpers look at an item's type before anything reads it.
 */
#include "platform/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// One planned failure: the errno to report for an operation, on every path when path is empty.
struct PlannedFailure {
    FileSystem::Operation operation;
    int code;
    QString path;
};

std::mutex failuresMutex;
std::vector<PlannedFailure> failures;

// The planned errno for this operation on this path, or 0.
int plannedFailure(FileSystem::Operation operation, const QString& path)
{
    std::lock_guard lock(failuresMutex);
    for (const PlannedFailure& failure : failures) {
        // The first matching entry wins, so an earlier plan for the same operation and path hides
        // a later one.
        if (failure.operation == operation && (failure.path.isEmpty() || FileSystem::pathsEqual(failure.path, path)))
            return failure.code;
    }
    return 0;
}

QString cannotReadText(const QString& name, int code)
{
    return QStringLiteral("“%1” cannot be read: %2").arg(name, FileSystem::errorDescription(code));
}

QString notRegularText(const QString& name, mode_t mode)
{
    return S_ISDIR(mode) ? QStringLiteral("“%1” is a folder, not a file.").arg(name)
                         : QStringLiteral("“%1” is not a regular file.").arg(name);
}

// Returns false so callers can return its result directly; error gets the system text only when
// one was asked for.
bool fail(int code, QString* error)
{
    if (error)
        *error = FileSystem::errorDescription(code);
    return false;
}

QStringList components(const QString& path)
{
    // Skipping empty parts drops the leading slash and any doubled ones, so "/" gives no
    // components and "/A/B" gives "A" and "B".
    return FileSystem::standardizedPath(path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

std::filesystem::path nativePath(const QString& path) { return std::filesystem::path(path.toStdString()); }

}

bool FileSystem::exists(const QString& path)
{
    struct stat status;
    // lstat does not follow a link, so a dangling one still counts; an empty path is never there.
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

bool FileSystem::renameNoReplace(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL or ENOSYS mean the flag is not supported here; any other failure is final and leaves
    // errno from renameat2.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without RENAME_NOREPLACE: look first, then rename.
    if (exists(to)) {
        errno = EEXIST;
        return false;
    }
    return std::rename(source.constData(), target.constData()) == 0;
}

bool FileSystem::openRegularFile(QFile& file, QString* error)
{
    const QString path = file.fileName();
    const QString name = QFileInfo(path).fileName();
    // Shadows the file-level fail: this one takes a finished text rather than an errno.
    auto fail = [&](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    // O_NONBLOCK: opening a named pipe with no writer returns at once instead of waiting for one.
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return fail(cannotReadText(name, errno));
    struct stat status { };
    // fstat checks what was actually opened, not the path again. When fstat fails, status stays
    // zeroed, so the text says the item is not a regular file.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return fail(notRegularText(name, status.st_mode));
    }
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    // With AutoCloseHandle the QFile closes the descriptor once open succeeds; until then it is
    // still this function's to close.
    if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return fail(QStringLiteral("“%1” cannot be read: %2").arg(name, file.errorString()));
    }
    return true;
}

bool FileSystem::canReadRegularFile(const QString& path, QString* error)
{
    QFile file(path);
    return openRegularFile(file, error);
}

bool FileSystem::isRegularFile(const QString& path, QString* error)
{
    // A path ending in a slash has no file name, so the whole path names the item in messages.
    const QString name = QFileInfo(path).fileName().isEmpty() ? path : QFileInfo(path).fileName();
    struct stat status { };
    QString text;
    // stat follows a link to its target; an empty path is reported as ENOENT without a call.
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &status) != 0)
        text = cannotReadText(name, path.isEmpty() ? ENOENT : errno);
    else if (!S_ISREG(status.st_mode))
        text = notRegularText(name, status.st_mode);
    else
        return true;
    if (error)
        *error = text;
    return false;
}

bool FileSystem::isDeletable(const QString& path)
{
    if (!exists(path))
        return false;
    // Removing needs write and search permission on the containing folder, not on the item itself.
    const QString parent = QFileInfo(standardizedPath(path)).path();
    return ::access(QFile::encodeName(parent).constData(), W_OK | X_OK) == 0;
}

bool FileSystem::remove(const QString& path, QString* error)
{
    // A planned failure is reported before the path is even checked, so it applies to an empty
    // path too.
    if (const int code = plannedFailure(Operation::remove, path))
        return fail(code, error);
    if (path.isEmpty())
        return fail(ENOENT, error);
    std::error_code code;
    // remove_all removes a symbolic link itself, never what it points to.
    std::filesystem::remove_all(nativePath(path), code);
    // remove_all reports no error for a path that names nothing, so removing a missing item
    // succeeds.
    if (code) {
        if (error)
            *error = QString::fromStdString(code.message());
        return false;
    }
    return true;
}

bool FileSystem::move(const QString& from, const QString& to, QString* error)
{
    if (const int code = plannedFailure(Operation::move, from))
        return fail(code, error);
    if (from.isEmpty() || to.isEmpty())
        return fail(ENOENT, error);
    const QByteArray source = QFile::encodeName(from);
    const QByteArray destination = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, destination.constData(), RENAME_NOREPLACE) == 0)
        return true;
    const int code = errno;
    if (code != EINVAL && code != ENOSYS)
        return fail(code, error);
    // A file system without the flag: check first, then rename (a small window, but
    // the library is only changed from the main thread).
    if (exists(to))
        return fail(EEXIST, error);
    // rename(2) would replace an empty directory at the destination; the exists check above
    // refuses that first.
    if (::rename(source.constData(), destination.constData()) != 0)
        return fail(errno, error);
    return true;
}

bool FileSystem::createDirectory(const QString& path, QString* error)
{
    if (const int code = plannedFailure(Operation::createDirectory, path))
        return fail(code, error);
    if (path.isEmpty())
        return fail(ENOENT, error);
    std::error_code code;
    std::filesystem::create_directories(nativePath(path), code);
    if (code) {
        if (error)
            *error = QString::fromStdString(code.message());
        return false;
    }
    // An existing item that is not a folder is refused with EEXIST even when create_directories
    // reported nothing.
    if (!QFileInfo(path).isDir())
        return fail(EEXIST, error);
    return true;
}

std::optional<QDateTime> FileSystem::creationDate(const QString& path)
{
    struct statx status;
    // AT_SYMLINK_NOFOLLOW reports on a link itself, not on its target.
    if (path.isEmpty()
        || ::statx(
               AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &status)
            != 0)
        return std::nullopt;
    // The birth time is used only when the mask says the file system supplied it.
    const struct statx_timestamp& time = (status.stx_mask & STATX_BTIME) ? status.stx_btime : status.stx_mtime;
    // Whole seconds to milliseconds plus truncated nanoseconds: 2 s and 345,678,901 ns give 2,345
    // ms.
    return QDateTime::fromMSecsSinceEpoch(qint64(time.tv_sec) * 1000 + time.tv_nsec / 1000000);
}

QString FileSystem::standardizedPath(const QString& path)
{
    if (path.isEmpty())
        return {};
    // A relative path is made absolute against the current working directory before cleaning.
    return QDir::cleanPath(QDir(path).absolutePath());
}

bool FileSystem::pathsEqual(const QString& first, const QString& second)
{
    // An empty path equals nothing, not even another empty path.
    return !first.isEmpty() && !second.isEmpty() && standardizedPath(first) == standardizedPath(second);
}

bool FileSystem::liesBelow(const QString& path, const QString& folder)
{
    if (path.isEmpty() || folder.isEmpty())
        return false;
    const QStringList own = components(path);
    const QStringList outer = components(folder);
    // Equal or shallower depth cannot be below, so a folder is never below itself.
    if (own.size() <= outer.size())
        return false;
    for (qsizetype i = 0; i < outer.size(); ++i) {
        // Whole components are compared: "/A/B 2/x" against "/A/B" fails at "B 2" versus "B".
        if (own[i] != outer[i])
            return false;
    }
    return true;
}

bool FileSystem::isDirectChild(const QString& path, const QString& folder)
{
    // Exactly one component deeper: "/A/B/c" is a direct child of "/A/B", "/A/B/c/d" is not.
    return liesBelow(path, folder) && components(path).size() == components(folder).size() + 1;
}

QString FileSystem::kindOfItem(mode_t mode)
{
    if (S_ISLNK(mode))
        return QStringLiteral("a symbolic link");
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    return QStringLiteral("not a regular file");
}

QString FileSystem::errorDescription(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

void FileSystem::failForTesting(Operation operation, int code, const QString& path)
{
    std::lock_guard lock(failuresMutex);
    failures.push_back({ operation, code, path });
}

void FileSystem::clearFailuresForTesting()
{
    std::lock_guard lock(failuresMutex);
    failures.clear();
}
