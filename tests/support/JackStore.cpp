/*
 * Helpers around libjack's per-user store folder in /dev/shm: checking that the mount is the
 * test's own, removing the folder, and jamming it. jam() runs jack_lsp under strace with a long
 * delay injected at the entry of its openat of metadata.db. It polls the traced children's /proc
 * entries until one is seen waiting in that open and kills it there. Then it checks that a fresh
 * client no longer ends. Every client here starts with JACK_NO_START_SERVER, so none of them
 * starts a server.
 */
#include "support/JackStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

QString storeFolder() { return QStringLiteral("/dev/shm/jack_db-%1").arg(::getuid()); }

QProcessEnvironment withoutServer()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("JACK_NO_START_SERVER", "1");
    return environment;
}

// A client that finds no server; true when it ended within waitMs.
bool clientEnds(int waitMs)
{
    QProcess lister;
    lister.setProcessEnvironment(withoutServer());
    // Pointed at a server name that no test starts, the client ends on its own once it finds no
    // server. One that does not end within waitMs is killed and counts as stuck.
    lister.start("jack_lsp", { "-s", "veltoro-no-server-here" });
    if (!lister.waitForStarted(10000))
        return false;
    if (lister.waitForFinished(waitMs))
        return true;
    lister.kill();
    lister.waitForFinished(5000);
    return false;
}

// The processes whose parent is `pid`.
QList<pid_t> childrenOf(qint64 pid)
{
    QList<pid_t> children;
    // Each thread of the process has its own children file, so all of them are read to catch
    // children forked from any thread.
    for (const QString& task :
        QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile list(QStringLiteral("/proc/%1/task/%2/children").arg(pid).arg(task));
        if (!list.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& child : list.readAll().simplified().split(' '))
            if (!child.isEmpty())
                children << static_cast<pid_t>(child.toLong());
    }
    return children;
}

// Whether the process waits at the entry of its open of `path` (held there by strace).
bool waitsInItsOpenOf(pid_t pid, const QByteArray& path)
{
    QFile call(QStringLiteral("/proc/%1/syscall").arg(pid));
    if (!call.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> fields = call.readAll().simplified().split(' ');
    bool ok = false;
    // In /proc/<pid>/syscall the first field is the syscall number and the next ones are its
    // arguments, so for openat the third field is the address of the path.
    if (fields.size() < 3 || fields[0].toLong() != SYS_openat)
        return false;
    const quint64 address = fields[2].toULongLong(&ok, 16);
    if (!ok)
        return false;
    QFile memory(QStringLiteral("/proc/%1/mem").arg(pid));
    if (!memory.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || !memory.seek(static_cast<qint64>(address)))
        return false;
    // Reading one byte past the path and requiring a NUL there makes this an exact match rather
    // than a prefix of a longer name.
    const QByteArray named = memory.read(path.size() + 1);
    return named == path + '\0';
}

} // namespace

bool JackStore::isTheTestsOwn()
{
    QFile mounts(QStringLiteral("/proc/self/mountinfo"));
    if (!mounts.open(QIODevice::ReadOnly))
        return false;
    bool own = false;
    for (const QByteArray& line : mounts.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // In a mountinfo line the fifth field is the mount point. After the lone "-" come the
        // filesystem type and then the source, so separator + 2 is the source.
        const qsizetype separator = fields.indexOf("-");
        // The last mount on /dev/shm counts.
        if (fields.size() > 4 && fields[4] == "/dev/shm" && separator > 0 && separator + 2 < fields.size())
            own = fields[separator + 2] == "veltoro-shm";
    }
    return own;
}

void JackStore::remove() { QDir(storeFolder()).removeRecursively(); }

bool JackStore::jam(QString* why)
{
    auto refuse = [why](const QString& reason) {
        *why = reason;
        return false;
    };
    if (!isTheTestsOwn())
        return refuse(QStringLiteral("/dev/shm is not the test program's own: the store is every JACK program's"));
    if (QStandardPaths::findExecutable("strace").isEmpty() || QStandardPaths::findExecutable("jack_lsp").isEmpty())
        return refuse(QStringLiteral("strace and jack_lsp (Debian's strace and jackd2) are needed"));
    // The store and its database, made by a client that ends as clients do.
    if (!clientEnds(10000))
        return refuse(QStringLiteral("a JACK client does not end even before the store was locked"));
    QProcess held;
    held.setProcessEnvironment(withoutServer());
    // delay_enter is in microseconds, so the matching openat waits 60 seconds at its entry. The -P
    // option limits tracing to the database path.
    held.start("strace",
        { "-f", "-qq", "-o", "/dev/null", "-P", storeFolder() + "/metadata.db", "-e", "trace=openat", "-e",
            "inject=openat:delay_enter=60000000", "jack_lsp", "-s", "veltoro-no-server-here" });
    if (!held.waitForStarted(10000))
        return refuse(QStringLiteral("strace did not start"));
    // The client waits in its open of the database, the lock held, once it is there.
    const QByteArray database = QFile::encodeName(storeFolder() + "/metadata.db");
    QElapsedTimer waited;
    waited.start();
    bool holding = false;
    while (!holding && !waited.hasExpired(30000) && held.state() == QProcess::Running) {
        for (const pid_t client : childrenOf(held.processId()))
            holding = holding || waitsInItsOpenOf(client, database);
        if (!holding)
            QThread::msleep(20);
    }
    // The client is killed before strace, while it is still held inside the open. Whether or not
    // the loop saw it held, the check below decides the result.
    for (const pid_t client : childrenOf(held.processId()))
        ::kill(client, SIGKILL);
    held.kill();
    held.waitForFinished(10000);
    if (clientEnds(2000))
        return refuse(QStringLiteral("the store did not stay locked"));
    return true;
}
