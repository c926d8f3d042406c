#include "model/FileUtilities.h"

#include "model/DatabaseService.h"
#include "model/Paths.h"
#include "platform/FilesInProgress.h"

#include <QDir>
#include <QStringList>
#include <filesystem>

namespace {

// A dangling symbolic link names something too, and so does a file another writer of
// this process has claimed but not written yet.
bool pathIsTaken(const QString& path)
{
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path.toStdString(), error))
        || FilesInProgress::contains(path);
}

// The name itself, else with " (1)", " (2)", … before its extension, until neither a file,
// a writer in progress nor `alsoTaken` claims it.
template <class Taken> QString uniquePath(const QString& fileName, const QString& folder, Taken alsoTaken)
{
    const qsizetype dot = fileName.lastIndexOf('.');
    const QString base = dot < 0 ? fileName : fileName.left(dot);
    const QString extension = dot < 0 ? QString() : fileName.mid(dot); // with its "."

    QString name = fileName;
    for (int number = 1; pathIsTaken(folder + '/' + name) || alsoTaken(name); ++number)
        name = base + " (" + QString::number(number) + ')' + extension;
    return folder + '/' + name;
}

QStringList components(const QString& path)
{
    QStringList parts = QDir::cleanPath(path).split('/', Qt::SkipEmptyParts);
    if (path.startsWith('/'))
        parts.prepend(QStringLiteral("/"));
    return parts;
}

}

QString uniqueFilePath(const QString& fileName, const QString& folder)
{
    return uniquePath(fileName, folder, [](const QString&) { return false; });
}

QString uniqueRecordingPath(const QString& fileName, const QString& folder)
{
    const Database& database = DatabaseService::shared().realm();
    const QString place = relativePath(Paths::sessions(), folder);
    return uniquePath(fileName, folder, [&](const QString& name) { return database.hasSession(place, name); });
}

QString relativePath(const QString& base, const QString& path)
{
    const QStringList baseParts = components(base);
    const QStringList pathParts = components(path);
    if (baseParts.size() > pathParts.size())
        return QString();
    for (qsizetype i = 0; i < baseParts.size(); ++i) {
        if (baseParts[i] != pathParts[i])
            return QString();
    }
    return pathParts.mid(baseParts.size()).join('/');
}
