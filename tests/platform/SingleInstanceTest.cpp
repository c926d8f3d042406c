// The running instance's socket: it answers each line, refuses anything it should not
// act on without harm to later requests, replaces a stale socket and accepts only peers
// of its own user. (The hand-over between two real processes is in test_app.)
#include "platform/SingleInstance.h"

#include "support/ChildTestRun.h"
#include "support/Eventually.h"
#include "support/ForeignLockFiles.h"
#include "support/HostileHolderNote.h"
#include "support/LogCapture.h"
#include "support/OtherUser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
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
        if (!client.waitForConnected(60000))
            return { { "connect", false } };
        QByteArray received;
        QObject::connect(&client, &QLocalSocket::readyRead, [&] { received += client.readAll(); });
        client.write(bytes);
        // The server answers on this thread's loop, possibly closing before all was sent.
        (void)QTest::qWaitFor([&] { return received.contains('\n'); }, 60000);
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
        { "relative file",
            R"({"kind":"open","path":"take.wav"})"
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

// Raw client connections that stay open, as an idle or flooding local process makes them.
class RawClients {
public:
    ~RawClients() { closeAll(); }
    // Connects one more; false when this process or the server's backlog takes no more.
    bool connectOne(const QString& path)
    {
        const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (descriptor < 0)
            return false;
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        const QByteArray encoded = QFile::encodeName(path);
        std::memcpy(address.sun_path, encoded.constData(), encoded.size());
        if (::connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(descriptor);
            return false;
        }
        descriptors_.push_back(descriptor);
        return true;
    }
    // How many the server has closed (each reads as the end, perhaps after an answer).
    int closedByServer()
    {
        int closed = 0;
        for (int descriptor : descriptors_) {
            char buffer[256];
            ssize_t read = 0;
            while ((read = ::recv(descriptor, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) { }
            closed += read == 0;
        }
        return closed;
    }
    // Connects until the server's backlog is full, as a stopped or too busy server's
    // fills; false when it never filled.
    bool fillBacklog(const QString& path)
    {
        while (connectOne(path) && count() < 1000) { }
        return count() < 1000;
    }
    int count() const { return static_cast<int>(descriptors_.size()); }
    // Sends the bytes on every connection still open (a closed one is passed over).
    void sendToAll(const QByteArray& bytes)
    {
        for (int descriptor : descriptors_)
            (void)::send(descriptor, bytes.constData(), static_cast<size_t>(bytes.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    void closeAll()
    {
        for (int descriptor : descriptors_)
            ::close(descriptor);
        descriptors_.clear();
    }

private:
    std::vector<int> descriptors_;
};

int openDescriptors()
{
    return static_cast<int>(QDir("/proc/self/fd").entryList(QDir::NoDotAndDotDot | QDir::System).size());
}

// Connections that send nothing are closed once their time is up; no more than a few are
// served at once, the rest are answered "busy" at once; a request still gets through after.
TEST_F(SingleInstanceTest, IdleConnectionsAreClosedAndOnlyAFewServedAtOnce)
{
    server.setTimeoutsForTesting(2000, 1000);
    RawClients idle;
    for (int i = 0; i < SingleInstance::maximumConnections + 20; ++i)
        ASSERT_TRUE(idle.connectOne(server.socketPath()));
    // Well before the first idle one is closed.
    (void)QTest::qWaitFor(
        [&] { return server.openConnections() == SingleInstance::maximumConnections && idle.closedByServer() == 20; },
        60000);
    EXPECT_EQ(server.openConnections(), SingleInstance::maximumConnections);
    EXPECT_EQ(idle.closedByServer(), 20) << "the ones beyond the limit are answered and closed at once";

    ASSERT_TRUE(QTest::qWaitFor([&] { return server.openConnections() == 0; }, 60000))
        << server.openConnections() << " idle connections still open";
    EXPECT_EQ(idle.closedByServer(), idle.count());
    EXPECT_EQ(send(R"({"kind":"shortcut","type":"UIApplicationShortcutTypeTuner"})"
                   "\n")
                  .value("ok"),
        true);
}

// Local clients that each send a whole line now and then, as a client that never ends
// its request does, hold every place while a later start hands its request over: it gets
// through, taking the place of a client that has had its time, or is answered "busy" and
// asks again until a client's time is up and its place comes free. The "busy" reaches it
// also when it writes its request only after the refusal was sent.
TEST_F(SingleInstanceTest, SlowClientsHoldingEveryPlaceDoNotKeepALaterStartOut)
{
    const struct {
        const char* what;
        int requestMs;
        int placeKeptMs;
        bool writesAfterRefusal;
        const char* logged;
    } cases[] = {
        { "a place is taken from the oldest", 1500, 200, false, "to serve a new one" },
        { "busy until a client's time is up", 600, 60000, false, "refused a hand-over connection" },
        { "busy before the request is written", 600, 60000, true, "refused a hand-over connection" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        QSignalSpy received(&server, &SingleInstance::requestReceived);
        server.setTimeoutsForTesting(5000, c.requestMs, c.placeKeptMs);
        RawClients slow;
        for (int i = 0; i < SingleInstance::maximumConnections; ++i)
            ASSERT_TRUE(slow.connectOne(server.socketPath()));
        ASSERT_EVENTUALLY_EQ(server.openConnections(), SingleInstance::maximumConnections, 60000);
        // Each client sends a line every 100 ms, well within any idle limit.
        std::atomic<bool> stop = false;
        std::thread trickle([&] {
            while (!stop) {
                slow.sendToAll(R"({"kind":"show"})"
                               "\n");
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });

        // The later start, a process of its own in life: here a thread with its own socket.
        std::atomic<bool> claimed = false;
        std::atomic<bool> write = false;
        std::atomic<bool> done = false;
        SingleInstance::Claim claim;
        SingleInstance::Answer answer;
        std::thread later([&] {
            SingleInstance start(server.socketPath());
            claim = start.claim();
            claimed = true;
            while (!write)
                std::this_thread::yield();
            if (claim.outcome == SingleInstance::Claim::Outcome::handedOver)
                answer = start.handOver({ ShortcutItem { SceneRequests::metronomeShortcutType } });
            done = true;
        });
        const bool refusedFirst = !c.writesAfterRefusal
            || eventually::waitFor(
                [&] { return claimed.load() && log.containsText("refused a hand-over connection"); }, 60000);
        write = true;
        const bool ended = eventually::waitFor([&] { return done.load(); }, 60000);
        later.join();
        stop = true;
        trickle.join();
        ASSERT_TRUE(ended);
        ASSERT_TRUE(refusedFirst);
        ASSERT_EQ(claim.outcome, SingleInstance::Claim::Outcome::handedOver) << claim.error.toStdString();
        EXPECT_TRUE(answer.ok) << answer.error.toStdString();
        ASSERT_EQ(received.size(), 1);
        EXPECT_EQ(
            received[0][0].value<SceneRequest>(), SceneRequest(ShortcutItem { SceneRequests::metronomeShortcutType }));
        EXPECT_TRUE(log.containsText(c.logged)) << log.lines().join('\n').toStdString();
        slow.closeAll();
        ASSERT_EVENTUALLY_EQ(server.openConnections(), 0, 60000);
    }
}

// A flood of connections that uses up every file descriptor of the process: accepting
// fails for a while, but the socket stays where it is and is served again afterwards.
TEST_F(SingleInstanceTest, AFloodThatUsesUpEveryDescriptorLeavesTheSocketServing)
{
    server.setTimeoutsForTesting(2000, 300);
    rlimit saved = {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit lowered = saved;
    lowered.rlim_cur = static_cast<rlim_t>(openDescriptors() + 40);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    RawClients flood;
    while (flood.connectOne(server.socketPath()) && flood.count() < 1000) { }
    // The server meets a process without a free descriptor.
    QTest::qWait(200);
    EXPECT_TRUE(server.isListening());
    EXPECT_TRUE(QFile::exists(server.socketPath()));
    flood.closeAll();
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);

    ASSERT_TRUE(QTest::qWaitFor([&] { return server.openConnections() == 0; }, 60000));
    EXPECT_EQ(send(R"({"kind":"activity","intent":"PlayConcertAIntent"})"
                   "\n")
                  .value("ok"),
        true);
    SingleInstance later(server.socketPath());
    EXPECT_EQ(later.claim().outcome, SingleInstance::Claim::Outcome::handedOver);
}

// A first instance that takes no connection (stopped, or too busy) with a full backlog:
// a later start says so and ends; it never takes the socket over.
TEST_F(SingleInstanceTest, AnInstanceThatDoesNotAnswerKeepsItsSocket)
{
    RawClients waiting;
    ASSERT_TRUE(waiting.fillBacklog(server.socketPath())) << "the backlog never filled";

    SingleInstance later(server.socketPath());
    later.setTimeoutsForTesting(300, 300);
    const SingleInstance::Claim claim = later.claim();
    EXPECT_EQ(claim.outcome, SingleInstance::Claim::Outcome::unanswered);
    EXPECT_FALSE(claim.error.isEmpty());
    EXPECT_FALSE(later.isListening());
    EXPECT_TRUE(QFile::exists(server.socketPath()));

    // Once it answers again (its loop takes the waiting connections), a later start hands
    // over to it.
    waiting.closeAll();
    server.setTimeoutsForTesting(2000, 300);
    QTest::qWait(300);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.openConnections() == 0; }, 60000));
    SingleInstance after(server.socketPath());
    EXPECT_EQ(after.claim().outcome, SingleInstance::Claim::Outcome::handedOver);
}

// A first instance that is stopped while a later start hands over (here: its loop does
// not run while the later start waits): the connection is made and the request sent, the
// later start gives up waiting and says the instance may still act on it, and so it does
// once it runs again. A request it refuses is told as not taken.
TEST_F(SingleInstanceTest, ARequestLeftWithAStoppedInstanceIsToldAsOneItMayStillActOn)
{
    QSignalSpy received(&server, &SingleInstance::requestReceived);
    SingleInstance later(server.socketPath());
    later.setTimeoutsForTesting(300, 300);
    ASSERT_EQ(later.claim().outcome, SingleInstance::Claim::Outcome::handedOver);
    const SingleInstance::Answer answer = later.handOver({ ShortcutItem { SceneRequests::metronomeShortcutType } });
    EXPECT_FALSE(answer.ok);
    EXPECT_TRUE(answer.mayStillAct);
    EXPECT_EQ(answer.title(), "Veltoro Is Not Answering");
    EXPECT_TRUE(answer.message().contains("It may still do what was asked once it answers again"))
        << answer.message().toStdString();
    EXPECT_FALSE(answer.message().contains("did not take")) << answer.message().toStdString();
    ASSERT_EVENTUALLY(received.size() == 1, 60000) << "the instance acts on the request when it runs again";

    // The later start, a process of its own in life: here a thread with its own socket.
    std::atomic<bool> done = false;
    SingleInstance::Answer refused;
    std::thread start([&] {
        SingleInstance refusedStart(server.socketPath());
        if (refusedStart.claim().outcome == SingleInstance::Claim::Outcome::handedOver)
            refused = refusedStart.handOver({ ShortcutItem { "not a shortcut of ours" } });
        done = true;
    });
    const bool ended = eventually::waitFor([&] { return done.load(); }, 60000);
    start.join();
    ASSERT_TRUE(ended);
    EXPECT_FALSE(refused.ok);
    EXPECT_FALSE(refused.mayStillAct);
    EXPECT_EQ(refused.title(), "Veltoro Did Not Take the Request");
    EXPECT_TRUE(refused.message().startsWith("Veltoro is running but did not take what this start asked for: "))
        << refused.message().toStdString();
    EXPECT_EQ(received.size(), 1);
}

// The lock decides who runs: held by another process (here another descriptor), no
// socket is made, even with none there.
TEST(SingleInstanceClaim, AHeldLockIsNeverTakenOver)
{
    QTemporaryDir folder;
    SingleInstance instance(folder.filePath("veltoro.socket"));
    instance.setTimeoutsForTesting(300, 300);
    const int held = ::open(QFile::encodeName(instance.lockPath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(instance.claim().outcome, SingleInstance::Claim::Outcome::unanswered);
    EXPECT_FALSE(QFile::exists(instance.socketPath()));
    ::close(held); // the holder ended
    SingleInstance next(instance.socketPath());
    EXPECT_EQ(next.claim().outcome, SingleInstance::Claim::Outcome::primary);
}

// The lock is only ever a regular file of ours. A link in its place (to a file or a folder
// outside the runtime folder), a folder, a named pipe or another user's file is never
// opened through, nothing is made where a link points, and with no instance answering the
// start is refused: it cannot know whether a first instance runs on the same database.
TEST(SingleInstanceLock, ALockThatIsNoRegularFileOfOursIsNeverUsed)
{
    const struct {
        const char* what;
        std::function<bool(const QString& lock, const QString& outside)> plant;
        const char* named;
    } cases[] = {
        { "a link to a file outside",
            [](const QString& lock, const QString& outside) { return QFile::link(outside + "/made-by-veltoro", lock); },
            "a symbolic link" },
        { "a link to a folder outside",
            [](const QString& lock, const QString& outside) { return QFile::link(outside, lock); }, "a symbolic link" },
        { "a folder", [](const QString& lock, const QString&) { return QDir().mkdir(lock); }, "a folder" },
        { "a named pipe",
            [](const QString& lock, const QString&) {
                return ::mkfifo(QFile::encodeName(lock).constData(), 0600) == 0;
            },
            "a named pipe" },
        { "another user's file",
            [](const QString& lock, const QString&) {
                QFile file(lock);
                return file.open(QIODevice::WriteOnly)
                    && ::chown(QFile::encodeName(lock).constData(), ::getuid() + 1, ::getgid()) == 0;
            },
            "another user" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        QTemporaryDir outside;
        SingleInstance instance(folder.filePath("veltoro.socket"));
        if (!c.plant(instance.lockPath(), outside.path())) {
            // Only another user's file needs root's right to give a file away.
            ASSERT_EQ(std::string(c.what), "another user's file") << "could not plant it";
            continue;
        }
        instance.setTimeoutsForTesting(300, 300);
        const SingleInstance::Claim claim = instance.claim();
        EXPECT_EQ(claim.outcome, SingleInstance::Claim::Outcome::refused) << claim.error.toStdString();
        EXPECT_TRUE(claim.error.contains(instance.lockPath())) << claim.error.toStdString();
        EXPECT_TRUE(claim.error.contains(c.named)) << claim.error.toStdString();
        EXPECT_FALSE(instance.isListening());
        EXPECT_FALSE(QFileInfo::exists(instance.socketPath()));
        EXPECT_TRUE(QDir(outside.path()).isEmpty()) << "made something where the link points";
    }
}

// A lock file another user left, readable by all or by its owner only (a start as root
// with this user's runtime folder leaves one): this user cannot hold it, so none of their
// starts runs as an instance, and each names the file and what to do. The starts run as an
// unprivileged user, in a process of their own.
TEST(SingleInstanceLock, ALockFileOfAnotherUserLetsNoStartRun)
{
    const char* const foldersVariable = "VELTORO_TEST_FOREIGN_LOCKS";
    if (!childtest::isTestChild()) {
        if (!otheruser::canActAs())
            GTEST_SKIP() << "only root can leave a lock file of another user here";
        QTemporaryDir folders;
        ASSERT_TRUE(folders.isValid());
        constexpr uid_t user = 65534;
        ASSERT_EQ(::chown(QFile::encodeName(folders.path()).constData(), user, user), 0);
        for (const foreignlock::Mode& mode : foreignlock::modes) {
            const QString folder = folders.filePath(mode.name);
            ASSERT_TRUE(QDir().mkdir(folder));
            ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), user, user), 0);
            ASSERT_TRUE(foreignlock::plant(folder + "/veltoro.socket.lock", mode));
        }
        qputenv(foldersVariable, QFile::encodeName(folders.path()));
        const childtest::Outcome child = childtest::runCurrentTest(
            { "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--inh-caps=-all", "--" }, 60000);
        qunsetenv(foldersVariable);
        ASSERT_TRUE(child.ran) << child.output.toStdString();
        EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
        return;
    }
    childtest::announceStart();
    const QDir folders(qEnvironmentVariable(foldersVariable));
    for (const foreignlock::Mode& mode : foreignlock::modes) {
        SCOPED_TRACE(mode.name);
        const QString socket = folders.filePath(QString::fromLatin1(mode.name) + "/veltoro.socket");
        // Three starts at once: none holds the lock, none runs.
        std::vector<std::unique_ptr<SingleInstance>> starts;
        for (int i = 0; i < 3; ++i) {
            auto& start = starts.emplace_back(std::make_unique<SingleInstance>(socket));
            start->setTimeoutsForTesting(300, 300);
            const SingleInstance::Claim claim = start->claim();
            EXPECT_EQ(claim.outcome, SingleInstance::Claim::Outcome::refused) << claim.error.toStdString();
            EXPECT_TRUE(claim.error.contains(start->lockPath() + " belongs to another user"))
                << claim.error.toStdString();
            EXPECT_TRUE(claim.error.contains("Remove it")) << claim.error.toStdString();
            EXPECT_FALSE(start->isListening());
        }
        EXPECT_FALSE(QFileInfo::exists(socket));
    }
}

// A start that holds the lock but cannot listen (a runtime folder whose path is too long
// for a socket address, something else where the socket goes) keeps the lock for its whole
// life and says why. Later starts end at once, saying an instance runs, rather than
// waiting for an answer that cannot come; once it ends, the next start holds the lock.
TEST(SingleInstanceClaim, AHolderThatCannotListenKeepsTheLockAndLaterStartsEndAtOnce)
{
    const struct {
        const char* what;
        std::function<QString(const QTemporaryDir& base)> socketIn;
        const char* named;
    } cases[] = {
        { "a socket path too long for an address",
            [](const QTemporaryDir& base) {
                const QString folder = base.filePath(QString(120, 'x'));
                return QDir().mkdir(folder) ? folder + "/veltoro.socket" : QString();
            },
            "is too long" },
        { "a folder where the socket goes",
            [](const QTemporaryDir& base) {
                return QDir().mkdir(base.filePath("veltoro.socket")) ? base.filePath("veltoro.socket") : QString();
            },
            "cannot listen on" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir base;
        const QString socket = c.socketIn(base);
        ASSERT_FALSE(socket.isEmpty()) << "could not plant it";
        auto first = std::make_unique<SingleInstance>(socket);
        const SingleInstance::Claim claim = first->claim();
        ASSERT_EQ(claim.outcome, SingleInstance::Claim::Outcome::primary) << claim.error.toStdString();
        EXPECT_TRUE(claim.error.contains(c.named)) << claim.error.toStdString();
        EXPECT_FALSE(first->isListening());

        // With the whole wait for an answer: a start that waited would end unanswered.
        for (int i = 0; i < 2; ++i) {
            SingleInstance later(socket);
            const SingleInstance::Claim laterClaim = later.claim();
            EXPECT_EQ(laterClaim.outcome, SingleInstance::Claim::Outcome::unreachable)
                << laterClaim.error.toStdString();
            EXPECT_TRUE(laterClaim.error.contains("already running")) << laterClaim.error.toStdString();
            EXPECT_TRUE(laterClaim.error.contains(c.named)) << laterClaim.error.toStdString();
        }
        first.reset();
        SingleInstance next(socket);
        EXPECT_EQ(next.claim().outcome, SingleInstance::Claim::Outcome::primary);
    }
}

// The holder's note is whatever is in the lock file: a later start quotes one bounded line
// of it, without the terminal escapes and line breaks it may hold.
TEST(SingleInstanceClaim, AHoldersNoteIsQuotedAsOneCleanLine)
{
    QTemporaryDir folder;
    SingleInstance later(folder.filePath("veltoro.socket"));
    const HostileHolderNote holder(later.lockPath());
    ASSERT_TRUE(holder.held());

    const SingleInstance::Claim claim = later.claim();
    EXPECT_EQ(claim.outcome, SingleInstance::Claim::Outcome::unreachable) << claim.error.toStdString();
    EXPECT_TRUE(claim.error.contains("start: " + HostileHolderNote::quotedLine() + ". Switch"))
        << claim.error.toStdString();
    EXPECT_FALSE(claim.error.contains("line 0")) << claim.error.toStdString();
}

// A holder killed while it could not listen leaves its note in the lock file: the next
// holder clears it, so a start that finds that one busy (its backlog full) waits for it
// as for any busy instance, rather than saying it listens on no socket.
TEST(SingleInstanceClaim, ANoteLeftByAKilledHolderIsCleared)
{
    QTemporaryDir folder;
    SingleInstance first(folder.filePath("veltoro.socket"));
    {
        QFile lock(first.lockPath());
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        lock.write("cannot listen on the socket: Address already in use\n");
    }
    const SingleInstance::Claim claim = first.claim();
    ASSERT_EQ(claim.outcome, SingleInstance::Claim::Outcome::primary);
    EXPECT_TRUE(claim.error.isEmpty()) << claim.error.toStdString();
    ASSERT_TRUE(first.isListening());
    RawClients waiting;
    ASSERT_TRUE(waiting.fillBacklog(first.socketPath())) << "the backlog never filled";

    SingleInstance later(first.socketPath());
    later.setTimeoutsForTesting(300, 300);
    const SingleInstance::Claim laterClaim = later.claim();
    EXPECT_EQ(laterClaim.outcome, SingleInstance::Claim::Outcome::unanswered) << laterClaim.error.toStdString();
}

// A running instance whose lock file is replaced by a link, or removed: a later start
// still hands over to it and never becomes a second instance beside it.
TEST_F(SingleInstanceTest, ALaterStartHandsOverWhenTheLockWasReplacedOrRemoved)
{
    QTemporaryDir outside;
    for (const bool link : { false, true }) {
        SCOPED_TRACE(link ? "replaced by a link" : "removed");
        ASSERT_TRUE(QFile::remove(server.lockPath()));
        if (link) {
            ASSERT_TRUE(QFile::link(outside.filePath("elsewhere.lock"), server.lockPath()));
        }
        SingleInstance later(server.socketPath());
        EXPECT_EQ(later.claim().outcome, SingleInstance::Claim::Outcome::handedOver);
        EXPECT_FALSE(later.isListening());
        EXPECT_TRUE(server.isListening());
        EXPECT_TRUE(QFileInfo(server.socketPath()).exists());
        EXPECT_TRUE(QDir(outside.path()).isEmpty());
    }
}

// A later start's desktop activation token is passed on; anything else in its place is refused.
TEST_F(SingleInstanceTest, AnActivationTokenIsPassedOn)
{
    QSignalSpy tokens(&server, &SingleInstance::activationTokenReceived);
    EXPECT_EQ(send(R"({"kind":"activate","token":"kwin-1234_TIME5678"})"
                   "\n")
                  .value("ok"),
        true);
    ASSERT_EQ(tokens.size(), 1);
    EXPECT_EQ(tokens[0][0].toString(), "kwin-1234_TIME5678");
    const QByteArray refused[] = {
        R"({"kind":"activate","token":"two words"})",
        R"({"kind":"activate","token":""})",
        R"({"kind":"activate","token":7})",
        R"({"kind":"activate","token":"a","extra":1})",
        "{\"kind\":\"activate\",\"token\":\"" + QByteArray(SingleInstance::maximumTokenLength + 1, 'x') + "\"}",
    };
    for (const QByteArray& line : refused)
        EXPECT_EQ(send(line + '\n').value("ok"), false) << line.constData();
    EXPECT_EQ(tokens.size(), 1);
}

} // namespace
