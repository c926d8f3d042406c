/*
 * Builds the xdg-email argument list from the mail's fields and starts the program found on the
 * path, detached, so the application never waits for the composer.
 */
#include "platform/MailComposer.h"

#include "platform/Log.h"

#include <QProcess>
#include <QStandardPaths>

namespace {
const QString program = QStringLiteral("xdg-email");
}

bool MailComposer::canSendMail() { return !QStandardPaths::findExecutable(program).isEmpty(); }

QStringList MailComposer::arguments() const
{
    QStringList arguments { QStringLiteral("--utf8") };
    // An empty subject or body is left out rather than passed as an empty value.
    if (!subject_.isEmpty())
        arguments << QStringLiteral("--subject") << subject_;
    if (!body_.isEmpty())
        arguments << QStringLiteral("--body") << body_;
    for (const QString& path : attachments_)
        arguments << QStringLiteral("--attach") << path;
    // Recipients come last, after the options: subject "Hi" and no body give --utf8 --subject Hi,
    // then the recipients.
    arguments << recipients_;
    return arguments;
}

bool MailComposer::present() const
{
    // Looked up again at each call, so a program installed or removed meanwhile is noticed.
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) {
        qCWarning(lcApp) << "no mail program: xdg-email is not on the path";
        return false;
    }
    // False only when the process cannot be started; what the composer does later is not seen.
    if (!QProcess::startDetached(path, arguments())) {
        qCWarning(lcApp) << "could not start" << path;
        return false;
    }
    return true;
}
