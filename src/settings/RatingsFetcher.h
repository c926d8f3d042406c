#pragma once

#include <QByteArray>
#include <QLocale>
#include <QString>
#include <QUrl>
#include <functional>

// Asks the store's lookup service how many ratings the current version has and turns the
// reply into one line for the rating row. Each fetch is independent. An empty or unusable
// lookup address turns fetching off: nothing is requested and the completion is never
// called.
class RatingsFetcher {
public:
    using Completion = std::function<void(const QString& text)>;

    static inline const QString failedText = QStringLiteral("Fetching failed.");
    static constexpr int timeoutMilliseconds = 60 * 1000;
    static constexpr qint64 maximumReplyBytes = 1024 * 1024;

    // The lookup address from the application's links.
    RatingsFetcher();
    explicit RatingsFetcher(
        const QString& lookupAddress, int timeoutMilliseconds = RatingsFetcher::timeoutMilliseconds);

    // The request's address; invalid (empty) when fetching is off.
    const QUrl& lookupURL() const { return lookupURL_; }
    bool isEnabled() const { return !lookupURL_.isEmpty(); }

    // Starts one GET and returns; the completion gets the line of text (failedText for any
    // failure) on the main thread, at most once.
    void fetchRatingCount(Completion completion) const;

    // The line for a reply body, with the count written in the locale's digit grouping.
    static QString textForReply(const QByteArray& body, const QLocale& locale = QLocale());

private:
    QUrl lookupURL_;
    int timeoutMilliseconds_;
};
