#include "platform/FilesInProgress.h"

#include <QDir>
#include <QSet>
#include <mutex>

namespace {

std::mutex inProgressMutex;
QSet<QString>& inProgress()
{
    static QSet<QString> paths;
    return paths;
}

QString key(const QString& path) { return QDir::cleanPath(path); }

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
