/*
 * Turns SIGTERM, SIGINT and SIGHUP into a byte written on one end of a non-blocking socket pair; a
 * notifier on the other end drains it in the event loop and quits the application there.
 */
#include "platform/UnixSignalQuit.h"

#include "platform/Log.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = { -1, -1 };

void onSignal(int signalNumber)
{
    const char byte = static_cast<char>(signalNumber);
    // Only async-signal-safe calls here; a full pipe means a quit is already pending.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &byte, 1);
}

} // namespace

bool UnixSignalQuit::install()
{
    // A second call finds the pair made and changes nothing.
    if (signalPipe[0] >= 0)
        return true;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0) {
        qCWarning(lcApp) << "no signal pipe; signals end the application at once";
        return false;
    }
    auto* notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char byte = 0;
        // Reads every pending byte, so several signals give one quit; the log names the last
        // signal read.
        while (::read(signalPipe[1], &byte, 1) > 0) { }
        qCInfo(lcApp).noquote() << "signal" << int(byte) << "received: quitting";
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls that the handler interrupts resume rather than fail.
    action.sa_flags = SA_RESTART;
    for (int signalNumber : { SIGTERM, SIGINT, SIGHUP })
        ::sigaction(signalNumber, &action, nullptr);
    return true;
}
