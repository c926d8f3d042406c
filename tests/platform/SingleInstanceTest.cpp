// The running instance's socket: it answers each line, refuses anything it should not
// act on without harm to later requests, replaces a stale socket and accepts only peers
// of its own user. (The hand-over between two real processes is in test_app.)
#include "platform/SingleInstance.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ASSERT_EQ(server.claim().outcome, SingleInstance::Claim::Outcome::primary);
        ASSERT_TRUE(server.isListening());
    }

    // Sends the bytes on a new connection and returns the answer line (empty on none).
    QJsonObject send(const QByteArray& bytes)
    {
        QLocalSocket client;
        client.connectToServer(server.socketPath());
        if (!client.waitForConnected(2000))
            return { { "connect", false } };
        QByteArray received;
        QObject::connect(&client, &QLocalSocket::readyRead, [&] { received += client.readAll(); });
        client.write(bytes);
        // The server answers on this thread's loop, possibly closing before all was sent.
        (void)QTest::qWaitFor([&] { return received.contains('\n'); }, 5000);
        return QJsonDocument::fromJson(received.left(received.indexOf('\n'))).object();
    }

    QTemporaryDir folder;
    SingleInstance server { folder.filePath("veltoro.socket") };
};

TEST_F(SingleInstanceTest, AKnownRequestIsAnsweredAndPassedOn)
{
    QSignalSpy received(&server, &SingleInstance::requestReceived);
    const QJsonObject answer = send(R"({"kind":"shortcut","type":"UIApplicationShortcutTypeMetronome"})"
                                    "\n");
    EXPECT_EQ(answer.value("ok"), true) << QJsonDocument(answer).toJson().toStdString();
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(
        received[0][0].value<SceneRequest>(), SceneRequest(ShortcutItem { "UIApplicationShortcutTypeMetronome" }));
}

TEST_F(SingleInstanceTest, BadLinesAreRefusedAndTheServerGoesOn)
{
    QSignalSpy received(&server, &SingleInstance::requestReceived);
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        { "malformed", "{\"kind\":\n" },
        { "not an object", "[1,2]\n" },
        { "empty line", "\n" },
        { "empty object", "{}\n" },
        { "unknown kind",
            R"({"kind":"exec","command":"rm -rf ~"})"
            "\n" },
        { "missing file",
            R"({"kind":"open","path":"/nonexistent/take.wav"})"
            "\n" },
        { "1 MiB line", QByteArray(1024 * 1024, 'x') + '\n' },
        { "1 MiB without end", QByteArray(1024 * 1024, '{') },
    };
    for (const auto& c : cases) {
        const QJsonObject answer = send(c.bytes);
        EXPECT_EQ(answer.value("ok"), false) << c.what;
        EXPECT_FALSE(answer.value("error").toString().isEmpty()) << c.what;
    }
    EXPECT_EQ(received.size(), 0);
    // Still serving.
    EXPECT_EQ(send(R"({"kind":"activity","intent":"PlayConcertAIntent"})"
                   "\n")
                  .value("ok"),
        true);
    EXPECT_EQ(received.size(), 1);
}

TEST_F(SingleInstanceTest, APeerOfAnotherUserIsRefused)
{
    server.setExpectedUidForTesting(::getuid() + 1);
    QSignalSpy received(&server, &SingleInstance::requestReceived);
    const QJsonObject answer = send(R"({"kind":"shortcut","type":"UIApplicationShortcutTypeTuner"})"
                                    "\n");
    EXPECT_EQ(answer.value("ok"), false);
    EXPECT_EQ(received.size(), 0);

    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    EXPECT_EQ(SingleInstance::peerUid(pair[0]), ::getuid());
    ::close(pair[0]);
    ::close(pair[1]);
}

TEST(SingleInstanceClaim, ASocketNobodyAnswersIsReplaced)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath("veltoro.socket");
    // What a killed instance leaves: a bound socket file with no listener.
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    std::memcpy(address.sun_path, encoded.constData(), encoded.size());
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(stale);
    ASSERT_TRUE(QFile::exists(path));

    SingleInstance first(path);
    EXPECT_EQ(first.claim().outcome, SingleInstance::Claim::Outcome::primary);
    // A later start finds it.
    SingleInstance second(path);
    EXPECT_EQ(second.claim().outcome, SingleInstance::Claim::Outcome::handedOver);
    // Only our own user may use the socket.
    EXPECT_EQ(QFile::permissions(path) & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
        QFile::Permissions());
}

} // namespace
