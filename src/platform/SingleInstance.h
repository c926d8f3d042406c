#pragma once

#include "platform/SceneRequest.h"

#include <QByteArray>
#include <QElapsedTimer>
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
// socket, and a later start that gets no answer says so and ends). A start that holds the
// lock keeps it for its whole life, also when it cannot listen (a runtime folder whose
// path is too long for a socket address): it then writes why into the lock file, and later
// starts that find the lock held read it and end at once, saying so. The lock is only ever
// a regular file of ours: a start that cannot hold it (a link, never followed, a folder,
// another user's file, no folder for it) has no way to know who is first, so it hands over
// to an instance that answers or else does not run. This lock only meets starts with the
// same runtime folder; LibraryLock keeps one instance on a library whatever the folder, and
// a start that cannot use its runtime folder may still run alone when it holds that one.
//
// The wire: one JSON object per line, at most 64 KiB, each answered with one line,
// {"ok":true} or {"ok":false,"error":TEXT}. Any local process may connect, so the server
// accepts only peers of its own user, only known request kinds and files only by absolute
// paths (the import checks each file where it opens it, never blocking on it, and names
// one it cannot open in the window); everything else is refused with an error answer and
// a log line. A connection has
// a few seconds from being accepted for its whole request, however it trickles in; only a
// few are served at once, and with every place taken a new connection takes the place of
// the oldest one that has had its share of time, or else is answered "busy" (and its
// start asks again). So slow, idle or flooding clients never keep a later start out nor
// use up the process's files; when accepting fails all the same, the socket stays and is
// served again.
//
// Main thread only.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 maximumLineLength = 64 * 1024;
    // How long a later start waits for the running instance's answers, asking again
    // while it is busy: longer than a connection may last, so that a place comes free.
    static constexpr int answerTimeoutMs = 5000;
    // A connection is closed this long after it was accepted, whatever it still sends.
    static constexpr int requestDeadlineMs = 2000;
    // Connections served at once.
    static constexpr int maximumConnections = 16;
    // With every place taken, a new connection takes the place of the oldest one once that
    // one has been served this long (a later start needs a few milliseconds).
    static constexpr int placeKeptMs = 500;
    // The answer to a connection that finds no place; the later start tries again.
    static constexpr const char* busyError = "busy";
    // The longest desktop activation token accepted from a later start.
    static constexpr int maximumTokenLength = 512;

    struct Claim {
        // primary: this start holds the lock for its whole life; `error` then says why it
        // listens on no socket, when it cannot (later starts cannot hand over to it);
        // handedOver: connected to the running instance;
        // unanswered: an instance runs (it holds the lock) but takes no connection;
        // unreachable: an instance runs but has said it listens on no socket;
        // refused: this start cannot hold the lock and no instance answers: whether one
        // runs in this runtime folder cannot be known, so this start must not run unless
        // it holds its library's lock (LibraryLock).
        // For a start that must end, `error` is what to tell the user, with what to do.
        enum class Outcome { primary, handedOver, unanswered, unreachable, refused };
        Outcome outcome = Outcome::refused;
        QString error;
        // refused: the cause alone, without what to do about it.
        QString cause;
    };
    // Whether a start that takes the lock listens at once, or once startListening() is
    // called (after it has taken what else it needs, so that no later start hands over to
    // a start that is about to end).
    enum class Listening { now, later };
    struct Answer {
        bool ok = false;
        QString error;
        // The requests were sent but not answered in time (a stopped or very busy
        // instance): it may still act on them once it runs again.
        bool mayStillAct = false;
        // What a start that ends on this answer tells the musician.
        QString title() const;
        QString message() const;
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
    // (handedOver), trying for answerTimeoutMs before giving up (unanswered), unless that
    // instance has said it listens on no socket (unreachable, at once). A lock this start
    // cannot hold is never used: an instance that answers takes the requests all the
    // same, else the claim is refused.
    Claim claim(Listening listening = Listening::now);
    // The primary start's socket, after claim(Listening::later): empty when it listens,
    // else why it cannot (written into the lock file for later starts, as claim() does).
    QString startListening();
    // Connects to the instance at this socket path, which a file on disk named: only to a
    // socket file of this user, only when the process listening there is `pid`, and never
    // waiting. Then handOver() sends to it.
    bool connectToHolder(pid_t pid);
    // Sends the requests to the running instance found by claim() and waits for every
    // answer; the first refusal is returned. With no requests, asks it to show its window.
    // The desktop's activation token of this start ($XDG_ACTIVATION_TOKEN), when there
    // is one, goes first, so that the running instance may bring its window forward.
    Answer handOver(const std::vector<SceneRequest>& requests);
    bool isListening() const;
    // Connections being served now.
    int openConnections() const { return int(served_.size()); }

    // The user a connected Unix socket's peer runs as (SO_PEERCRED).
    static std::optional<uid_t> peerUid(qintptr socketDescriptor);
    // The longest text of another process's that a message quotes.
    static constexpr int maximumQuotedLength = 200;
    // Text another process wrote, made fit to quote in a message: its first line that
    // holds anything, with control and format characters (terminal escapes) replaced, at
    // most maximumQuotedLength characters.
    static QString oneLine(const QString& text);
    // The user whose peers are accepted (this process's by default).
    void setExpectedUidForTesting(uid_t uid) { expectedUid_ = uid; }
    // Other waits, so that tests of slow connections and silent instances end soon.
    void setTimeoutsForTesting(int answerMs, int requestMs, int placeKeptMs = SingleInstance::placeKeptMs)
    {
        answerTimeoutMs_ = answerMs;
        requestDeadlineMs_ = requestMs;
        placeKeptMs_ = placeKeptMs;
    }

signals:
    void requestReceived(const SceneRequest& request);
    // A later start without requests: the window should come to the front.
    void showRequested();
    // A later start passed the desktop's token for bringing a window forward.
    void activationTokenReceived(const QString& token);

private:
    struct Served {
        QLocalSocket* socket;
        QElapsedTimer since;
    };
    // The lock file opened without following a link; -1 with the cause and the remedy
    // otherwise.
    int openLock(QString* cause, QString* remedy) const;
    // A start that cannot hold the lock: handed over to an instance that answers, else refused.
    Claim withoutLock(const QString& cause, const QString& remedy);
    // What the lock's holder wrote there: why it listens on no socket (empty when it does).
    QString holderNote() const;
    void writeNote(const QString& note);
    bool listen(QString* error);
    void closeListener();
    void acceptConnections();
    void serve(int descriptor);
    // Ends a connection being served, with a last error answer when one is given.
    void endServing(QLocalSocket* socket, const QString& error);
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
    // In the order they were accepted.
    std::vector<Served> served_;
    int answerTimeoutMs_ = answerTimeoutMs;
    int requestDeadlineMs_ = requestDeadlineMs;
    int placeKeptMs_ = placeKeptMs;
};
