#include "platform/FilesInProgress.h"

#include "platform/FileSystem.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <mutex>

namespace {

std::mutex inProgressMutex;
QSet<QString>& inProgress()
{
    static QSet<QString> paths;
    return paths;
}

QString key(const QString& path) { return QDir::cleanPath(path); }

// The path with the folders on its way resolved, its last component as it is (a link
// there stays the link); the path itself when its folder cannot be resolved.
QString throughLinkedFolders(const QString& path)
{
    const QFileInfo info(FileSystem::standardizedPath(path));
    const QString folder = QFileInfo(info.path()).canonicalFilePath();
    return folder.isEmpty() ? info.filePath() : folder + QLatin1Char('/') + info.fileName();
}

bool atOrBelow(const QString& file, const QString& folder)
{
    return FileSystem::pathsEqual(file, folder) || FileSystem::liesBelow(file, folder);
}

} // namespace

bool FilesInProgress::add(const QString& path)
{
    std::lock_guard lock(inProgressMutex);
    const QString claimed = key(path);
    if (inProgress().contains(claimed))
        return false;
    inProgress().insert(claimed);
    return true;
}

void FilesInProgress::remove(const QString& path)
{
    std::lock_guard lock(inProgressMutex);
    inProgress().remove(key(path));
}

bool FilesInProgress::contains(const QString& path)
{
    std::lock_guard lock(inProgressMutex);
    return inProgress().contains(key(path));
}

bool FilesInProgress::anyAtOrBelow(const QString& path)
{
    if (path.isEmpty())
        return false;
    QList<QString> claimed;
    {
        std::lock_guard lock(inProgressMutex);
        claimed = inProgress().values();
    }
    if (claimed.isEmpty())
        return false;
    // Resolved outside the lock: the disk may be slow, and writers claim from other threads.
    const QString resolved = throughLinkedFolders(path);
    return std::any_of(claimed.cbegin(), claimed.cend(),
        [&](const QString& file) { return atOrBelow(file, path) || atOrBelow(throughLinkedFolders(file), resolved); });
}
