/*
 * A process-wide registry, guarded by one mutex, maps each live LogCapture to its lines. The first
 * capture installs captureHandler, and the last one to go restores the handler that was there
 * before.
 */
#include "support/LogCapture.h"

#include <QHash>
#include <QMutex>

namespace {
// Every live capture's lines; the handler is ours while any capture lives.
QMutex captureMutex;
QHash<const LogCapture*, QStringList> captures;
QtMessageHandler previousHandler = nullptr;

void captureHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    {
        QMutexLocker lock(&captureMutex);
        // Every live capture gets every message. Only fatal messages reach the previous handler,
        // so other output is not printed while any capture lives.
        for (QStringList& lines : captures)
            lines.append(message);
    }
    if (type == QtFatalMsg && previousHandler)
        previousHandler(type, context, message);
}
} // namespace

LogCapture::LogCapture()
{
    QMutexLocker lock(&captureMutex);
    if (captures.isEmpty())
        previousHandler = qInstallMessageHandler(captureHandler);
    captures.insert(this, {});
}

LogCapture::~LogCapture()
{
    QMutexLocker lock(&captureMutex);
    captures.remove(this);
    if (captures.isEmpty())
        qInstallMessageHandler(previousHandler);
}

QStringList LogCapture::lines() const
{
    QMutexLocker lock(&captureMutex);
    return captures.value(this);
}

int LogCapture::count(const QString& line) const { return int(lines().count(line)); }

bool LogCapture::containsText(const QString& text) const
{
    for (const QString& line : lines()) {
        if (line.contains(text))
            return true;
    }
    return false;
}
