#include "support/JackServer.h"

#include "platform/JackAudioDevice.h"
#include "support/Eventually.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

// glibc 2.36 declares these without C linkage for C++.
extern "C" {
#include <sys/pidfd.h>
}

bool JackServer::available()
{
    return !QStandardPaths::findExecutable("jackd").isEmpty() && !QStandardPaths::findExecutable("jack_wait").isEmpty();
}

JackServer::JackServer(const QString& name, int periodFrames, int captureChannels)
    : name_(name)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("JACK_NO_AUDIO_RESERVATION", "1");
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    // The server ends with the test process, also when a test crashes it.
    process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    process_.start("jackd",
        { "-n", name_, "-d", "dummy", "-r", "44100", "-p", QString::number(periodFrames), "-C",
            QString::number(captureChannels) });
    if (!process_.waitForStarted(60000))
        return;
    pidfd_ = ::pidfd_open(static_cast<pid_t>(process_.processId()), 0);
    QProcess wait;
    wait.setProcessEnvironment(environment);
    wait.start("jack_wait", { "-s", name_, "-w", "-t", "60" });
    up_ = wait.waitForFinished(65000) && wait.exitCode() == 0 && process_.state() == QProcess::Running;
}

JackServer::~JackServer()
{
    // A test that ends with the server still running ends with it in the order its clients
    // expect: our clients' closes first, then the server. Bounded, as a close on a server that
    // never answers again may never end.
    if (process_.state() != QProcess::NotRunning) {
        resume();
        eventually::waitFor([] { return JackAudioDevice::pendingClosesForTesting() == 0; }, 60000);
    }
    stop();
    if (const int pidfd = pidfd_.exchange(-1); pidfd >= 0)
        ::close(pidfd);
}

QString JackServer::output() { return QString::fromLocal8Bit(process_.readAll()); }

bool JackServer::stop() { return end(false); }

bool JackServer::kill() { return end(true); }

bool JackServer::end(bool kill)
{
    if (process_.state() == QProcess::NotRunning)
        return true;
    resume();
    if (kill)
        process_.kill();
    else
        process_.terminate();
    bool ended = process_.waitForFinished(10000);
    if (!ended) {
        // Only a server that does not end on SIGTERM is killed.
        process_.kill();
        ended = process_.waitForFinished(5000);
    }
    // The semaphores its clients leave when they cannot say goodbye.
    const QDir shared(QStringLiteral("/dev/shm"));
    for (const QString& name : shared.entryList({ QStringLiteral("jack_sem.*_%1_*").arg(name_) }, QDir::Files))
        QFile::remove(shared.filePath(name));
    return ended;
}

void JackServer::stopOnceClientsClosed(const std::function<void()>& closeOwnClients)
{
    ASSERT_EVENTUALLY(JackAudioDevice::pendingClosesForTesting() == 0, 60000);
    if (closeOwnClients)
        closeOwnClients();
    stop();
}

void JackServer::suspend()
{
    if (const int pidfd = pidfd_.load(); pidfd >= 0)
        ::pidfd_send_signal(pidfd, SIGSTOP, nullptr, 0);
}

void JackServer::resume()
{
    if (const int pidfd = pidfd_.load(); pidfd >= 0)
        ::pidfd_send_signal(pidfd, SIGCONT, nullptr, 0);
}
