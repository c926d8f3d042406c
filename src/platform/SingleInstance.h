#pragma once

#include "platform/SceneRequest.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <vector>

class QLocalServer;
class QLocalSocket;
class QLockFile;

// One running application per user. The first start listens on a local socket with
// user-only access, in $XDG_RUNTIME_DIR or else in a 0700 folder of ours in the temporary
// folder (used only while it is ours with that mode); a lock file beside it makes two
// first starts settle on one. Later starts hand their requests over and end.
//
// The wire: one JSON object per line, at most 64 KiB, each answered with one line,
// {"ok":true} or {"ok":false,"error":TEXT}. Any local process may connect, so the server
// accepts only peers of its own user, only known request kinds and only existing regular
// files; everything else is refused with an error answer and a log line.
//
// Main thread only.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 maximumLineLength = 64 * 1024;
    static constexpr int answerTimeoutMs = 5000;

    struct Claim {
        enum class Outcome { primary, handedOver, failed };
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

    // Under the lock: connects to a running instance (handedOver), or removes a socket
    // nobody answers and listens on it (primary).
    Claim claim();
    // Sends the requests to the running instance found by claim() and waits for every
    // answer; the first refusal is returned. With no requests, asks it to show its window.
    Answer handOver(const std::vector<SceneRequest>& requests);
    bool isListening() const;

    // The user a connected Unix socket's peer runs as (SO_PEERCRED).
    static std::optional<uid_t> peerUid(qintptr socketDescriptor);
    // The user whose peers are accepted (this process's by default).
    void setExpectedUidForTesting(uid_t uid) { expectedUid_ = uid; }

signals:
    void requestReceived(const SceneRequest& request);
    // A later start without requests: the window should come to the front.
    void showRequested();

private:
    void acceptConnections();
    void readLines(QLocalSocket* socket);
    QByteArray answerFor(const QByteArray& line);

    QString socketPath_;
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<QLocalServer> server_;
    std::unique_ptr<QLocalSocket> client_;
    uid_t expectedUid_;
};
