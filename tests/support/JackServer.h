#pragma once

#include <QProcess>
#include <QString>
#include <atomic>
#include <functional>

// A JACK server of the test's own (the dummy driver, paced in real time), for tests of a
// stream whose server goes away. It is stopped with SIGTERM, and killed only where a server
// of the same name starts again after it: a killed server keeps its place in JACK's
// registry, which holds eight, until then.
class JackServer {
public:
    // jackd and jack_wait (Debian's jackd2) are installed.
    static bool available();

    // Starts the server, with periods of that many frames and that many capture ports of its
    // own (none: a server without a microphone), and waits until it takes clients.
    explicit JackServer(const QString& name, int periodFrames = 256, int captureChannels = 2);
    // Stops a server still running once our streams' closes have ended (see
    // stopOnceClientsClosed); the test's own clients, made after it, are gone by then.
    ~JackServer();
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    bool isUp() const { return up_; }
    const QString& name() const { return name_; }
    // What the server wrote so far.
    QString output();
    // Ends the server as when it is stopped by its user; true once it has ended.
    bool stop();
    // Ends it with SIGKILL, as in a crash; true once it has ended.
    bool kill();
    // Ends the server the way a test ends with it: once our streams' clients have closed (a
    // stop leaves a close of more than a moment to a thread of its own) and then the test's
    // own clients (closeOwnClients), while the server still runs. libjack deadlocks when
    // clients close beside each other after their server stopped, and the process hangs.
    void stopOnceClientsClosed(const std::function<void()>& closeOwnClients = {});
    // Stops the server's process (SIGSTOP) and lets it go on (SIGCONT): a server starved
    // of the processor, which calls no client meanwhile. A suspended server is let go on
    // before it is stopped. Safe from any thread.
    void suspend();
    void resume();

private:
    bool end(bool kill);

    QString name_;
    QProcess process_;
    // The server's process as a descriptor: a signal through it never reaches another process
    // that got its id once it ended.
    std::atomic<int> pidfd_ { -1 };
    bool up_ = false;
};
