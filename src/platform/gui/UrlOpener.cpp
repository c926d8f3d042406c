/*
 * Opens addresses only when their scheme is http, https or mailto. A replaceable handler can stand
 * in for the desktop's URL opener.
 */
#include "platform/gui/UrlOpener.h"

#include "platform/Log.h"

#include <QDesktopServices>

namespace {
UrlOpener::Handler& handler()
{
    // Created on first use. While it is empty, open() falls through to the desktop.
    static UrlOpener::Handler installed;
    return installed;
}
} // namespace

bool UrlOpener::isAllowed(const QUrl& url)
{
    // The scheme is lowercased so that "HTTPS:" passes the same as "https:".
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == "http" || scheme == "https" || scheme == "mailto");
}

bool UrlOpener::open(const QUrl& url)
{
    if (!isAllowed(url)) {
        qCWarning(lcApp).noquote() << "not opening" << url.toString() << "(only http, https and mailto are opened)";
        return false;
    }
    return handler() ? handler()(url) : QDesktopServices::openUrl(url);
}

void UrlOpener::setHandlerForTesting(Handler replacement) { handler() = std::move(replacement); }
