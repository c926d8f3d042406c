#pragma once

#include <QProcess>
#include <csignal>
#include <sys/types.h>

// Sends a signal to a child process only while it runs. Once it has ended, QProcess gives 0
// for its id, and kill(0, ...) signals the caller's whole process group: the test program,
// and the ctest that runs it. While QProcess still reports the child running it has not
// reaped it, so the id is the child's and no other process's. Call on the QProcess's thread.
inline bool signalIfRunning(const QProcess& process, int signal)
{
    const qint64 id = process.processId();
    return process.state() == QProcess::Running && id > 0 && ::kill(static_cast<pid_t>(id), signal) == 0;
}
