#include "platform/JackServerProcess.h"

#include "support/Eventually.h"
#include "support/JackServer.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

// What tells a slow JACK server from one that cannot answer: its process runs while it is
// live however busy the machine, and not while it is stopped (as one starved of the
// processor for good) or gone; a name no server has (where a call can only wait on JACK's
// store) has no process at all.
TEST(JackServerProcess, RunsOnlyWhileTheServerRunsNotStopped)
{
    if (!JackServer::available())
        GTEST_SKIP() << "jackd (Debian's jackd2) is not installed";
    const QString name = QStringLiteral("veltoro-process-%1").arg(QCoreApplication::applicationPid());
    EXPECT_FALSE(jackServerProcessRuns(name)) << "no server yet";
    auto server = std::make_unique<JackServer>(name);
    ASSERT_TRUE(server->isUp()) << server->output().toStdString();
    EXPECT_TRUE(jackServerProcessRuns(name));
    EXPECT_FALSE(jackServerProcessRuns(name + "-other"));
    // A signal reaches its process a moment after it is sent.
    server->suspend();
    ASSERT_EVENTUALLY(!jackServerProcessRuns(name), 10000) << "stopped";
    server->resume();
    ASSERT_EVENTUALLY(jackServerProcessRuns(name), 10000);
    ASSERT_TRUE(server->stop());
    EXPECT_FALSE(jackServerProcessRuns(name)) << "gone";
}

} // namespace
