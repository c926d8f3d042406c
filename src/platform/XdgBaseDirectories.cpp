/*
 * Reads XDG folder variables, treating a relative value as unset, and rewrites the environment so
 * later readers see only absolute folders.
 */
#include "platform/XdgBaseDirectories.h"

#include <QDir>
#include <QFile>
#include <QStringList>

namespace XdgBaseDirectories {

QString folder(const char* name)
{
    const QString value = qEnvironmentVariable(name);
    return QDir::isAbsolutePath(value) ? value : QString();
}

void ignoreRelativeFolders()
{
    for (const char* name : folderVariables) {
        // A variable that is set but empty is unset too, since folder() returns empty for it.
        if (qEnvironmentVariableIsSet(name) && folder(name).isEmpty())
            qunsetenv(name);
    }
    for (const char* name : listVariables) {
        if (!qEnvironmentVariableIsSet(name))
            continue;
        // Empty pieces are skipped: "/a::b:/c" keeps "/a" and "/c". The variable is rewritten only
        // when something was dropped.
        const QStringList entries = qEnvironmentVariable(name).split(QLatin1Char(':'), Qt::SkipEmptyParts);
        QStringList kept;
        for (const QString& entry : entries) {
            if (QDir::isAbsolutePath(entry))
                kept << entry;
        }
        if (kept.isEmpty())
            qunsetenv(name);
        else if (kept != entries)
            qputenv(name, QFile::encodeName(kept.join(QLatin1Char(':'))));
    }
}

} // namespace XdgBaseDirectories
