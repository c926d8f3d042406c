/*
 * Shows a local page, from a file or a Qt resource, in a QTextBrowser under a navigation title,
 * and routes clicked links: local ones open in place, any other goes to UrlOpener.
 */
#include "platform/gui/WebPageViewController.h"

#include "platform/gui/NavigationController.h"
#include "platform/gui/UrlOpener.h"

#include <QDir>
#include <QTextBrowser>
#include <QVBoxLayout>

WebPageViewController::WebPageViewController(const QString& address, const QString& title, QWidget* parent)
    : ViewController(parent)
    , url_(urlFor(address))
    , title_(title)
    , browser_(new QTextBrowser(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    browser_->setFrameShape(QFrame::NoFrame);
    // Links inside the page: local ones are followed here, web ones go to the browser.
    browser_->setOpenLinks(false);
    connect(browser_, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) {
        // Relative links are resolved against the page shown, so a link to another file in the
        // same folder stays local.
        const QUrl resolved = browser_->source().resolved(link);
        if (isLocal(resolved))
            browser_->setSource(resolved);
        else
            UrlOpener::open(resolved);
    });
}

QUrl WebPageViewController::urlFor(const QString& address)
{
    const QString text = address.trimmed();
    if (text.isEmpty())
        return {};
    if (QDir::isAbsolutePath(text) && !text.contains(QStringLiteral("://")) && !text.startsWith(QLatin1Char(':')))
        return QUrl::fromLocalFile(text);
    if (text.startsWith(QLatin1String(":/")))
        return QUrl(QStringLiteral("qrc") + text);
    return QUrl(text, QUrl::StrictMode);
}

bool WebPageViewController::isLocal(const QUrl& url)
{
    return url.isValid() && (url.isLocalFile() || url.scheme() == QLatin1String("qrc"));
}

bool WebPageViewController::isWeb(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

void WebPageViewController::viewDidLoad()
{
    NavigationItem::of(this)->setTitle(title_);
    // Only a local address is loaded; anything else leaves the browser empty.
    if (isLocal(url_))
        browser_->setSource(url_);
}
