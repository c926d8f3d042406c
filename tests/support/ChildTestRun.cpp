/*
 * Reruns the current GoogleTest test in a child copy of this program, filtered to that one test
 * and marked with VELTORO_TEST_CHILD=1, and reports what became of it. The child prints a start
 * marker when its body begins; the parent searches the merged output for it to tell a test that
 * ran from a process that never reached it. runsHere uses runCurrentTest directly, and
 * runCurrentTestInMountNamespace wraps it in unshare.
 */
#include "support/ChildTestRun.h"

#include <QCoreApplication>
#include <QProcess>
#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

namespace childtest {

namespace {
    const char* const startedMarker = "child test started";
}

bool isTestChild() { return qEnvironmentVariableIntValue("VELTORO_TEST_CHILD") == 1; }

void announceStart()
{
    // Flushed at once so the marker reaches the parent even if the child is later killed.
    std::printf("%s\n", startedMarker);
    std::fflush(stdout);
}

Outcome runCurrentTest(const QStringList& prefix, int timeoutMs)
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // E.g. --gtest_filter=Suite.Name, which selects exactly this test.
    const QString filter = QStringLiteral("--gtest_filter=%1.%2").arg(info->test_suite_name(), info->name());
    QStringList command = prefix;
    command << QCoreApplication::applicationFilePath() << filter;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("VELTORO_TEST_CHILD", "1");
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The first word is the program: unshare when there is a prefix, otherwise this test binary.
    child.start(command.takeFirst(), command);
    Outcome outcome;
    if (!child.waitForStarted(60000)) {
        outcome.output = child.errorString();
        return outcome;
    }
    // On timeout, the child is killed and its output so far is kept, and exitCode stays -1.
    if (!child.waitForFinished(timeoutMs)) {
        child.kill();
        child.waitForFinished(5000);
        outcome.output = QString::fromLocal8Bit(child.readAll()) + "\n(ended: it ran out of time)";
        outcome.ran = outcome.output.contains(QLatin1String(startedMarker));
        return outcome;
    }
    outcome.output = QString::fromLocal8Bit(child.readAll());
    outcome.ran = outcome.output.contains(QLatin1String(startedMarker));
    // A crash counts as -1.
    outcome.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    return outcome;
}

bool runsHere(int timeoutMs)
{
    if (isTestChild()) {
        announceStart();
        return true;
    }
    const Outcome child = runCurrentTest({}, timeoutMs);
    // What the child said of the machine's gaps (passed over, not the application's) is said
    // here too, also when it passed.
    for (const QString& line : child.output.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("[ machine")))
            std::printf("%s\n", qPrintable(line));
    }
    std::fflush(stdout);
    EXPECT_TRUE(child.ran) << child.output.toStdString();
    // The exit code is checked only if the child ran, so a child that never started gives one
    // failure, not two.
    if (child.ran) {
        EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
    }
    return false;
}

void runCurrentTestInMountNamespace(int timeoutMs)
{
    QStringList prefix { "unshare", "--mount", "--propagation", "private" };
    // When not root, --map-root-user goes right after unshare so a user namespace is made as well.
    if (::geteuid() != 0)
        prefix.insert(1, "--map-root-user");
    const Outcome child = runCurrentTest(prefix, timeoutMs);
    if (!child.ran)
        GTEST_SKIP() << "no mount namespace for a small disk here: " << child.output.toStdString();
    EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
}

} // namespace childtest
