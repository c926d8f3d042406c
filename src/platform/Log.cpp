/*
 * Defines the application's logging categories. Once asked, it installs a handler that writes each
 * formatted message to a copy of the starting standard error.
 */
#include "platform/Log.h"

#include <QByteArray>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcPd, "veltoro.pd")
Q_LOGGING_CATEGORY(lcPdSend, "veltoro.pd.send", QtInfoMsg)
Q_LOGGING_CATEGORY(lcAudio, "veltoro.audio")
Q_LOGGING_CATEGORY(lcApp, "veltoro.app")

namespace {

// -1 until keepLogOnStartingStderr succeeds; after that it also blocks a second install.
int startingStderr = -1;

void writeToStartingStderr(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const QByteArray line = qFormatLogMessage(type, context, message).toLocal8Bit() + '\n';
    // Loops over partial writes; an error or a zero-byte write drops the rest of the line.
    for (qsizetype written = 0; written < line.size();) {
        const ssize_t n
            = ::write(startingStderr, line.constData() + written, static_cast<size_t>(line.size() - written));
        if (n <= 0)
            break;
        written += n;
    }
    // A fatal message still ends the process after its line is written.
    if (type == QtFatalMsg)
        std::abort();
}

} // namespace

void keepLogOnStartingStderr()
{
    if (startingStderr >= 0)
        return;
    // F_DUPFD_CLOEXEC with 3 gives a copy numbered 3 or above, never 0 to 2, which is not passed
    // on through exec. If the copy fails, Qt's handler stays in place.
    startingStderr = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (startingStderr >= 0)
        qInstallMessageHandler(writeToStartingStderr);
}
