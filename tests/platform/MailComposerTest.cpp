// The mail composer hands its texts to xdg-email as separate arguments, with no shell between.
#include "platform/MailComposer.h"

#include "support/FakeXdgEmail.h"

#include <QFileInfo>
#include <gtest/gtest.h>

TEST(MailComposer, TextsArriveAsSeparateArgumentsUntouchedByAShell)
{
    // The installed fake is found on PATH in place of xdg-email and records the arguments of each
    // call.
    FakeXdgEmail xdgEmail;
    xdgEmail.install();
    const QString planted = xdgEmail.folder() + "/planted";
    MailComposer mail;
    mail.setToRecipients({ "support@example.org", "second@example.org" });
    // The quotes, semicolon, $( ) and backticks would make a shell create the planted file; its
    // absence afterwards shows no shell ran.
    mail.setSubject("It's \"quoted\"; $(touch " + planted + ")");
    mail.setMessageBody("Line one\n\n`touch " + planted + "` & more\nü");
    mail.addAttachment("/tmp/a file; with spaces.temperament");
    ASSERT_TRUE(MailComposer::canSendMail());
    ASSERT_TRUE(mail.present());

    const QList<QStringList> calls = xdgEmail.waitForCalls();
    ASSERT_EQ(calls.size(), 1);
    // Order expected: --utf8, subject, body, each attachment, then the recipients last.
    EXPECT_EQ(calls.front(),
        QStringList({ "--utf8", "--subject", mail.subject(), "--body", mail.messageBody(), "--attach",
            "/tmp/a file; with spaces.temperament", "support@example.org", "second@example.org" }));
    EXPECT_FALSE(QFileInfo::exists(planted));
}

TEST(MailComposer, WithoutXdgEmailNothingStarts)
{
    FakeXdgEmail xdgEmail; // not installed: PATH holds no xdg-email
    MailComposer mail;
    mail.setSubject("s");
    EXPECT_FALSE(MailComposer::canSendMail());
    EXPECT_FALSE(mail.present());
}
