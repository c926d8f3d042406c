/*
 * Performs one bounded GET through a single QNetworkAccessManager owned by the application, and
 * reports through the completion. An address that is not http or https fails through finishLater,
 * so its completion still comes on a later turn of the event loop. A flag shared by the progress
 * handler and the finished handler lets an abort for size be reported as too long rather than as a
 * network error.
 */
#include "platform/HttpGet.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <memory>

namespace HttpGet {

namespace {

    QNetworkAccessManager& manager()
    {
        // The QPointer turns null if the manager is destroyed with the application, and the next
        // call then creates a fresh one.
        static QPointer<QNetworkAccessManager> shared;
        if (!shared)
            shared = new QNetworkAccessManager(QCoreApplication::instance());
        return *shared;
    }

    void finishLater(Completion completion, Result result)
    {
        // Queued, so that the completion never runs inside get() itself, just as it never does on
        // the network path.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [completion = std::move(completion), result]() { completion(result); },
            Qt::QueuedConnection);
    }

} // namespace

void get(const QUrl& url, int timeoutMilliseconds, qint64 maximumBytes, Completion completion)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        finishLater(std::move(completion), Result { false, {}, QStringLiteral("Not an http address") });
        return;
    }

    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMilliseconds);
    QNetworkReply* reply = manager().get(request);
    // Shared, because both lambdas hold it. The abort also ends in finished with an error, and
    // this flag is what tells the two cases apart.
    auto tooLong = std::make_shared<bool>(false);
    QObject::connect(
        reply, &QNetworkReply::downloadProgress, reply, [reply, maximumBytes, tooLong](qint64 received, qint64) {
            if (received > maximumBytes && !*tooLong) {
                *tooLong = true;
                reply->abort();
            }
        });
    QObject::connect(
        reply, &QNetworkReply::finished, reply, [reply, maximumBytes, tooLong, completion = std::move(completion)]() {
            // deleteLater, because the reply must not be deleted inside its own signal.
            reply->deleteLater();
            Result result;
            if (*tooLong) {
                result.error = QStringLiteral("The reply is longer than %1 bytes").arg(maximumBytes);
            } else if (reply->error() != QNetworkReply::NoError) {
                result.error = reply->errorString();
            } else {
                result.body = reply->readAll();
                // A small reply may arrive whole with no progress past the limit, so its size is
                // checked again here. With a limit of 1000 and a body of 1200 bytes, the body is
                // cleared and the call fails.
                if (result.body.size() > maximumBytes) {
                    result.body.clear();
                    result.error = QStringLiteral("The reply is longer than %1 bytes").arg(maximumBytes);
                } else {
                    result.ok = true;
                }
            }
            completion(result);
        });
}

} // namespace HttpGet
