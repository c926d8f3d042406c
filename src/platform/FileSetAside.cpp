/*
 * Renames an unreadable file and its companions to a free timestamped name, trying numbered names
 * until every member of the set is free, and logs the outcome. Renames go through
 * FileSystem::renameNoReplace, so an existing copy is never overwritten.
 */
#include "platform/FileSetAside.h"

#include "platform/FileSystem.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

Q_LOGGING_CATEGORY(lcSetAside, "veltoro.files")

namespace {

bool present(const QString& path)
{
    const QFileInfo info(path);
    // A dangling symbolic link counts as present, since exists() follows the link and would miss
    // it.
    return info.exists() || info.isSymLink();
}

bool renameNoReplace(const QString& from, const QString& to) { return FileSystem::renameNoReplace(from, to); }

} // namespace

QString FileSetAside::setAside(const QString& path, const QStringList& companions)
{
    if (!present(path)) {
        qCWarning(lcSetAside).noquote() << QStringLiteral("“%1” is not there to be set aside.").arg(path);
        return {};
    }
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString base = path + QStringLiteral(".unreadable-") + stamp;
    for (int n = 1;; ++n) {
        // With path "a.db" this tries "a.db.unreadable-<stamp>", then "a.db.unreadable-<stamp>-2",
        // and so on.
        const QString target = n == 1 ? base : base + QLatin1Char('-') + QString::number(n);
        // A number is taken when the target or any companion target exists, so the whole set
        // shares one number.
        bool taken = present(target);
        for (const QString& suffix : companions)
            taken = taken || present(target + suffix);
        if (taken)
            continue;
        for (const QString& suffix : companions) {
            // A companion that fails to move is logged but does not stop the main file from
            // moving.
            if (present(path + suffix) && !renameNoReplace(path + suffix, target + suffix))
                qCWarning(lcSetAside).noquote()
                    << QStringLiteral("“%1” could not be set aside: %2")
                           .arg(path + suffix, QString::fromLocal8Bit(std::strerror(errno)));
        }
        if (renameNoReplace(path, target)) {
            qCWarning(lcSetAside).noquote()
                << QStringLiteral("The unreadable file “%1” was set aside as “%2”.").arg(path, target);
            return target;
        }
        // Someone took the name since it was checked: try the next one.
        if (errno == EEXIST)
            continue;
        // Any failure other than a taken name ends the attempt with an empty result.
        qCWarning(lcSetAside).noquote() << QStringLiteral("The unreadable file “%1” could not be set aside: %2")
                                               .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return {};
    }
}
