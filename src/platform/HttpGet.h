#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <functional>

// One GET of an http or https address, for small JSON replies. The transfer gives up after
// a time-out, and a reply longer than a limit is cut off and counts as a failure, so a
// wrong address can neither hang nor fill the memory. Call it from the main thread; the
// completion runs on the main thread, exactly once.
namespace HttpGet {

struct Result {
    bool ok = false;
    QByteArray body; // the whole reply when ok
    QString error; // why not, otherwise
};

using Completion = std::function<void(const Result& result)>;

// Other schemes fail at once (still through the event loop).
void get(const QUrl& url, int timeoutMilliseconds, qint64 maximumBytes, Completion completion);

} // namespace HttpGet
