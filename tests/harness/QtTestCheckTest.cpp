// The shared test entry point turns a failed QtTest check into a failed GoogleTest test.
#include <QCoreApplication>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Run only by the tests below, in a process of their own.
TEST(QtTestCheck, DISABLED_FailingVerify) { QVERIFY(false); }
TEST(QtTestCheck, DISABLED_FailingTryCompare) { QTRY_COMPARE_WITH_TIMEOUT(1, 2, 50); }
TEST(QtTestCheck, DISABLED_PassingTryVerify) { QTRY_VERIFY_WITH_TIMEOUT(true, 50); }

TEST(QtTestCheck, AFailedQtTestCheckFailsItsTest)
{
    const std::pair<const char*, int> cases[] {
        { "QtTestCheck.DISABLED_FailingVerify", 1 },
        { "QtTestCheck.DISABLED_FailingTryCompare", 1 },
        { "QtTestCheck.DISABLED_PassingTryVerify", 0 },
    };
    for (const auto& [name, exitCode] : cases) {
        QProcess run;
        run.start(QCoreApplication::applicationFilePath(),
            { "--gtest_also_run_disabled_tests", QStringLiteral("--gtest_filter=%1").arg(name) });
        ASSERT_TRUE(run.waitForFinished(60000)) << name;
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << name;
        EXPECT_EQ(run.exitCode(), exitCode) << name << "\n" << run.readAll().toStdString();
    }
}

} // namespace
