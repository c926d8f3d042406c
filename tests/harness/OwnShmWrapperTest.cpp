// The wrapper every test program runs in (support/with-own-shm.sh), started by an ordinary
// user, as `ctest` or scripts/test.sh started by one does: the program runs as that user,
// never as root of a namespace, in a /dev/shm of its own where user namespaces can be
// made and in the system's where they cannot; the cases that need root skip with a word
// and the rest pass. Root plays the user here, so these tests need root.
#include "support/OtherUser.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

constexpr int ordinaryUser = otheruser::id;

enum class UserNamespaces { available, none };

const char* describe(UserNamespaces namespaces)
{
    return namespaces == UserNamespaces::available ? "user namespaces available" : "no user namespaces";
}

class OwnShmWrapperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!otheruser::canActAs() || !QFile::exists("/usr/bin/setpriv"))
            GTEST_SKIP() << "only root can start the wrapper as another user (with setpriv)";
        ASSERT_TRUE(homes_.isValid());
        ASSERT_EQ(::chown(QFile::encodeName(homes_.path()).constData(), ordinaryUser, ordinaryUser), 0);
    }

    struct Run {
        bool ended = false;
        int exitCode = -1;
        QString output;
    };
    // Runs the wrapper over a command as the ordinary user. Without user namespaces: in a
    // user namespace of its own that maps every id to itself and allows no namespace below
    // it, which is what a machine without user namespaces offers an ordinary user. Its
    // root takes its capabilities at an exec after the maps are written, and sets the
    // limit before it becomes the user.
    Run runWrapped(UserNamespaces namespaces, const QStringList& command, int timeoutMs = 300000)
    {
        const QStringList asUser { "setpriv", QStringLiteral("--reuid=%1").arg(ordinaryUser),
            QStringLiteral("--regid=%1").arg(ordinaryUser), "--clear-groups", "--", VELTORO_OWN_SHM_WRAPPER };
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("VELTORO_TEST_HOMES", homes_.path());
        environment.insert("HOME", homes_.path());
        environment.remove("XDG_RUNTIME_DIR");
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setWorkingDirectory(homes_.path());
        Run run;
        if (namespaces == UserNamespaces::available) {
            process.start(asUser.front(), asUser.mid(1) + command);
        } else {
            const QString stage
                = "echo ready; read go; exec sh -c 'echo 0 > /proc/sys/user/max_user_namespaces && exec "
                  "\"$@\"' sh \"$@\"";
            process.start("unshare", QStringList { "--user", "sh", "-c", stage, "sh" } + asUser + command);
            if (!process.waitForReadyRead(60000) || !process.readLine().startsWith("ready"))
                return run;
            const QString maps = QStringLiteral("/proc/%1/").arg(process.processId());
            for (const char* map : { "uid_map", "gid_map" }) {
                QFile file(maps + map);
                if (!file.open(QIODevice::WriteOnly) || file.write("0 0 4294967295\n") < 0)
                    return run;
            }
            process.write("go\n");
        }
        run.ended = process.waitForFinished(timeoutMs);
        run.output = QString::fromLocal8Bit(process.readAll());
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        if (!run.ended) {
            process.kill();
            process.waitForFinished(5000);
        }
        return run;
    }

    QTemporaryDir homes_;
};

// The program is the user, in a /dev/shm of its own when one can be made, in the system's
// (with a word) when not.
TEST_F(OwnShmWrapperTest, TheProgramRunsAsTheUserInAnShmOfItsOwnWhereOneCanBeMade)
{
    QFile marker("/dev/shm/veltoro-wrapper-marker");
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    for (const UserNamespaces namespaces : { UserNamespaces::available, UserNamespaces::none }) {
        SCOPED_TRACE(describe(namespaces));
        const Run run = runWrapped(namespaces,
            { "sh", "-c", "id -u; id -g; ls /dev/shm; touch /dev/shm/made-by-the-program && echo made" }, 60000);
        ASSERT_TRUE(run.ended) << run.output.toStdString();
        EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
        const QStringList lines = run.output.split('\n', Qt::SkipEmptyParts);
        EXPECT_TRUE(lines.contains(QString::number(ordinaryUser))) << run.output.toStdString();
        EXPECT_FALSE(lines.contains("0")) << "root of a namespace:\n" << run.output.toStdString();
        EXPECT_TRUE(lines.contains("made")) << run.output.toStdString();
        if (namespaces == UserNamespaces::available) {
            EXPECT_FALSE(lines.contains("veltoro-wrapper-marker")) << run.output.toStdString();
        } else {
            EXPECT_TRUE(lines.contains("veltoro-wrapper-marker")) << run.output.toStdString();
            EXPECT_TRUE(run.output.contains("with-own-shm: no mount namespace can be made here"))
                << run.output.toStdString();
        }
        QFile::remove("/dev/shm/made-by-the-program");
    }
    QFile::remove(marker.fileName());
}

// The programs' cases that meet another user's files or permissions: those that need root
// to make another user's file skip and say so; those that run the application as the
// user, or lower root's override, pass as the user.
TEST_F(OwnShmWrapperTest, CasesThatNeedRootSkipAndTheRestPassAsTheUser)
{
    const struct {
        const char* program;
        QStringList tests;
        QStringList skipped; // the rest pass
        QStringList skippedWithoutNamespaces; // beside those: they need a mount namespace
    } programs[] = {
        { "test_platform",
            { "SingleInstanceLock.ALockFileOfAnotherUserLetsNoStartRun",
                "LibraryLock.RecordingsHeldByAnotherUserAreNamedAndTheirNoteIsNotTrusted" },
            { "SingleInstanceLock.ALockFileOfAnotherUserLetsNoStartRun",
                "LibraryLock.RecordingsHeldByAnotherUserAreNamedAndTheirNoteIsNotTrusted" },
            {} },
        { "test_model",
            { "DatabasePermissionsTest.AFileThatCannotBeWrittenIsReadAndLeavesNothingBeside",
                "DatabasePermissionsTest.WhatAReadOnlyRunLeftBesideIsClearedOnceTheFileCanBeWritten" },
            {}, {} },
        { "test_app",
            { "ApplicationProcessTest.ALockFileOfAnotherUserLetsOneStartRunAlone",
                "ApplicationProcessTest.ADocumentsFolderWhereVeltoroCannotMakeItsFolderLeavesTheRestUsable",
                "DamagedDatabaseStartTest.AFolderThatCannotBeWrittenEndsTheStartWithAMessage",
                "DamagedDatabaseStartTest.ALockOrAReadOnlyFileLeavesTheLibraryAsItIs" },
            { "ApplicationProcessTest.ALockFileOfAnotherUserLetsOneStartRunAlone" },
            { "ApplicationProcessTest.ADocumentsFolderWhereVeltoroCannotMakeItsFolderLeavesTheRestUsable" } },
    };
    for (const UserNamespaces namespaces : { UserNamespaces::available, UserNamespaces::none }) {
        for (const auto& p : programs) {
            SCOPED_TRACE(QStringLiteral("%1, %2").arg(p.program, describe(namespaces)).toStdString());
            const Run run = runWrapped(namespaces,
                { QStringLiteral(VELTORO_TEST_PROGRAMS "/%1").arg(p.program), "--gtest_filter=" + p.tests.join(':') });
            ASSERT_TRUE(run.ended) << run.output.toStdString();
            EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
            for (const QString& test : p.tests) {
                const bool skips = p.skipped.contains(test)
                    || (namespaces == UserNamespaces::none && p.skippedWithoutNamespaces.contains(test));
                const QString outcome = skips ? "[  SKIPPED ] " : "[       OK ] ";
                EXPECT_TRUE(run.output.contains(outcome + test)) << outcome.toStdString() << test.toStdString() << "\n"
                                                                 << run.output.toStdString();
            }
        }
    }
}

} // namespace
