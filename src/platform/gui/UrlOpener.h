#pragma once

#include <QUrl>
#include <functional>

// Opens web and mail addresses in the desktop's handlers. Only http, https and mailto are
// opened; anything else (files, custom schemes) is refused with a log line.
class UrlOpener {
public:
    using Handler = std::function<bool(const QUrl&)>;

    // True when the address was handed on.
    static bool open(const QUrl& url);
    static bool isAllowed(const QUrl& url);
    // Replaces the desktop's handler (QDesktopServices::openUrl); empty restores it.
    static void setHandlerForTesting(Handler handler);
};
