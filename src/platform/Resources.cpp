/*
 * Finds the resource folder by trying candidate folders in order and taking the first that holds
 * MAIN_TUNER.pd.
 */
#include "platform/Resources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString Resources::directory()
{
    QStringList candidates;
    const QString fromEnvironment = qEnvironmentVariable("VELTORO_RESOURCES");
    if (!fromEnvironment.isEmpty())
        candidates << fromEnvironment;
    // applicationDirPath needs an application instance, so this candidate is skipped without one.
    if (QCoreApplication::instance())
        candidates << QCoreApplication::applicationDirPath() + "/../share/veltoro";
    candidates << QStringLiteral(VELTORO_INSTALLED_RESOURCES) << QStringLiteral(VELTORO_SOURCE_RESOURCES);
    for (const QString& candidate : candidates) {
        if (QFileInfo(candidate + "/MAIN_TUNER.pd").isFile())
            return QDir(candidate).absolutePath();
    }
    // When no candidate matches, the source tree is returned anyway; path then reports each file
    // as missing.
    return QDir(QStringLiteral(VELTORO_SOURCE_RESOURCES)).absolutePath();
}

QString Resources::path(const QString& name)
{
    const QString full = directory() + '/' + name;
    return QFileInfo::exists(full) ? full : QString();
}
