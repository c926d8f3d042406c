#include "platform/SingleInstance.h"

#include "platform/Log.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const int lockWaitMs = 10000;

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

} // namespace

QString SingleInstance::defaultFolder(QString* error)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return runtime;
    const QString folder = QDir::temp().filePath(QStringLiteral("veltoro-%1").arg(::getuid()));
    // mkdir with 0700 fails when the name is taken; then it must be ours already.
    ::mkdir(QFile::encodeName(folder).constData(), 0700);
    if (!isPrivateFolder(folder)) {
        if (error)
            *error = QStringLiteral("%1 is not a private folder of ours").arg(folder);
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

SingleInstance::~SingleInstance() = default;

bool SingleInstance::isListening() const { return server_ && server_->isListening(); }

SingleInstance::Claim SingleInstance::claim()
{
    if (socketPath_.isEmpty()) {
        QString reason;
        defaultFolder(&reason);
        return { Claim::Outcome::failed, reason.isEmpty() ? QStringLiteral("no folder for the socket") : reason };
    }
    lock_ = std::make_unique<QLockFile>(socketPath_ + QStringLiteral(".lock"));
    if (!lock_->tryLock(lockWaitMs))
        return { Claim::Outcome::failed, QStringLiteral("the lock %1 stays taken").arg(lock_->fileName()) };

    client_ = std::make_unique<QLocalSocket>();
    client_->connectToServer(socketPath_);
    if (client_->waitForConnected(answerTimeoutMs)) {
        lock_->unlock();
        return { Claim::Outcome::handedOver, {} };
    }
    client_.reset();

    // Nobody answers: a socket left by an ended instance is stale.
    QLocalServer::removeServer(socketPath_);
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(socketPath_)) {
        const QString reason = server_->errorString();
        server_.reset();
        lock_->unlock();
        return { Claim::Outcome::failed, reason };
    }
    connect(server_.get(), &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    lock_->unlock();
    return { Claim::Outcome::primary, {} };
}

SingleInstance::Answer SingleInstance::handOver(const std::vector<SceneRequest>& requests)
{
    if (!client_ || client_->state() != QLocalSocket::ConnectedState)
        return { false, QStringLiteral("no running instance to hand over to") };
    std::vector<QJsonObject> lines;
    for (const SceneRequest& request : requests)
        lines.push_back(SceneRequests::toJson(request));
    if (lines.empty())
        lines.push_back({ { "kind", "show" } });
    for (const QJsonObject& line : lines)
        client_->write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
    client_->flush();

    Answer answer { true, {} };
    for (size_t received = 0; received < lines.size(); ++received) {
        while (!client_->canReadLine()) {
            if (!client_->waitForReadyRead(answerTimeoutMs))
                return { false, QStringLiteral("the running instance did not answer") };
        }
        const QJsonObject reply = QJsonDocument::fromJson(client_->readLine().trimmed()).object();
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

void SingleInstance::acceptConnections()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        const std::optional<uid_t> uid = peerUid(socket->socketDescriptor());
        if (!uid || *uid != expectedUid_) {
            qCWarning(lcApp).noquote() << "refused a hand-over from another user"
                                       << (uid ? QString::number(*uid) : QStringLiteral("(unknown)"));
            socket->write(answerLine(QStringLiteral("not the same user")));
            socket->disconnectFromServer();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readLines(socket); });
        readLines(socket);
    }
}

void SingleInstance::readLines(QLocalSocket* socket)
{
    while (socket->canReadLine()) {
        const QByteArray line = socket->readLine(maximumLineLength + 2);
        if (!line.endsWith('\n')) {
            break;
        }
        socket->write(answerFor(line.chopped(1)));
    }
    if (socket->bytesAvailable() > maximumLineLength && !socket->canReadLine()) {
        qCWarning(lcApp) << "refused a hand-over line longer than" << maximumLineLength << "bytes";
        socket->write(answerLine(QStringLiteral("request longer than 64 KiB")));
        socket->readAll();
        socket->disconnectFromServer();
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
    if (object.value("kind").toString() == "show" && object.size() == 1) {
        emit showRequested();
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
