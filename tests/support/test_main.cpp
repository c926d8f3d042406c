// Entry point of every test program: a QApplication on the offscreen platform, in a
// home folder of its own, so tests never touch the user's settings, data or documents
// and two test processes never share a file.
#include "model/Paths.h"
#include "support/JackStore.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <clocale>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

QString makePrivateHome()
{
    // Under the build folder: a process that dies (death tests, killed children)
    // leaves its home there rather than in the system's temporary folder. A run as a user
    // who may not write there (the wrapper's own test) names another folder.
    const QString parent = qEnvironmentVariableIsEmpty("VELTORO_TEST_HOMES")
        ? QStringLiteral(VELTORO_TEST_OUTPUT_DIR "/../homes")
        : qEnvironmentVariable("VELTORO_TEST_HOMES");
    QDir().mkpath(parent);
    std::string pattern = QDir(parent).absolutePath().toStdString() + "/home-XXXXXX";
    if (!mkdtemp(pattern.data()))
        return {};
    const QString home = QString::fromStdString(pattern);
    qputenv("HOME", home.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home + "/.config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home + "/.local/share").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home + "/.cache").toLocal8Bit());
    const QString runtime = home + "/runtime";
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    return home;
}

// QtTest's checks (QVERIFY, QTRY_COMPARE_WITH_TIMEOUT, ...) only record a failure in
// QtTest's own state and return from the test body, so GoogleTest would report the test
// as passed. This fails the test in which such a check failed. QtTest's state cannot be
// cleared, so within one process only the first such test is caught: our tests use the
// checks of support/Eventually.h instead, and this is the net for one that slips in.
class QtTestCheckListener : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override { failedBefore_ = QTest::currentTestFailed(); }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        if (!failedBefore_ && QTest::currentTestFailed())
            ADD_FAILURE() << "a QtTest check (QVERIFY, QCOMPARE, QTRY_...) failed in this test";
    }

private:
    bool failedBefore_ = false;
};

// The standard folders are read once and kept; a test that moves HOME must not find
// the folders of an earlier test of the same process.
class CachedPathsListener : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override { Paths::setRootsForTesting({}, {}); }
};

// libjack keeps a store in /dev/shm that every JACK client joins, even one that finds no
// server. A client killed inside its open or close (tests kill applications and servers)
// may leave the store locked, and every later client, ours and the test's servers, then
// waits without end. In the /dev/shm of the program's own (support/with-own-shm.sh) each
// test starts with none, so such a lock costs at most the test in which it happened.
class FreshJackStoreListener : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override
    {
        if (ownShm_)
            JackStore::remove();
    }

private:
    const bool ownShm_ = JackStore::isTheTestsOwn();
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString home = makePrivateHome();
    int result = 0;
    {
        QApplication app(argc, argv);
        setlocale(LC_NUMERIC, "C");
        ::testing::InitGoogleTest(&argc, argv);
        ::testing::UnitTest::GetInstance()->listeners().Append(new QtTestCheckListener);
        ::testing::UnitTest::GetInstance()->listeners().Append(new CachedPathsListener);
        ::testing::UnitTest::GetInstance()->listeners().Append(new FreshJackStoreListener);
        result = RUN_ALL_TESTS();
    }
    if (!home.isEmpty())
        QDir(home).removeRecursively();
    return result;
}
