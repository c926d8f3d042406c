// A process sent SIGTERM writes today's count on its way out. The child is this test
// program itself, running only PracticeTerminationChild under an environment variable.
#include "PracticeTestSupport.h"
#include "model/Database.h"
#include "model/NotificationCenter.h"
#include "model/NotificationName.h"
#include "platform/BootClockScheduler.h"
#include "practice/PracticeTrackerService.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSocketNotifier>
#include <QThread>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// This variable turns child mode on and also names the folder where the child keeps its database.
constexpr const char* childFolderVariable = "VELTORO_PRACTICE_CHILD_FOLDER";
// The child prints this line once it is counting, and the parent starts timing only after it has
// read it.
constexpr const char* readyLine = "practice child counting";

// A self-pipe: the signal handler writes to one end, and the Qt event loop watches the other.
int signalPipe[2] = { -1, -1 };

void onTerminate(int)
{
    const char byte = 1;
    // write() is async-signal-safe. The pipe is non-blocking, so a full pipe cannot stall the
    // handler, and the result is deliberately ignored.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

// Runs only as the child: counts practice on the real clocks until SIGTERM, which quits
// the event loop in order, as the application's own handler does; quitting posts the
// will-terminate notification.
TEST(PracticeTerminationChild, CountsUntilTerminated)
{
    const QString folder = qEnvironmentVariable(childFolderVariable);
    if (folder.isEmpty())
        GTEST_SKIP() << "runs as the child of PracticeTerminationTest";
    // Both locations point to the parent's folder, so the parent can read what the child stores.
    DatabaseService::shared().setLocations({ { folder, folder } });
    // With O_CLOEXEC, processes the child starts do not inherit the pipe.
    ASSERT_EQ(::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK), 0);
    std::signal(SIGTERM, onTerminate);
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, qApp, [] { QCoreApplication::quit(); });
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp,
        [] { NotificationCenter::defaultCenter().post(NotificationName::applicationWillTerminate); });

    // Real clocks are used, so the count follows the seconds that really pass.
    PracticeTrackerService service(BootClockScheduler::shared(), WallClock::system());
    service.launch();
    // Launching alone does not start the timer. Activation does.
    NotificationCenter::defaultCenter().post(NotificationName::applicationDidBecomeActive);
    std::printf("%s\n", readyLine);
    std::fflush(stdout);
    QCoreApplication::exec();
    // Quitting posted the will-terminate notification through aboutToQuit, which stopped the
    // service before exec() returned.
    EXPECT_FALSE(service.isRunning());
}

class PracticeTerminationTest : public PracticeDatabaseTest { };

TEST_F(PracticeTerminationTest, AChildSentSigtermAfterThreeSecondsHasWrittenAtLeastTwo)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(childFolderVariable, applicationSupport());
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The same test program is started, filtered down to the child test alone.
    child.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--gtest_filter=PracticeTerminationChild.CountsUntilTerminated") });
    ASSERT_TRUE(child.waitForStarted(60000));
    QByteArray output;
    // The loop reads until the ready line appears, or until 60 s pass with no output.
    while (!output.contains(readyLine) && child.waitForReadyRead(60000))
        output += child.readAll();
    ASSERT_TRUE(output.contains(readyLine)) << output.toStdString();

    QThread::sleep(3);
    // On Unix, QProcess::terminate() sends SIGTERM.
    child.terminate();
    ASSERT_TRUE(child.waitForFinished(60000));
    output += child.readAll();
    // A normal exit with code 0 shows that the child left through its event loop rather than being
    // killed by the signal.
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();

    const std::vector<PracticeTracker> stored = days();
    ASSERT_EQ(stored.size(), 1u);
    // The check asks for at least two of the roughly three seconds counted, which leaves room for
    // timing slack.
    EXPECT_GE(stored[0].duration, 2) << output.toStdString();
}

} // namespace
