#pragma once

#include "platform/gui/ViewController.h"

#include <QPointer>
#include <QUrl>

class QTextBrowser;

// A page viewer for local pages (a file path, a "file:" address or a Qt resource) shown in
// a text browser under the given title. There is no web engine here: a web address is
// handed to the desktop's browser instead of being shown.
class WebPageViewController : public ViewController {
    Q_OBJECT
public:
    WebPageViewController(const QString& address, const QString& title, QWidget* parent = nullptr);

    QUrl url() const { return url_; }
    QString title() const { return title_; }
    QTextBrowser* textBrowser() const { return browser_; }

    // The address as a URL: local files become "file:" addresses; invalid when empty.
    static QUrl urlFor(const QString& address);
    static bool isLocal(const QUrl& url);
    static bool isWeb(const QUrl& url);

protected:
    void viewDidLoad() override;

private:
    QUrl url_;
    QString title_;
    QTextBrowser* browser_;
};
