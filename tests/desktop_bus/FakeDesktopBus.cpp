/*
 * Implements the fixture that runs the fake desktop services as a child process and drives them
 * with blocking D-Bus calls to the control object at /control. SetUp starts the process and waits
 * until the control name on the session bus is owned by that process's pid. Every helper then goes
 * through a method call that fails the test on any reply other than a normal one. TearDown stops
 * the process: terminate first, then kill if it lingers. The screensaver helpers read the recorded
 * calls back through the Calls method.
 */
#include "desktop_bus/FakeDesktopBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

namespace {

const QString controlService = QStringLiteral("org.veltoro.test.FakeDesktop");
// The fake is another process: on a busy machine it may start, take its name and answer
// late, so the waits for it end only where a fault would leave them.
constexpr int generousMs = 60000;

} // namespace

void FakeDesktopBus::SetUp()
{
    // Without a session bus address, the session bus cannot be reached, so the test is skipped
    // rather than failed.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "needs a private session bus: run under dbus-run-session (ctest does)";
    // The fake's own output goes straight to the test's stdout and stderr.
    fake_.setProcessChannelMode(QProcess::ForwardedChannels);
    fake_.start(QStringLiteral(VELTORO_FAKE_DESKTOP_SERVICES), {});
    ASSERT_TRUE(fake_.waitForStarted(generousMs)) << fake_.errorString().toStdString();
    QDBusConnectionInterface* names = QDBusConnection::sessionBus().interface();
    ASSERT_NE(names, nullptr);
    // The name must be this test's fake's: the one a test before it ended may still hold
    // it for a moment, until the bus has seen that process go.
    const auto ownedByOurFake = [&] {
        return names->isServiceRegistered(controlService)
            && names->servicePid(controlService).value() == static_cast<uint>(fake_.processId());
    };
    QDeadlineTimer deadline(generousMs);
    while (!ownedByOurFake() && !deadline.hasExpired()) {
        // If the fake exits early, this returns from SetUp at once instead of waiting out the
        // deadline.
        ASSERT_EQ(fake_.state(), QProcess::Running) << "the fake services ended";
        QThread::msleep(10);
    }
    // This fails set-up when the deadline passed before the name became ours; gtest then skips the
    // test body.
    ASSERT_TRUE(ownedByOurFake());
}

void FakeDesktopBus::TearDown()
{
    // This covers a SetUp that skipped before starting the fake and a fake that has already
    // exited.
    if (fake_.state() == QProcess::NotRunning)
        return;
    fake_.terminate();
    // A polite terminate gets 3 seconds before kill, and kill gets another 3 seconds.
    if (!fake_.waitForFinished(3000)) {
        fake_.kill();
        fake_.waitForFinished(3000);
    }
}

void FakeDesktopBus::control(const QString& method, const QVariantList& arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        controlService, QStringLiteral("/control"), QStringLiteral("org.veltoro.test.FakeDesktop"), method);
    call.setArguments(arguments);
    // QDBus::Block waits without processing events, so signals that arrive meanwhile are handled
    // only at the test's next wait.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, generousMs);
    // A fatal failure here returns only from control; the calling test keeps running unless it
    // checks for fatal failures.
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage)
        << method.toStdString() << ": " << reply.errorMessage().toStdString();
}

void FakeDesktopBus::setColorScheme(uint scheme, bool nested)
{
    // The D-Bus argument types follow the QVariant types, so the scheme goes as an unsigned 32-bit
    // value and `nested` as a boolean.
    control(QStringLiteral("SetColorScheme"), { scheme, nested });
}

void FakeDesktopBus::announce(const QString& group, const QString& key, uint scheme, bool nested)
{
    control(QStringLiteral("Announce"), { group, key, scheme, nested });
}

void FakeDesktopBus::announceUntilHeard(QSignalSpy& spy, uint scheme)
{
    QDeadlineTimer deadline(generousMs);
    while (spy.isEmpty() && !deadline.hasExpired()) {
        // The announcement is repeated every 100 ms because the reader's match rule may not have
        // reached the bus for the earlier ones.
        announce(appearance, colorScheme, scheme);
        spy.wait(100);
    }
    ASSERT_FALSE(spy.isEmpty()) << "the change signal never arrived";
    // The 200 ms lets extra repeats from the loop arrive, so they are cleared now instead of
    // counted by the test.
    QTest::qWait(200);
    spy.clear();
}

QStringList FakeDesktopBus::screenSaverCalls()
{
    QDBusMessage call = QDBusMessage::createMethodCall(controlService, QStringLiteral("/control"),
        QStringLiteral("org.veltoro.test.FakeDesktop"), QStringLiteral("Calls"));
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, generousMs);
    // EXPECT rather than ASSERT because this function returns a value. On a failed call, value(0)
    // is an invalid QVariant and the result is an empty list.
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    return reply.arguments().value(0).toStringList();
}

QStringList FakeDesktopBus::screenSaverCallsInShort()
{
    QStringList calls = screenSaverCalls();
    // Anchored at both ends, so "Inhibit 41 veltoro [reason]" becomes "Inhibit 41" while
    // "UnInhibit 41" stays as it is; the static pattern is compiled only once.
    static const QRegularExpression inhibit(QStringLiteral("^(Inhibit \\d+) .*$"));
    for (QString& call : calls)
        call.replace(inhibit, QStringLiteral("\\1"));
    return calls;
}
