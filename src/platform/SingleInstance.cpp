#include "platform/SingleInstance.h"

#include "platform/FileSystem.h"
#include "platform/Log.h"
#include "platform/XdgBaseDirectories.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int retryIntervalMs = 50;
// How often the listener checks that its socket file is still the one it made.
constexpr int socketCheckIntervalMs = 5000;
constexpr int listenBacklog = 64;

QByteArray answerLine(const QString& error)
{
    const QJsonObject object
        = error.isEmpty() ? QJsonObject { { "ok", true } } : QJsonObject { { "ok", false }, { "error", error } };
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

// A folder we made for ourselves: a real folder (not a link), owned by us, mode 0700.
bool isPrivateFolder(const QString& path)
{
    struct stat info = {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 0777) == 0700;
}

QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

bool socketAddress(const QString& path, sockaddr_un* address)
{
    const QByteArray encoded = QFile::encodeName(path);
    if (encoded.isEmpty() || static_cast<size_t>(encoded.size()) >= sizeof address->sun_path)
        return false;
    *address = {};
    address->sun_family = AF_UNIX;
    std::memcpy(address->sun_path, encoded.constData(), static_cast<size_t>(encoded.size()));
    return true;
}

// A valid-looking activation token: printable ASCII without spaces, of a sane length.
bool isPlausibleToken(const QString& token)
{
    if (token.isEmpty() || token.size() > SingleInstance::maximumTokenLength)
        return false;
    for (const QChar c : token) {
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7f)
            return false;
    }
    return true;
}

// How every refusal of a start that cannot hold the lock begins.
const QString cannotTell = QStringLiteral("Veltoro cannot tell whether it is already running:");

// What to do when the lock's folder is the trouble.
QString folderRemedy(const QString& lockPath)
{
    return QStringLiteral("Make sure Veltoro can write in %1, or set XDG_RUNTIME_DIR to a folder of yours that it "
                          "can, then start Veltoro again.")
        .arg(QFileInfo(lockPath).path());
}

QString socketPathTooLong(const QString& path) { return QStringLiteral("the socket path %1 is too long").arg(path); }

// The socket file at a path, by device and inode; nothing when there is no socket there.
std::optional<std::pair<dev_t, ino_t>> socketFileAt(const QString& path)
{
    struct stat info = {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISSOCK(info.st_mode))
        return std::nullopt;
    return std::make_pair(info.st_dev, info.st_ino);
}

} // namespace

QString SingleInstance::defaultFolder(QString* error)
{
    // A relative one is invalid, as if unset.
    const QString runtime = XdgBaseDirectories::folder("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return runtime;
    const QString folder = QDir::temp().filePath(QStringLiteral("veltoro-%1").arg(::getuid()));
    // mkdir with 0700 fails when the name is taken; then it must be ours already.
    ::mkdir(QFile::encodeName(folder).constData(), 0700);
    if (!isPrivateFolder(folder)) {
        if (error)
            *error = QStringLiteral("%1 is not a private folder of yours").arg(folder);
        return {};
    }
    return folder;
}

QString SingleInstance::defaultName()
{
    const QString folder = defaultFolder();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("veltoro.socket"));
}

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent)
    , socketPath_(std::move(socketPath))
    , expectedUid_(::getuid())
{
}

SingleInstance::~SingleInstance()
{
    client_.reset();
    closeListener();
    if (spareDescriptor_ >= 0)
        ::close(spareDescriptor_);
    // The socket is gone before the lock goes, so the next start never meets ours; so is
    // a note of ours, so the next holder's starts never read it.
    if (lockDescriptor_ >= 0) {
        writeNote({});
        ::close(lockDescriptor_);
    }
}

bool SingleInstance::isListening() const { return listenDescriptor_ >= 0; }

SingleInstance::Claim SingleInstance::claim(Listening listening)
{
    if (socketPath_.isEmpty()) {
        QString reason;
        defaultFolder(&reason);
        return withoutLock(reason.isEmpty() ? QStringLiteral("there is no folder for its lock") : reason,
            QStringLiteral("Remove it, or set XDG_RUNTIME_DIR to a folder of yours, then start Veltoro again."));
    }
    QString cause;
    QString remedy;
    lockDescriptor_ = openLock(&cause, &remedy);
    if (lockDescriptor_ < 0)
        return withoutLock(cause, remedy);

    // No holder can listen on a path too long for a socket address; none is waited for
    // (one whose lock file is read-only cannot write a note saying so).
    sockaddr_un address;
    const QString unreachable = socketAddress(socketPath_, &address) ? QString() : socketPathTooLong(socketPath_);
    const QDeadlineTimer deadline(answerTimeoutMs_);
    for (;;) {
        if (::flock(lockDescriptor_, LOCK_EX | LOCK_NB) == 0) {
            // What a holder before us wrote no longer holds.
            writeNote({});
            // The lock is ours, yet an instance may answer on the socket: one whose lock
            // file was removed (by a cleaner of the runtime folder) holds its lock on a
            // file that is no longer there. It takes the requests; none runs beside it.
            if (connectToRunning()) {
                qCWarning(lcApp).noquote() << "an instance answers although its lock" << lockPath() << "was free";
                break;
            }
            if (listening == Listening::later)
                return { Claim::Outcome::primary, {}, {} };
            return { Claim::Outcome::primary, startListening(), {} };
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            const QString reason = QStringLiteral("cannot lock %1: %2").arg(lockPath(), systemError());
            ::close(lockDescriptor_);
            lockDescriptor_ = -1;
            return withoutLock(reason, folderRemedy(lockPath()));
        }
        // A living process holds the lock: it is the running instance. It may be starting
        // (not listening yet), quitting (the lock is about to go) or too busy to take the
        // connection; it keeps its socket either way. One that listens on no socket has
        // said so: then no wait can help.
        if (connectToRunning())
            break;
        const QString note = unreachable.isEmpty() ? holderNote() : unreachable;
        if (!note.isEmpty()) {
            ::close(lockDescriptor_);
            lockDescriptor_ = -1;
            return { Claim::Outcome::unreachable,
                QStringLiteral("Veltoro is already running, but it cannot take requests from another start: %1. "
                               "Switch to its window, or quit it and start Veltoro again.")
                    .arg(note),
                {} };
        }
        if (deadline.hasExpired())
            break;
        QThread::msleep(retryIntervalMs);
    }
    ::close(lockDescriptor_);
    lockDescriptor_ = -1;
    if (client_)
        return { Claim::Outcome::handedOver, {}, {} };
    return { Claim::Outcome::unanswered,
        QStringLiteral("Veltoro is already running but does not answer (it may be stopped or busy); "
                       "try again in a moment, or end it first"),
        {} };
}

QString SingleInstance::startListening()
{
    // The lock is kept whether or not the socket can be made: without it a later start
    // would run as a second instance on the same database.
    QString reason;
    if (listen(&reason))
        return {};
    qCWarning(lcApp).noquote() << "later starts cannot hand over:" << reason;
    writeNote(reason);
    return reason;
}

SingleInstance::Claim SingleInstance::withoutLock(const QString& cause, const QString& remedy)
{
    const QString refusal = QStringLiteral("%1 %2. %3").arg(cannotTell, cause, remedy);
    // Nobody can take this lock, so it cannot tell whether an instance runs in this
    // runtime folder. One that answers takes the requests; without one, the claim is
    // refused, and only a lock on the library itself may still let this start run.
    qCWarning(lcApp).noquote() << "cannot hold the hand-over lock:" << cause;
    if (connectToRunning())
        return { Claim::Outcome::handedOver, {}, {} };
    return { Claim::Outcome::refused, refusal, cause };
}

int SingleInstance::openLock(QString* cause, QString* remedy) const
{
    const QByteArray path = QFile::encodeName(lockPath());
    // Never through a link, and never waiting on a named pipe put in its place. A lock
    // file of ours that we may not write is still locked through a reading descriptor.
    constexpr int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int descriptor = ::open(path.constData(), O_RDWR | O_CREAT | flags, 0600);
    const QString error = systemError();
    if (descriptor < 0 && errno == EACCES)
        descriptor = ::open(path.constData(), O_RDONLY | flags);
    struct stat info = {};
    const bool known = descriptor >= 0 ? ::fstat(descriptor, &info) == 0 : ::lstat(path.constData(), &info) == 0;
    if (descriptor >= 0 && known && S_ISREG(info.st_mode) && info.st_uid == ::getuid())
        return descriptor;
    if (descriptor >= 0)
        ::close(descriptor);
    *remedy = known ? QStringLiteral("Remove it, then start Veltoro again.") : folderRemedy(lockPath());
    if (known && !S_ISREG(info.st_mode))
        *cause = QStringLiteral("the lock file %1 is %2").arg(lockPath(), FileSystem::kindOfItem(info.st_mode));
    else if (known && info.st_uid != ::getuid())
        *cause = QStringLiteral("the lock file %1 belongs to another user (a start as another user, such as root, "
                                "leaves one)")
                     .arg(lockPath());
    else
        *cause = QStringLiteral("cannot open the lock file %1: %2").arg(lockPath(), error);
    return -1;
}

QString SingleInstance::holderNote() const
{
    char text[1024];
    const ssize_t length = ::pread(lockDescriptor_, text, sizeof text, 0);
    return length > 0 ? oneLine(QString::fromUtf8(text, length)) : QString();
}

QString SingleInstance::oneLine(const QString& text)
{
    QString line;
    for (const QChar c : text) {
        const bool lineEnd = c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
        if (lineEnd && !line.trimmed().isEmpty())
            break;
        if (lineEnd)
            line.clear();
        else if (c == u'\t')
            line += u' ';
        else if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            line += QChar::ReplacementCharacter;
        else
            line += c;
    }
    line = line.trimmed();
    if (line.size() > maximumQuotedLength) {
        // Never half of a character that takes two.
        line.truncate(
            line[maximumQuotedLength - 2].isHighSurrogate() ? maximumQuotedLength - 2 : maximumQuotedLength - 1);
        line += QChar(0x2026);
    }
    return line;
}

bool SingleInstance::connectToHolder(pid_t pid)
{
    struct stat info = {};
    if (::lstat(QFile::encodeName(socketPath_).constData(), &info) != 0 || !S_ISSOCK(info.st_mode)
        || info.st_uid != ::getuid() || !connectToRunning())
        return false;
    // What listens there now may have taken the path since the note was written.
    struct ucred credentials = {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(int(client_->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0
        && credentials.uid == ::getuid() && credentials.pid == pid)
        return true;
    client_.reset();
    return false;
}

void SingleInstance::writeNote(const QString& note)
{
    // Best effort: a lock file opened only for reading keeps no note, and a later start
    // then waits for an answer as long as for a holder that is still starting.
    if (::ftruncate(lockDescriptor_, 0) != 0 || note.isEmpty())
        return;
    const QByteArray text = note.toUtf8();
    [[maybe_unused]] const ssize_t written = ::pwrite(lockDescriptor_, text.constData(), size_t(text.size()), 0);
}

bool SingleInstance::connectToRunning()
{
    sockaddr_un address;
    if (!socketAddress(socketPath_, &address))
        return false;
    // Not blocking: a full backlog is an answer now (EAGAIN), not a wait.
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (descriptor < 0)
        return false;
    if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(descriptor);
        return false;
    }
    client_ = std::make_unique<QLocalSocket>();
    if (!client_->setSocketDescriptor(descriptor)) {
        ::close(descriptor);
        client_.reset();
        return false;
    }
    return true;
}

bool SingleInstance::listen(QString* error)
{
    sockaddr_un address;
    if (!socketAddress(socketPath_, &address)) {
        *error = socketPathTooLong(socketPath_);
        return false;
    }
    // We hold the lock: a socket file left here belongs to an instance that has ended.
    ::unlink(address.sun_path);
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (descriptor < 0) {
        *error = QStringLiteral("cannot make a socket: %1").arg(systemError());
        return false;
    }
    if (::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || ::chmod(address.sun_path, 0600) != 0 || ::listen(descriptor, listenBacklog) != 0) {
        *error = QStringLiteral("cannot listen on %1: %2").arg(socketPath_, systemError());
        ::close(descriptor);
        ::unlink(address.sun_path);
        return false;
    }
    listenDescriptor_ = descriptor;
    notifier_ = std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &SingleInstance::acceptConnections);
    if (spareDescriptor_ < 0)
        spareDescriptor_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);

    socketFile_ = socketFileAt(socketPath_);

    // Something may remove the socket file while we run (a cleaner of the temporary
    // folder): then it is made again, as long as we hold the lock.
    if (!relisten_) {
        relisten_ = std::make_unique<QTimer>();
        relisten_->setInterval(socketCheckIntervalMs);
        connect(relisten_.get(), &QTimer::timeout, this, [this] {
            if (!isListening() || socketFileAt(socketPath_) == socketFile_)
                return;
            qCWarning(lcApp).noquote() << "the hand-over socket" << socketPath_ << "went away; listening again";
            closeListener();
            QString reason;
            if (!listen(&reason)) {
                qCWarning(lcApp).noquote() << "later starts cannot hand over:" << reason;
                writeNote(reason);
            }
        });
    }
    relisten_->start();
    return true;
}

void SingleInstance::closeListener()
{
    if (relisten_)
        relisten_->stop();
    notifier_.reset();
    if (listenDescriptor_ < 0)
        return;
    ::close(listenDescriptor_);
    listenDescriptor_ = -1;
    // Only our own socket file, never one another instance made since.
    if (socketFile_ && socketFileAt(socketPath_) == socketFile_)
        ::unlink(QFile::encodeName(socketPath_).constData());
    socketFile_.reset();
}

void SingleInstance::acceptConnections()
{
    for (;;) {
        const int descriptor = ::accept4(listenDescriptor_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (descriptor < 0) {
            if (errno == EINTR)
                continue;
            if ((errno == EMFILE || errno == ENFILE) && spareDescriptor_ >= 0) {
                // No file descriptor left: take the connection with the spare one and close
                // it at once, so that the listener is not woken for it again and again.
                ::close(spareDescriptor_);
                const int dropped = ::accept4(listenDescriptor_, nullptr, nullptr, SOCK_CLOEXEC);
                if (dropped >= 0)
                    ::close(dropped);
                spareDescriptor_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
                qCWarning(lcApp) << "no file descriptor left: a hand-over connection was closed unanswered";
                if (dropped >= 0)
                    continue;
            }
            return; // nothing more waiting (or an error that the next connection may not have)
        }
        const std::optional<uid_t> uid = peerUid(descriptor);
        if (!uid || *uid != expectedUid_) {
            qCWarning(lcApp).noquote() << "refused a hand-over from another user"
                                       << (uid ? QString::number(*uid) : QStringLiteral("(unknown)"));
            refuse(descriptor, QStringLiteral("not the same user"));
            continue;
        }
        if (int(served_.size()) >= maximumConnections) {
            // The oldest connection has had its time: the new one takes its place.
            const Served& oldest = served_.front();
            if (oldest.since.elapsed() < placeKeptMs_) {
                qCWarning(lcApp) << "refused a hand-over connection:" << served_.size() << "are open";
                refuse(descriptor, QString::fromLatin1(busyError));
                continue;
            }
            qCWarning(lcApp) << "closed a hand-over connection still unfinished after" << oldest.since.elapsed()
                             << "ms, to serve a new one";
            endServing(oldest.socket, QStringLiteral("the request took too long"));
        }
        serve(descriptor);
    }
}

void SingleInstance::refuse(int descriptor, const QString& error)
{
    // The answer goes out at once and the connection is shut for writing, but it is read
    // (and what comes dropped) until the peer ends it: closed with the peer's lines
    // unread, the connection would be reset and the answer lost with it, and a start
    // told "busy" would never know to ask again.
    const QByteArray line = answerLine(error);
    [[maybe_unused]] const ssize_t sent
        = ::send(descriptor, line.constData(), static_cast<size_t>(line.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(descriptor, SHUT_WR);
    auto* socket = new QLocalSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        ::close(descriptor);
        delete socket;
        return;
    }
    connect(socket, &QLocalSocket::readyRead, socket, [socket] { socket->readAll(); });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // A peer that never lets the connection end is let go soon.
    QTimer::singleShot(requestDeadlineMs_, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    socket->readAll();
}

void SingleInstance::serve(int descriptor)
{
    auto* socket = new QLocalSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        ::close(descriptor);
        delete socket;
        return;
    }
    QElapsedTimer since;
    since.start();
    served_.push_back({ socket, since });
    connect(socket, &QObject::destroyed, this,
        [this, socket] { std::erase_if(served_, [socket](const Served& s) { return s.socket == socket; }); });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // The whole request in this time, however it trickles in: a client that sends a line
    // now and then keeps no place for long.
    QTimer::singleShot(requestDeadlineMs_, socket, [this, socket] {
        qCWarning(lcApp) << "closed a hand-over connection that did not end in" << requestDeadlineMs_ << "ms";
        endServing(socket, QStringLiteral("the request took too long"));
    });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readLines(socket); });
    readLines(socket);
}

void SingleInstance::endServing(QLocalSocket* socket, const QString& error)
{
    std::erase_if(served_, [socket](const Served& s) { return s.socket == socket; });
    if (!error.isEmpty()) {
        socket->write(answerLine(error));
        socket->flush();
    }
    socket->abort();
    socket->deleteLater();
}

QString SingleInstance::Answer::title() const
{
    return mayStillAct ? QStringLiteral("Veltoro Is Not Answering")
                       : QStringLiteral("Veltoro Did Not Take the Request");
}

QString SingleInstance::Answer::message() const
{
    // What was sent waits in the connection: a stopped instance reads it when it runs again.
    if (mayStillAct)
        return QStringLiteral("Veltoro is running but did not answer this start in time, so this start gives up "
                              "waiting. It may still do what was asked once it answers again. If it stays silent, "
                              "switch to its window, or quit it and start Veltoro again.");
    return QStringLiteral("Veltoro is running but did not take what this start asked for: %1.").arg(error);
}

SingleInstance::Answer SingleInstance::handOver(const std::vector<SceneRequest>& requests)
{
    if (!client_ || client_->state() != QLocalSocket::ConnectedState)
        return { false, QStringLiteral("no running instance to hand over to") };
    std::vector<QByteArray> lines;
    const QString token = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    if (isPlausibleToken(token))
        lines.push_back(
            QJsonDocument(QJsonObject { { "kind", "activate" }, { "token", token } }).toJson(QJsonDocument::Compact));
    for (const SceneRequest& request : requests)
        lines.push_back(QJsonDocument(SceneRequests::toJson(request)).toJson(QJsonDocument::Compact));
    if (requests.empty())
        lines.push_back(QJsonDocument(QJsonObject { { "kind", "show" } }).toJson(QJsonDocument::Compact));

    // A busy instance answered before reading anything: ask again until it has room.
    const QDeadlineTimer deadline(answerTimeoutMs_);
    for (;;) {
        const Answer answer = sendLines(lines);
        if (answer.ok || answer.error != QLatin1String(busyError))
            return answer;
        client_.reset();
        for (;;) {
            if (deadline.hasExpired())
                return { false, QStringLiteral("the running instance is too busy to answer") };
            QThread::msleep(retryIntervalMs);
            if (connectToRunning())
                break;
        }
    }
}

SingleInstance::Answer SingleInstance::sendLines(const std::vector<QByteArray>& lines)
{
    for (const QByteArray& line : lines)
        client_->write(line + '\n');
    client_->flush();

    Answer answer { true, {} };
    for (size_t received = 0; received < lines.size(); ++received) {
        while (!client_->canReadLine()) {
            if (!client_->waitForReadyRead(answerTimeoutMs_))
                return { false, QStringLiteral("the running instance did not answer"), true };
        }
        const QJsonObject reply = QJsonDocument::fromJson(client_->readLine().trimmed()).object();
        if (reply.value("error").toString() == QLatin1String(busyError))
            return { false, QString::fromLatin1(busyError) };
        if (!reply.value("ok").toBool() && answer.ok)
            answer = { false, reply.value("error").toString(QStringLiteral("refused")) };
    }
    client_->disconnectFromServer();
    return answer;
}

std::optional<uid_t> SingleInstance::peerUid(qintptr socketDescriptor)
{
    struct ucred credentials = {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return std::nullopt;
    return credentials.uid;
}

void SingleInstance::readLines(QLocalSocket* socket)
{
    for (;;) {
        // A line must end within the limit; the rest of an over-long one is not read.
        const qsizetype end = socket->peek(maximumLineLength + 1).indexOf('\n');
        if (end < 0 && socket->bytesAvailable() <= maximumLineLength)
            return;
        if (end < 0) {
            qCWarning(lcApp) << "refused a hand-over line longer than" << maximumLineLength << "bytes";
            socket->write(answerLine(QStringLiteral("request longer than 64 KiB")));
            socket->flush();
            socket->readAll();
            socket->disconnectFromServer();
            return;
        }
        socket->write(answerFor(socket->read(end + 1).chopped(1)));
    }
}

QByteArray SingleInstance::answerFor(const QByteArray& line)
{
    auto refuse = [](const QString& reason) {
        qCWarning(lcApp).noquote() << "refused a hand-over request:" << reason;
        return answerLine(reason);
    };
    if (line.size() > maximumLineLength)
        return refuse(QStringLiteral("request longer than 64 KiB"));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(line, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return refuse(QStringLiteral("not a JSON object"));
    const QJsonObject object = document.object();
    if (object.isEmpty())
        return refuse(QStringLiteral("an empty request"));
    const QString kind = object.value("kind").toString();
    if (kind == "show" && object.size() == 1) {
        emit showRequested();
        return answerLine({});
    }
    if (kind == "activate") {
        const QString token = object.value("token").toString();
        if (object.size() != 2 || !isPlausibleToken(token))
            return refuse(QStringLiteral("not an activation token"));
        emit activationTokenReceived(token);
        return answerLine({});
    }
    QString error;
    const std::optional<SceneRequest> request = SceneRequests::fromJson(object, &error);
    if (!request)
        return refuse(error);
    qCInfo(lcApp).noquote() << "handed over:" << SceneRequests::describe(*request);
    emit requestReceived(*request);
    return answerLine({});
}
