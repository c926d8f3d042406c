#pragma once

#include <QString>
#include <QStringList>

// A mail for the user's mail program: the desktop's "xdg-email" opens its composer with
// the recipients, subject, plain-text body and attached files filled in, and the user
// sends it from there. xdg-email is started with an argument list, never through a shell,
// so no text of the mail is ever read as a command. A mail program that takes no
// attachment drops it.
class MailComposer {
public:
    // Whether mail can be composed at all: "xdg-email" is on the path.
    static bool canSendMail();

    void setToRecipients(const QStringList& recipients) { recipients_ = recipients; }
    void setSubject(const QString& subject) { subject_ = subject; }
    void setMessageBody(const QString& body) { body_ = body; }
    // The file at this absolute path goes with the mail under its own name.
    void addAttachment(const QString& path) { attachments_.append(path); }

    const QStringList& toRecipients() const { return recipients_; }
    const QString& subject() const { return subject_; }
    const QString& messageBody() const { return body_; }
    const QStringList& attachments() const { return attachments_; }

    // What xdg-email is given.
    QStringList arguments() const;
    // Starts xdg-email, detached; false when it could not be started.
    bool present() const;

private:
    QStringList recipients_;
    QString subject_;
    QString body_;
    QStringList attachments_;
};
