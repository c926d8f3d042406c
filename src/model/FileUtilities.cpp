#include "model/FileUtilities.h"

#include <QDir>
#include <QStringList>
#include <filesystem>

namespace {

// A dangling symbolic link names something too.
bool pathIsTaken(const QString& path)
{
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path.toStdString(), error));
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
    const qsizetype dot = fileName.lastIndexOf('.');
    const QString base = dot < 0 ? fileName : fileName.left(dot);
    const QString extension = dot < 0 ? QString() : fileName.mid(dot); // with its "."

    QString candidate = folder + '/' + fileName;
    for (int number = 1; pathIsTaken(candidate); ++number)
        candidate = folder + '/' + base + " (" + QString::number(number) + ')' + extension;
    return candidate;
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
