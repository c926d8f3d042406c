#pragma once

#include <QDir>
#include <QString>

// Where a screenshot test writes NAME.png: a folder of its own under the build's test
// output, made when missing.
inline QString screenshotPath(const QString& folder, const QString& name)
{
    const QString path = QStringLiteral(VELTORO_TEST_OUTPUT_DIR) + '/' + folder;
    QDir().mkpath(path);
    return path + '/' + name + ".png";
}
