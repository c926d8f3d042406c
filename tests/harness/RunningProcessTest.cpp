// A test that signals an application which has ended already signals no one: not the test
// program, nor the ctest that runs it (their process group).
#include "support/RunningProcess.h"

#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Run only by the test below, in a process group of its own.
TEST(RunningProcess, DISABLED_SignalsOnlyWhileTheProcessRuns)
{
    QProcess running;
    running.start("sleep", { "60" });
    ASSERT_TRUE(running.waitForStarted(60000));
    EXPECT_TRUE(signalIfRunning(running, SIGTERM));
    ASSERT_TRUE(running.waitForFinished(60000));
    EXPECT_EQ(running.exitStatus(), QProcess::CrashExit);
    EXPECT_FALSE(signalIfRunning(running, SIGTERM)) << "it has ended";

    QProcess ended;
    ended.start("true");
    ASSERT_TRUE(ended.waitForFinished(60000));
    EXPECT_FALSE(signalIfRunning(ended, SIGTERM));
}

TEST(RunningProcess, ASignalForAProcessThatEndedReachesNoOne)
{
    QProcess run;
    run.setChildProcessModifier([] { ::setpgid(0, 0); });
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QCoreApplication::applicationFilePath(),
        { "--gtest_also_run_disabled_tests", "--gtest_filter=RunningProcess.DISABLED_SignalsOnlyWhileTheProcessRuns" });
    ASSERT_TRUE(run.waitForFinished(60000));
    const std::string output = run.readAll().toStdString();
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << "the test program was signalled:\n" << output;
    EXPECT_EQ(run.exitCode(), 0) << output;
}

} // namespace
