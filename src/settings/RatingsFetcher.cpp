/*
 * Turns the configured lookup address into a usable URL or an empty one, issues one size- and
 * time-bounded GET per fetch, and maps the reply body to a single display line. A transport
 * failure or a malformed reply becomes failedText. A well-formed reply without a nonzero whole
 * count becomes the no-ratings line.
 */
#include "settings/RatingsFetcher.h"

#include "platform/ExternalLinks.h"
#include "platform/HttpGet.h"
#include "platform/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <cmath>

namespace {

QUrl usableAddress(const QString& text)
{
    // Parses the trimmed text strictly. Anything that is not an http or https URL with a host
    // returns an empty QUrl, which isEnabled reads as fetching off.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {};
    return url;
}

} // namespace

RatingsFetcher::RatingsFetcher()
    : RatingsFetcher(ExternalLinks(UserDefaults::standard()).ratingLookup())
{
}

RatingsFetcher::RatingsFetcher(const QString& lookupAddress, int timeoutMilliseconds)
    : lookupURL_(usableAddress(lookupAddress))
    , timeoutMilliseconds_(timeoutMilliseconds)
{
}

void RatingsFetcher::fetchRatingCount(Completion completion) const
{
    // No request is made when fetching is off or when there is no completion to receive the
    // answer.
    if (!isEnabled() || !completion)
        return;
    HttpGet::get(lookupURL_, timeoutMilliseconds_, maximumReplyBytes,
        [completion = std::move(completion)](
            const HttpGet::Result& result) { completion(result.ok ? textForReply(result.body) : failedText); });
}

QString RatingsFetcher::textForReply(const QByteArray& body, const QLocale& locale)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return failedText;
    const QJsonObject top = document.object();
    const QJsonValue results = top.value(QStringLiteral("results"));
    if (!results.isArray())
        return failedText;
    const QJsonArray array = results.toArray();
    // Exactly one result is expected; none or several count as a failure.
    if (array.size() != 1 || !array.first().isObject())
        return failedText;

    const QJsonValue count = array.first().toObject().value(QStringLiteral("userRatingCountForCurrentVersion"));
    // Only a whole number counts; anything else is read as no ratings.
    const double value = count.isDouble() ? count.toDouble() : 0;
    // The bound keeps the count where a double holds every integer exactly, so the conversion
    // below loses nothing. Example: 1234 with an English locale gives "1,234 people have rated
    // this version."
    if (!count.isDouble() || value != std::floor(value) || value == 0 || std::abs(value) > 9.0e15)
        return QStringLiteral("No ratings yet. Be the first!");
    const qint64 n = qint64(value);
    if (n == 1)
        return QStringLiteral("1 ratings. Add yours to help.");
    return locale.toString(n) + QStringLiteral(" people have rated this version.");
}
