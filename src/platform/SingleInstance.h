#pragma once

#include "platform/SceneRequest.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <utility>
#include <vector>

class QLocalSocket;
class QSocketNotifier;
class QTimer;

// One running application per user. The first start takes a lock (flock on
// "veltoro.socket.lock") for as long as it runs and listens on a local socket beside it
// with user-only access, in $XDG_RUNTIME_DIR or else in a 0700 folder of ours in the
// temporary folder (used only while it is ours with that mode). Later starts find the lock
// held, hand their requests over and end. The lock decides who is first: the kernel lets
// it go when its process ends, so a socket is only ever removed by a start that holds the
// lock, never because a connection failed (a stopped or busy first instance keeps its
// socket, and a later start that gets no answer says so and ends).
//
// The wire: one JSON object per line, at most 64 KiB, each answered with one line,
// {"ok":true} or {"ok":false,"error":TEXT}. Any local process may connect, so the server
// accepts only peers of its own user, only known request kinds and only existing regular
// files; everything else is refused with an error answer and a log line. A connection
// that brings no whole line for a few seconds is closed, and only a few are served at
// once (others are answered "busy"), so idle or flooding clients never use up the
// process's files; when accepting fails all the same, the socket stays and is served again.
//
// Main thread only.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 maximumLineLength = 64 * 1024;
    static constexpr int answerTimeoutMs = 5000;
    // A connection that brings no whole line for this long is closed.
    static constexpr int idleTimeoutMs = 3000;
    // Connections served at once; a further one is answered "busy" and closed.
    static constexpr int maximumConnections = 16;
    // The answer to a connection beyond the limit; the later start tries again.
    static constexpr const char* busyError = "busy";
    // The longest desktop activation token accepted from a later start.
    static constexpr int maximumTokenLength = 512;

    struct Claim {
        // primary: this start listens; handedOver: connected to the running instance;
        // unanswered: an instance runs (it holds the lock) but takes no connection;
        // failed: no single-instance hand-over is possible here (no folder, no lock file).
        enum class Outcome { primary, handedOver, unanswered, failed };
        Outcome outcome = Outcome::failed;
        QString error;
    };
    struct Answer {
        bool ok = false;
        QString error;
    };

    // The folder of the socket and its lock: $XDG_RUNTIME_DIR, else "veltoro-UID" in the
    // temporary folder, made 0700; empty (with a reason) when neither is usable.
    static QString defaultFolder(QString* error = nullptr);
    // "veltoro.socket" in the default folder.
    static QString defaultName();

    explicit SingleInstance(QString socketPath, QObject* parent = nullptr);
    ~SingleInstance() override;

    QString socketPath() const { return socketPath_; }
    QString lockPath() const { return socketPath_ + QStringLiteral(".lock"); }

    // Takes the lock and listens (primary), or connects to the instance that holds it
    // (handedOver), trying for answerTimeoutMs before giving up (unanswered).
    Claim claim();
    // Sends the requests to the running instance found by claim() and waits for every
    // answer; the first refusal is returned. With no requests, asks it to show its window.
    // The desktop's activation token of this start ($XDG_ACTIVATION_TOKEN), when there
    // is one, goes first, so that the running instance may bring its window forward.
    Answer handOver(const std::vector<SceneRequest>& requests);
    bool isListening() const;
    // Connections being served now.
    int openConnections() const { return openConnections_; }

    // The user a connected Unix socket's peer runs as (SO_PEERCRED).
    static std::optional<uid_t> peerUid(qintptr socketDescriptor);
    // The user whose peers are accepted (this process's by default).
    void setExpectedUidForTesting(uid_t uid) { expectedUid_ = uid; }
    // Shorter waits, so that tests of idle connections and silent instances end soon.
    void setTimeoutsForTesting(int answerMs, int idleMs)
    {
        answerTimeoutMs_ = answerMs;
        idleTimeoutMs_ = idleMs;
    }

signals:
    void requestReceived(const SceneRequest& request);
    // A later start without requests: the window should come to the front.
    void showRequested();
    // A later start passed the desktop's token for bringing a window forward.
    void activationTokenReceived(const QString& token);

private:
    bool listen(QString* error);
    void closeListener();
    void acceptConnections();
    void serve(int descriptor);
    void refuse(int descriptor, const QString& error);
    bool connectToRunning();
    void readLines(QLocalSocket* socket);
    QByteArray answerFor(const QByteArray& line);
    Answer sendLines(const std::vector<QByteArray>& lines);

    QString socketPath_;
    int lockDescriptor_ = -1;
    int listenDescriptor_ = -1;
    // Kept open so that a connection can still be taken (and refused) when the process
    // has no file descriptor left.
    int spareDescriptor_ = -1;
    // The socket file we made, by device and inode.
    std::optional<std::pair<dev_t, ino_t>> socketFile_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::unique_ptr<QTimer> relisten_;
    std::unique_ptr<QLocalSocket> client_;
    uid_t expectedUid_;
    int openConnections_ = 0;
    int answerTimeoutMs_ = answerTimeoutMs;
    int idleTimeoutMs_ = idleTimeoutMs;
};
