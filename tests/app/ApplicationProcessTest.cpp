// The application as a process: a second start hands its requests to the first and ends,
// a bad command line ends with a message, and SIGTERM quits in order.
#include "ApplicationHome.h"
#include "model/SettingsKey.h"
#include "platform/UserDefaults.h"
#include "support/AudioFileProbe.h"
#include "support/ChildTestRun.h"
#include "support/ForeignLockFiles.h"
#include "support/HostileHolderNote.h"
#include "support/JackServer.h"
#include "support/OtherUser.h"
#include "support/RunningProcess.h"
#include "support/WavFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <SQLiteCpp/SQLiteCpp.h>
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

class ApplicationProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.prepare());
        QFile take(home.filePath("take.wav"));
        ASSERT_TRUE(take.open(QIODevice::WriteOnly));
    }
    void TearDown() override
    {
        if (first.state() != QProcess::NotRunning) {
            first.kill();
            first.waitForFinished(5000);
        }
    }

    void start(QProcess& process, const QStringList& arguments) { ASSERT_TRUE(home.start(process, arguments)); }
    // Waits until the first instance's log holds the text; its log so far either way.
    bool firstLogs(const QString& text, int timeoutMs = 60000, qsizetype from = 0)
    {
        return QTest::qWaitFor(
            [&] {
                firstLog += QString::fromLocal8Bit(first.readAll());
                return firstLog.indexOf(text, from) >= 0;
            },
            timeoutMs);
    }
    // Runs a later start to its end, with the home's environment changed by `change`.
    std::pair<int, QString> runSecondWith(
        const QStringList& arguments, const std::function<void(QProcessEnvironment&)>& change)
    {
        const QProcessEnvironment kept = home.environment;
        change(home.environment);
        auto result = runSecond(arguments);
        home.environment = kept;
        return result;
    }
    // Starts the first instance with the home's environment changed by `change`.
    void startFirstWith(const QStringList& arguments, const std::function<void(QProcessEnvironment&)>& change)
    {
        const QProcessEnvironment kept = home.environment;
        change(home.environment);
        start(first, arguments);
        home.environment = kept;
    }
    // Ends the first instance as a session ending does.
    void quitFirst()
    {
        EXPECT_TRUE(signalIfRunning(first, SIGTERM)) << "the first instance had ended already";
        EXPECT_TRUE(first.waitForFinished(60000));
        firstLog += QString::fromLocal8Bit(first.readAll());
    }
    // Runtime folders other than the home's own: another one, or none (the temporary
    // folder's fallback, in a temporary folder of the home's).
    std::function<void(QProcessEnvironment&)> runtimeIn(const QString& folder)
    {
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return [folder](QProcessEnvironment& environment) { environment.insert("XDG_RUNTIME_DIR", folder); };
    }
    std::function<void(QProcessEnvironment&)> noRuntimeFolder()
    {
        const QString temporary = home.filePath("tmp");
        QDir().mkpath(temporary);
        return [temporary](QProcessEnvironment& environment) {
            environment.remove("XDG_RUNTIME_DIR");
            environment.insert("TMPDIR", temporary);
        };
    }

    // Runs a later start to its end: its exit code and output.
    std::pair<int, QString> runSecond(const QStringList& arguments)
    {
        QProcess second;
        start(second, arguments);
        // The first instance answers on its own loop; this one only waits.
        if (!second.waitForFinished(60000))
            return { -1, "did not end" };
        return { second.exitCode(), QString::fromLocal8Bit(second.readAll()) };
    }

    ApplicationHome home;
    QProcess first;
    QString firstLog;
};

TEST_F(ApplicationProcessTest, ASecondStartHandsItsRequestsToTheFirst)
{
    start(first, { "--intent", "concert-a", "take.wav" });
    // The start's own requests are acted on once the main window shows.
    ASSERT_TRUE(firstLogs("file to import received:")) << firstLog.toStdString();
    const qsizetype shown = firstLog.indexOf("lifecycle: applicationDidBecomeActive");
    EXPECT_GE(shown, 0);
    EXPECT_GT(firstLog.indexOf("voice request received: voice request PlayConcertAIntent"), shown);

    const auto [code, output] = runSecond({ "--action", "metronome", "take.wav" });
    EXPECT_EQ(code, 0) << output.toStdString();
    EXPECT_TRUE(firstLogs("quick action UIApplicationShortcutTypeMetronome received")) << firstLog.toStdString();
    EXPECT_TRUE(firstLogs("handed over: open file " + home.filePath("take.wav"))) << firstLog.toStdString();
    // A start that handed over never got as far as the database or audio.
    EXPECT_FALSE(output.contains("veltoro.database")) << output.toStdString();
    EXPECT_FALSE(output.contains("veltoro.audio")) << output.toStdString();

    // A command line that is wrong is refused by the second start itself, which ends
    // saying so (a file it cannot open is not: the window names it, see below).
    const struct {
        QStringList arguments;
        const char* says;
    } refused[] = {
        { { "--action", "piano" }, "piano" },
        { { "--tempo", "90" }, "--tempo" },
    };
    for (const auto& c : refused) {
        const auto [refusedCode, message] = runSecond(c.arguments);
        EXPECT_NE(refusedCode, 0) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(message.contains(c.says)) << message.toStdString();
    }
    EXPECT_EQ(first.state(), QProcess::Running);
}

// A start whose files include some it cannot open (a folder, one named like audio, a link
// to nothing) imports the others, and the window names those with why, in one alert: for
// the start's own files as for those a later start hands over.
TEST_F(ApplicationProcessTest, FilesThatCannotBeOpenedAreNamedInTheWindowAndTheOthersImported)
{
    ASSERT_TRUE(writeSilentWav(home.filePath("good1.wav"), 44100, 1, 22050));
    ASSERT_TRUE(writeSilentWav(home.filePath("good2.wav"), 44100, 1, 22050));
    ASSERT_TRUE(QDir().mkpath(home.filePath("plainfolder")));
    ASSERT_TRUE(QDir().mkpath(home.filePath("Takes.wav")));
    ASSERT_TRUE(QFile::link(home.filePath("nowhere.wav"), home.filePath("dangling.wav")));
    const QString imported = home.filePath("Documents/Veltoro/Sessions/Imported/");

    start(first, { "good1.wav", "plainfolder" });
    EXPECT_TRUE(firstLogs("file not imported: " + home.filePath("plainfolder") + " “plainfolder” is a folder"))
        << firstLog.toStdString();
    EXPECT_TRUE(firstLogs("alert: File Not Imported")) << firstLog.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(imported + "good1.m4a"); }, 60000))
        << firstLog.toStdString();

    const qsizetype before = firstLog.size();
    const auto [code, output] = runSecond({ "good2.wav", "Takes.wav", "dangling.wav" });
    EXPECT_EQ(code, 0) << output.toStdString();
    EXPECT_TRUE(
        firstLogs("file not imported: " + home.filePath("Takes.wav") + " “Takes.wav” is a folder", 60000, before))
        << firstLog.toStdString();
    EXPECT_TRUE(firstLogs("file not imported: " + home.filePath("dangling.wav")
            + " “dangling.wav” cannot be read: No such file or directory",
        60000, before))
        << firstLog.toStdString();
    // Shown, or waiting for the first start's alert, which nobody has closed.
    EXPECT_TRUE(firstLogs("alert Files Not Imported waits for the one on screen", 60000, before))
        << firstLog.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(imported + "good2.m4a"); }, 60000))
        << firstLog.toStdString();
    EXPECT_FALSE(QFileInfo::exists(imported + "Takes.m4a"));
    EXPECT_EQ(first.state(), QProcess::Running);
}

// Field recorders write their types in capitals: a file so named, handed over by a second
// start, is imported by the first like any other, and one of a type not imported is named
// with the reason.
TEST_F(ApplicationProcessTest, AFileNamedInCapitalsHandedOverIsImported)
{
    ASSERT_TRUE(writeSilentWav(home.filePath("TAKE.WAV"), 44100, 1, 22050));
    QFile notes(home.filePath("NOTES.TXT"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.close();
    start(first, {});
    ASSERT_TRUE(firstLogs("lifecycle: applicationDidBecomeActive")) << firstLog.toStdString();

    const auto [code, output] = runSecond({ "TAKE.WAV", "NOTES.TXT" });
    EXPECT_EQ(code, 0) << output.toStdString();
    const QString database = home.filePath(".local/share/Veltoro/Veltoro/VeltoroConfig/dbcore.realm");
    auto importedRows = [&] {
        SQLite::Database read(database.toStdString(), SQLite::OPEN_READONLY);
        read.setBusyTimeout(1000);
        SQLite::Statement rows(read, "SELECT filename FROM Session WHERE path = 'Imported' AND isDirectory = 0");
        QStringList names;
        while (rows.executeStep())
            names << QString::fromStdString(rows.getColumn(0).getString());
        return names;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return importedRows() == QStringList { "TAKE.m4a" }; }, 60000))
        << importedRows().join(", ").toStdString() << "\n"
        << firstLog.toStdString();
    EXPECT_TRUE(QFileInfo::exists(home.filePath("Documents/Veltoro/Sessions/Imported/TAKE.m4a")));
    EXPECT_TRUE(firstLogs("file not imported: " + home.filePath("NOTES.TXT"))) << firstLog.toStdString();
}

TEST_F(ApplicationProcessTest, AStartMetronomeRequestStoresItsTempoAndStartsThePatchsMetronome)
{
    start(first, {});
    ASSERT_TRUE(firstLogs("lifecycle: applicationDidBecomeActive")) << firstLog.toStdString();
    const auto [code, output] = runSecond({ "--intent", "start-metronome", "--tempo", "90" });
    EXPECT_EQ(code, 0) << output.toStdString();

    const QString tempoSent = "veltoro.pd.send: send tempoFromApp 90";
    const QString started = "veltoro.pd.send: send startMetroFromApp 1";
    ASSERT_TRUE(firstLogs(started)) << firstLog.toStdString();
    const qsizetype tempoAt = firstLog.indexOf(tempoSent);
    EXPECT_GE(tempoAt, 0) << firstLog.toStdString();
    EXPECT_LT(tempoAt, firstLog.indexOf(started));
    // Logged after the metronome started, and read from the process's output in pieces:
    // it may come with a later read.
    EXPECT_TRUE(firstLogs("Siri Shortcut - Start Metronome", 60000)) << firstLog.toStdString();
    // The stored tempo reaches the settings file soon after.
    const QString defaultsFile = home.filePath(".config/Veltoro/Veltoro/defaults.json");
    EXPECT_TRUE(QTest::qWaitFor([&] { return UserDefaults(defaultsFile).integer(SettingsKey::tempo) == 90; }, 60000));
}

// --help is answered before the application object exists: it still names the program.
TEST_F(ApplicationProcessTest, TheHelpNamesTheProgram)
{
    const auto [code, output] = runSecond({ "--help" });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(output.startsWith("Usage: veltoro [options] [FILE...]")) << output.toStdString();
    EXPECT_FALSE(output.contains("<executable_name>")) << output.toStdString();
}

// A huge file converting keeps the first instance answering later starts at once, and
// quitting meanwhile leaves neither a half-written file nor a session of one.
TEST_F(ApplicationProcessTest, AHugeImportKeepsAnsweringAndQuittingMidwayLeavesNothing)
{
    // 4 GB of silence, nearly all of it a hole in the file system.
    const qint64 huge = 0xFFFFFF00LL;
    ASSERT_TRUE(writeWav(home.filePath("huge.wav"), 1, 2, 44100, 16, quint32(huge - 44), {}, huge));
    start(first, { "huge.wav" });
    ASSERT_TRUE(firstLogs("file to import received:")) << firstLog.toStdString();
    const QDir imported(home.filePath("Documents/Veltoro/Sessions/Imported"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !imported.entryList({ ".*.importing" }, QDir::Files | QDir::Hidden).isEmpty(); }, 60000));

    // Answered while the file converts (it still converts once the answer is in), not
    // after the conversion ends.
    const auto [code, output] = runSecond({ "--action", "metronome" });
    EXPECT_EQ(code, 0) << output.toStdString();
    EXPECT_TRUE(firstLogs("quick action UIApplicationShortcutTypeMetronome received")) << firstLog.toStdString();
    ASSERT_FALSE(imported.entryList({ ".*.importing" }, QDir::Files | QDir::Hidden).isEmpty())
        << "still converting when the application quits";

    ASSERT_TRUE(signalIfRunning(first, SIGTERM)) << "it had ended already:\n" << firstLog.toStdString();
    ASSERT_TRUE(first.waitForFinished(60000));
    firstLog += QString::fromLocal8Bit(first.readAll());
    EXPECT_EQ(first.exitCode(), 0) << firstLog.toStdString();
    EXPECT_TRUE(imported.entryList(QDir::Files | QDir::Hidden).isEmpty())
        << imported.entryList(QDir::Files | QDir::Hidden).join(", ").toStdString();
    SQLite::Database database(
        home.filePath(".local/share/Veltoro/Veltoro/VeltoroConfig/dbcore.realm").toStdString(), SQLite::OPEN_READONLY);
    EXPECT_EQ(database.execAndGet("SELECT count(*) FROM Session WHERE path = 'Imported'").getInt(), 0);
}

TEST_F(ApplicationProcessTest, SigtermQuitsInOrder)
{
    start(first, {});
    ASSERT_TRUE(firstLogs("lifecycle: applicationDidBecomeActive")) << firstLog.toStdString();
    ASSERT_TRUE(signalIfRunning(first, SIGTERM)) << "it had ended already:\n" << firstLog.toStdString();
    ASSERT_TRUE(first.waitForFinished(60000));
    firstLog += QString::fromLocal8Bit(first.readAll());
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0) << firstLog.toStdString();
    EXPECT_EQ(firstLog.count("lifecycle: applicationWillTerminate"), 1) << firstLog.toStdString();
    // The practice tracker, one of its observers, heard it once (and wrote the day's count).
    EXPECT_EQ(firstLog.count("veltoro.practice: willTerminate"), 1) << firstLog.toStdString();
}

// Another program holds the sessions database while the application runs: the window goes
// on answering (a later start's requests are taken at once), the practice count goes on in
// memory and is written whole once the lock is gone (told once, not every second), and a
// file imported meanwhile gets its session then.
TEST_F(ApplicationProcessTest, ADatabaseHeldByAnotherProgramNeverHoldsUpTheWindow)
{
    ASSERT_TRUE(writeSilentWav(home.filePath("Etude.wav"), 44100, 1, 22050));
    start(first, {});
    ASSERT_TRUE(firstLogs("lifecycle: applicationDidBecomeActive")) << firstLog.toStdString();
    const std::string database = home.filePath(".local/share/Veltoro/Veltoro/VeltoroConfig/dbcore.realm").toStdString();
    auto importedRows = [&] {
        SQLite::Database reader(database, SQLite::OPEN_READONLY);
        return reader.execAndGet("SELECT count(*) FROM Session WHERE path = 'Imported'").getInt();
    };
    {
        SQLite::Database holder(database, SQLite::OPEN_READWRITE);
        holder.exec("BEGIN EXCLUSIVE");
        ASSERT_TRUE(firstLogs("storing the practice tick failed: database is locked")) << firstLog.toStdString();
        const auto [code, output] = runSecond({ "--action", "metronome", "Etude.wav" });
        EXPECT_EQ(code, 0) << output.toStdString();
        EXPECT_TRUE(firstLogs("quick action UIApplicationShortcutTypeMetronome received")) << firstLog.toStdString();
        const QDir imported(home.filePath("Documents/Veltoro/Sessions/Imported"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return imported.entryList({ "Etude*" }, QDir::Files).size() == 1; }, 60000));
        EXPECT_EQ(importedRows(), 0);
        holder.exec("ROLLBACK");
    }
    EXPECT_TRUE(firstLogs("storing the practice tick works again")) << firstLog.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return importedRows() == 1; }, 60000)) << firstLog.toStdString();
    EXPECT_EQ(firstLog.count("Practice tracker: storing the practice tick failed"), 1) << firstLog.toStdString();
}

// A desktop of the test's own: an X server without a screen (Xvfb) and a window manager
// (openbox), on a display number no one uses.
class X11Desktop {
public:
    X11Desktop()
    {
        for (const char* tool : { "Xvfb", "openbox", "xdotool", "xprop" }) {
            if (QStandardPaths::findExecutable(tool).isEmpty()) {
                why = QStringLiteral("%1 is not installed (scripts/setup.sh installs it)").arg(tool);
                return;
            }
        }
        for (int number = 90; number < 140 && display.isEmpty(); ++number) {
            if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number))
                || QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
                continue;
            server.start(
                "Xvfb", { QStringLiteral(":%1").arg(number), "-screen", "0", "1024x768x24", "-nolisten", "tcp" });
            if (server.waitForStarted(5000)
                && QTest::qWaitFor(
                    [&] { return QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)); }, 60000))
                display = QStringLiteral(":%1").arg(number);
            else
                stop(server);
        }
        if (display.isEmpty()) {
            why = QStringLiteral("no X server could be started");
            return;
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", display);
        windowManager.setProcessEnvironment(environment);
        windowManager.start("openbox", { "--sm-disable" });
        // The window manager is up once it names itself on the root window.
        const bool managed = windowManager.waitForStarted(5000)
            && QTest::qWaitFor(
                [&] {
                    return run("xprop", { "-root", "_NET_SUPPORTING_WM_CHECK" }).contains("window id");
                },
                10000);
        if (!managed)
            why = QStringLiteral("the window manager did not start");
    }
    ~X11Desktop()
    {
        stop(windowManager);
        stop(server);
    }
    bool ok() const { return why.isEmpty(); }
    // The application started from `home` shows its windows on this desktop.
    void showWindowsOf(ApplicationHome& home) const
    {
        home.environment.insert("DISPLAY", display);
        home.environment.insert("QT_QPA_PLATFORM", "xcb");
    }

    // Runs a tool of the X server's; its output.
    QString run(const QString& tool, const QStringList& arguments) const
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", display);
        process.setProcessEnvironment(environment);
        process.start(tool, arguments);
        if (!process.waitForFinished(10000))
            process.kill();
        return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
    }

    QString display;
    QString why;

private:
    static void stop(QProcess& process)
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    QProcess server;
    QProcess windowManager;
};

// A start that cannot open its sessions database shows why in a dialog; asked to quit
// meanwhile (SIGTERM, as a session ending does), it ends rather than waiting for a click.
TEST_F(ApplicationProcessTest, SigtermEndsAStartWhoseDatabaseDialogIsUp)
{
    X11Desktop desktop;
    if (!desktop.ok())
        GTEST_SKIP() << desktop.why.toStdString();
    desktop.showWindowsOf(home);
    const QString configuration = home.filePath(".local/share/Veltoro/Veltoro/VeltoroConfig");
    ASSERT_TRUE(QDir().mkpath(configuration));
    {
        SQLite::Database newer(
            (configuration + "/dbcore.realm").toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        newer.exec("CREATE TABLE Other (x); PRAGMA user_version = 99;");
    }
    start(first, {});
    ASSERT_TRUE(firstLogs("was saved by a newer version of Veltoro")) << firstLog.toStdString();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !desktop.run("xdotool", { "search", "--onlyvisible", "--name", "Cannot Open Your Sessions" })
                        .isEmpty();
        },
        20000))
        << "no dialog: " << firstLog.toStdString();
    ASSERT_TRUE(signalIfRunning(first, SIGTERM)) << "it had ended already:\n" << firstLog.toStdString();
    ASSERT_TRUE(first.waitForFinished(60000)) << "still running with its dialog up";
    firstLog += QString::fromLocal8Bit(first.readAll());
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit) << firstLog.toStdString();
    EXPECT_EQ(first.exitCode(), 1) << firstLog.toStdString();
}

// Two real processes on a desktop with a window manager: the first's window is
// minimised (its audio stops with it), and a request from a second start brings the
// window back up, active, with its audio running again, before the request is acted on.
TEST_F(ApplicationProcessTest, ARequestFromASecondStartBringsTheFirstsWindowForwardWithItsSound)
{
    X11Desktop desktop;
    if (!desktop.ok())
        GTEST_SKIP() << desktop.why.toStdString();
    desktop.showWindowsOf(home);
    // A real stream without a sound card: the home's ALSA null device.
    start(first, {});
    ASSERT_TRUE(firstLogs("lifecycle: applicationDidBecomeActive")) << firstLog.toStdString();
    ASSERT_TRUE(firstLogs("veltoro.audio: audio runs at")) << firstLog.toStdString();
    const QString window
        = desktop.run("xdotool", { "search", "--sync", "--onlyvisible", "--pid", QString::number(first.processId()) })
              .section('\n', 0, 0);
    ASSERT_FALSE(window.isEmpty());
    auto minimised = [&] { return desktop.run("xprop", { "-id", window, "WM_STATE" }).contains("Iconic"); };
    auto active = [&] { return desktop.run("xdotool", { "getactivewindow" }) == window; };

    desktop.run("xdotool", { "windowminimize", window });
    ASSERT_TRUE(QTest::qWaitFor(minimised, 60000));
    ASSERT_TRUE(firstLogs("lifecycle: applicationWillResignActive")) << firstLog.toStdString();
    ASSERT_TRUE(firstLogs("veltoro.audio: stop audio")) << firstLog.toStdString();
    const qsizetype stopped = firstLog.lastIndexOf("veltoro.audio: stop audio");

    const auto [code, output] = runSecond({ "--intent", "concert-a" });
    EXPECT_EQ(code, 0) << output.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !minimised() && active(); }, 60000))
        << "the window stayed down: " << desktop.run("xprop", { "-id", window, "WM_STATE" }).toStdString();
    ASSERT_TRUE(firstLogs("Siri Shortcut - Play Concert A")) << firstLog.toStdString();
    EXPECT_TRUE(firstLogs("veltoro.audio: audio runs at", 60000, stopped)) << firstLog.toStdString();
    EXPECT_EQ(firstLog.indexOf("audio error", stopped), -1) << firstLog.toStdString();
    EXPECT_EQ(firstLog.count("lifecycle: applicationDidBecomeActive"), 2) << firstLog.toStdString();
}

QByteArray bytesOfFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// Starts of the same user with other runtime folders (another XDG_RUNTIME_DIR, or none and
// the temporary folder's fallback) find the running instance through its library: three
// starts give one instance. The later ones hand their requests over and end, and never
// touch the take the first is writing (its file fragmented, written down in the journal).
TEST_F(ApplicationProcessTest, StartsWithOtherRuntimeFoldersHandOverAndLeaveTheTakeInProgressAlone)
{
    start(first, {});
    ASSERT_TRUE(firstLogs("lifecycle: applicationDidBecomeActive")) << firstLog.toStdString();
    const QString take = home.filePath("Documents/Veltoro/Sessions/Session.m4a");
    const QString journal = home.filePath(".local/share/Veltoro/Veltoro/takes-in-progress");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(take).path()));
    ASSERT_TRUE(makeWithFfmpeg("sine=frequency=440:duration=1",
        { "-c:a", "aac", "-ac", "1", "-f", "mp4", "-movflags", "frag_keyframe+empty_moov", "-frag_duration", "500000" },
        take));
    {
        QFile written(journal);
        ASSERT_TRUE(written.open(QIODevice::WriteOnly) && written.write("Session.m4a\n") > 0);
    }
    const QByteArray takeBefore = bytesOfFile(take);
    const QByteArray journalBefore = bytesOfFile(journal);

    const struct {
        const char* what;
        std::function<void(QProcessEnvironment&)> runtime;
    } others[] = {
        { "another runtime folder", runtimeIn(home.filePath("runtime-b")) },
        { "no runtime folder", noRuntimeFolder() },
    };
    for (const auto& other : others) {
        SCOPED_TRACE(other.what);
        const qsizetype from = firstLog.size();
        const auto [code, output] = runSecondWith({ "--action", "metronome" }, other.runtime);
        EXPECT_EQ(code, 0) << output.toStdString();
        EXPECT_TRUE(firstLogs("quick action UIApplicationShortcutTypeMetronome received", 60000, from))
            << firstLog.toStdString();
        EXPECT_FALSE(output.contains("veltoro.database")) << "a second instance opened the database";
        EXPECT_FALSE(output.contains("veltoro.audio")) << output.toStdString();
    }
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_EQ(bytesOfFile(take), takeBefore) << "a later start finished the take being written";
    EXPECT_EQ(bytesOfFile(journal), journalBefore);
}

// A start with a library of its own (another XDG_DATA_HOME, and another runtime folder) on
// the same recordings: it has no list of the first's takes in progress, so running it
// would look at every recording and finish the take being written. It hands its request
// to the instance holding the recordings and ends, the take as the writer left it.
TEST_F(ApplicationProcessTest, AStartWithAnotherLibraryOnTheSameRecordingsHandsOverAndLeavesTheTakeAlone)
{
    start(first, {});
    ASSERT_TRUE(firstLogs("lifecycle: applicationDidBecomeActive")) << firstLog.toStdString();
    const QString take = home.filePath("Documents/Veltoro/Sessions/Session.m4a");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(take).path()));
    ASSERT_TRUE(makeWithFfmpeg("sine=frequency=440:duration=1",
        { "-c:a", "aac", "-ac", "1", "-f", "mp4", "-movflags", "frag_keyframe+empty_moov", "-frag_duration", "500000" },
        take));
    const QByteArray takeBefore = bytesOfFile(take);
    const QString otherLibrary = home.filePath("other-data");
    const auto change = runtimeIn(home.filePath("runtime-b"));

    const auto [code, output] = runSecondWith({ "--action", "metronome" }, [&](QProcessEnvironment& environment) {
        change(environment);
        environment.insert("XDG_DATA_HOME", otherLibrary);
    });
    EXPECT_EQ(code, 0) << output.toStdString();
    EXPECT_TRUE(firstLogs("quick action UIApplicationShortcutTypeMetronome received")) << firstLog.toStdString();
    EXPECT_FALSE(output.contains("veltoro.database")) << "a second instance opened its database";
    EXPECT_EQ(bytesOfFile(take), takeBefore) << "a start with another library finished the take being written";
    EXPECT_EQ(first.state(), QProcess::Running);
}

// A documents folder in which Veltoro cannot make its folder: a read-only file system (a
// tmpfs mounted read-only, in a mount namespace of the test's own) and one the user may
// not write (the application runs as an ordinary user; root writes anywhere). The start
// goes on: the window shows, says why recordings cannot be saved with the system's own
// reason, the scan reports the folder as one it cannot make, the tone generator plays on
// request, and a quit ends it as usual. Nothing is made in the documents folder.
TEST_F(ApplicationProcessTest, ADocumentsFolderWhereVeltoroCannotMakeItsFolderLeavesTheRestUsable)
{
    if (!childtest::isTestChild()) {
        childtest::runCurrentTestInMountNamespace(600000);
        return;
    }
    childtest::announceStart();
    const QString documents = home.filePath("Documents");
    const struct {
        const char* what;
        std::function<bool()> prepare;
        bool asOrdinaryUser;
        const char* reason;
    } cases[] = {
        { "a read-only file system",
            [&] {
                return QDir().mkpath(documents)
                    && ::mount("tmpfs", QFile::encodeName(documents).constData(), "tmpfs", MS_RDONLY, "size=64k") == 0;
            },
            false, "Read-only file system" },
        { "a folder the user may not write",
            [&] {
                ::umount2(QFile::encodeName(documents).constData(), MNT_DETACH);
                // Theirs, but for the documents folder, which is root's.
                return home.giveToOrdinaryUser() && ::chown(QFile::encodeName(documents).constData(), 0, 0) == 0
                    && QFile::setPermissions(documents,
                        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
            },
            true, "Permission denied" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.asOrdinaryUser && (!otheruser::canActAs() || !QFile::exists("/usr/bin/setpriv")))
            continue; // another user is needed: only root can start one
        ASSERT_TRUE(c.prepare()) << std::strerror(errno);
        firstLog.clear();
        if (c.asOrdinaryUser)
            ASSERT_TRUE(home.startAsOrdinaryUser(first, { "--intent", "concert-a" }));
        else
            start(first, { "--intent", "concert-a" });
        ASSERT_TRUE(firstLogs("lifecycle: applicationDidBecomeActive")) << firstLog.toStdString();
        const QString unmade
            = QStringLiteral("Veltoro cannot make its recordings folder %1/Veltoro: %2.").arg(documents, c.reason);
        EXPECT_TRUE(firstLogs("running without a recordings folder: " + unmade)) << firstLog.toStdString();
        EXPECT_TRUE(firstLogs("folder creation failed " + unmade)) << firstLog.toStdString();
        EXPECT_TRUE(firstLogs("alert: Recordings Cannot Be Saved")) << firstLog.toStdString();
        EXPECT_TRUE(firstLogs("voice request received: voice request PlayConcertAIntent")) << firstLog.toStdString();
        EXPECT_FALSE(firstLog.contains("Cannot Start")) << firstLog.toStdString();
        ASSERT_EQ(first.state(), QProcess::Running) << firstLog.toStdString();
        quitFirst();
        EXPECT_EQ(first.exitCode(), 0) << firstLog.toStdString();
        EXPECT_TRUE(QDir(documents).isEmpty()) << "something was made in the documents folder";
    }
}

// A start on a desktop of the test's own that must not run (`start` starts it in the
// home): it shows a dialog titled `title`, waits until the dialog is answered and then
// ends with exit code 1. Skipped without a display.
void expectEndedByItsDialog(
    ApplicationHome& home, const QString& title, const std::function<bool(QProcess& process)>& start)
{
    X11Desktop desktop;
    if (!desktop.ok())
        GTEST_SKIP() << "the dialog needs a display: " << desktop.why.toStdString();
    desktop.showWindowsOf(home);
    QProcess process;
    ASSERT_TRUE(start(process));
    const QString dialog = desktop.run("xdotool", { "search", "--sync", "--name", title }).section('\n', 0, 0);
    EXPECT_FALSE(dialog.isEmpty()) << "no dialog on the display";
    // Whatever it quotes, it fits on the screen, its button within reach.
    const QString geometry = desktop.run("xdotool", { "getwindowgeometry", "--shell", dialog });
    EXPECT_LT(geometry.section("HEIGHT=", 1).section('\n', 0, 0).toInt(), 768) << geometry.toStdString();
    EXPECT_EQ(process.state(), QProcess::Running) << "ended before the message was read";
    // A key pressed while the dialog is still coming up can go nowhere on a busy machine:
    // Return is pressed again until the dialog has answered it.
    for (int press = 0; !dialog.isEmpty() && press < 10 && process.state() == QProcess::Running; ++press) {
        desktop.run("xdotool", { "windowactivate", "--sync", dialog, "key", "Return" });
        process.waitForFinished(2000);
    }
    ASSERT_TRUE(process.state() == QProcess::NotRunning || process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 1);
}

// A second start while the first takes no connection (stopped): it says so and ends,
// leaving the first its socket; once the first goes on, starts hand over to it again.
TEST_F(ApplicationProcessTest, AStartBesideAStoppedInstanceEndsWithAMessage)
{
    start(first, {});
    ASSERT_TRUE(firstLogs("lifecycle: applicationDidBecomeActive")) << firstLog.toStdString();
    const QString socket = home.filePath("runtime/veltoro.socket");
    ASSERT_TRUE(QFile::exists(socket));
    ASSERT_TRUE(signalIfRunning(first, SIGSTOP)) << "it had ended already:\n" << firstLog.toStdString();
    // A stopped process still takes connections into its backlog: fill it, as many
    // waiting starts would.
    std::vector<std::unique_ptr<QLocalSocket>> waiting;
    for (int i = 0; i < 200; ++i) {
        auto client = std::make_unique<QLocalSocket>();
        client->connectToServer(socket);
        if (!client->waitForConnected(100))
            break;
        waiting.push_back(std::move(client));
    }
    const auto [code, output] = runSecond({ "--action", "metronome" });
    signalIfRunning(first, SIGCONT);
    EXPECT_NE(code, 0) << output.toStdString();
    EXPECT_TRUE(output.contains("does not answer")) << output.toStdString();
    EXPECT_FALSE(output.contains("veltoro.database")) << "a second instance opened the database";
    EXPECT_TRUE(QFile::exists(socket));
    waiting.clear();
    const auto [laterCode, laterOutput] = runSecond({ "--action", "metronome" });
    EXPECT_EQ(laterCode, 0) << laterOutput.toStdString();
    EXPECT_TRUE(firstLogs("quick action UIApplicationShortcutTypeMetronome received")) << firstLog.toStdString();
}

// The lock file replaced by a link while the first instance runs: a later start hands its
// request over all the same, never follows the link and never opens the database.
TEST_F(ApplicationProcessTest, ALockFileReplacedByALinkStillHandsOver)
{
    start(first, {});
    ASSERT_TRUE(firstLogs("lifecycle: applicationDidBecomeActive")) << firstLog.toStdString();
    const QString lock = home.filePath("runtime/veltoro.socket.lock");
    QTemporaryDir outside;
    ASSERT_TRUE(QFile::remove(lock));
    ASSERT_TRUE(QFile::link(outside.filePath("elsewhere.lock"), lock));

    const auto [code, output] = runSecond({ "--action", "metronome" });
    EXPECT_EQ(code, 0) << output.toStdString();
    EXPECT_TRUE(firstLogs("quick action UIApplicationShortcutTypeMetronome received")) << firstLog.toStdString();
    EXPECT_FALSE(output.contains("veltoro.database")) << "a second instance opened the database";
    EXPECT_TRUE(QDir(outside.path()).isEmpty()) << "the link was followed";
}

// A runtime folder that cannot be used (another local user took the temporary folder's
// fallback; the socket's lock file is a link) and no instance answering there: the start
// cannot hold the socket's lock, but the library's lock shows that nothing else runs on its
// library, so it runs alone and says once, over its window, that other starts cannot reach
// it. Later starts, whatever their runtime folder, end with a message (a dialog where
// there is a display) that says why; the link is never followed.
TEST_F(ApplicationProcessTest, ARuntimeFolderThatCannotBeUsedRunsAloneAndSaysSoOnce)
{
    QTemporaryDir outside;
    const QString taken = home.filePath("tmp/veltoro-%1").arg(::getuid());
    const QString lock = home.filePath("runtime/veltoro.socket.lock");
    const struct {
        const char* what;
        std::function<bool()> plant;
        std::function<void(QProcessEnvironment&)> runtime;
        QString cause;
    } cases[] = {
        { "the temporary folder's fallback taken",
            [&] {
                return QDir().mkpath(taken)
                    && QFile::setPermissions(taken,
                        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
            },
            noRuntimeFolder(), taken + " is not a private folder of yours" },
        { "the socket's lock file a link to a folder", [&] { return QFile::link(outside.path(), lock); },
            [](QProcessEnvironment&) {}, "the lock file " + lock + " is a symbolic link" },
    };
    const QString told = "alert: Other Starts Cannot Reach This Window";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.plant());
        firstLog.clear();
        startFirstWith({}, c.runtime);
        ASSERT_TRUE(firstLogs("lifecycle: applicationDidBecomeActive")) << firstLog.toStdString();
        ASSERT_TRUE(firstLogs(told)) << firstLog.toStdString();

        for (const auto& later : { c.runtime, runtimeIn(home.filePath("runtime-b")) }) {
            const auto [code, output] = runSecondWith({ "--action", "metronome" }, later);
            EXPECT_EQ(code, 1) << output.toStdString();
            EXPECT_TRUE(output.contains("veltoro: Veltoro is already running with its library in "))
                << output.toStdString();
            EXPECT_TRUE(output.contains(c.cause)) << output.toStdString();
            EXPECT_FALSE(output.contains("veltoro.database")) << "a second instance opened the database";
        }
        const QProcessEnvironment kept = home.environment;
        expectEndedByItsDialog(home, "Veltoro Cannot Start", [&](QProcess& process) {
            c.runtime(home.environment);
            return home.start(process, { "--action", "metronome" });
        });
        home.environment = kept;
        EXPECT_EQ(first.state(), QProcess::Running);
        firstLog += QString::fromLocal8Bit(first.readAll());
        EXPECT_EQ(firstLog.count(told), 1) << firstLog.toStdString();
        EXPECT_FALSE(firstLog.contains("quick action UIApplicationShortcutTypeMetronome")) << firstLog.toStdString();
        quitFirst();
    }
    EXPECT_TRUE(QDir(outside.path()).isEmpty()) << "the link was followed";
}

// A lock file of another user in the runtime folder, readable by all or by its owner only
// (a start as root with the user's runtime folder leaves one): of the user's starts that
// come at once, the library's lock lets exactly one run; the others end with a message
// that names the file, and open nothing.
TEST_F(ApplicationProcessTest, ALockFileOfAnotherUserLetsOneStartRunAlone)
{
    if (!otheruser::canActAs())
        GTEST_SKIP() << "only root can leave a lock file of another user here";
    ASSERT_TRUE(home.giveToOrdinaryUser());
    const QString lock = home.filePath("runtime/veltoro.socket.lock");
    for (const foreignlock::Mode& mode : foreignlock::modes) {
        SCOPED_TRACE(mode.name);
        ASSERT_TRUE(foreignlock::plant(lock, mode));
        std::array<QProcess, 3> starts;
        for (QProcess& start : starts)
            ASSERT_TRUE(home.startAsOrdinaryUser(start, { "--action", "metronome" }));
        const auto ended = [&] {
            return std::count_if(
                starts.begin(), starts.end(), [](const QProcess& p) { return p.state() == QProcess::NotRunning; });
        };
        EXPECT_TRUE(QTest::qWaitFor([&] { return ended() >= 2; }, 60000));
        int ran = 0;
        for (QProcess& start : starts) {
            const QString output = QString::fromLocal8Bit(start.readAll());
            if (start.state() == QProcess::Running) {
                ++ran;
                EXPECT_FALSE(output.contains("veltoro: ")) << output.toStdString();
                signalIfRunning(start, SIGTERM);
                EXPECT_TRUE(start.waitForFinished(60000));
                continue;
            }
            EXPECT_EQ(start.exitCode(), 1) << output.toStdString();
            EXPECT_TRUE(output.contains("veltoro: Veltoro is already running with its library in ")
                && output.contains("the lock file " + lock + " belongs to another user"))
                << output.toStdString();
            EXPECT_FALSE(output.contains("veltoro.database")) << "it went on to open the database";
        }
        EXPECT_EQ(ran, 1);
        EXPECT_FALSE(QFile::exists(home.filePath("runtime/veltoro.socket")));
    }
}

// A runtime folder whose path is too long for a socket address: the first start runs all
// the same, holding its lock, and says once, over its window, that other starts cannot
// reach it. A later start ends at once with a message that Veltoro runs, and opens
// nothing; the first goes on.
TEST_F(ApplicationProcessTest, ARuntimeFolderTooLongForASocketStillRunsOneInstance)
{
    const QString runtime = home.filePath("runtime/" + QString(120, 'r'));
    ASSERT_TRUE(QDir().mkpath(runtime));
    ASSERT_TRUE(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    home.environment.insert("XDG_RUNTIME_DIR", runtime);
    start(first, {});
    ASSERT_TRUE(firstLogs("lifecycle: applicationDidBecomeActive")) << firstLog.toStdString();
    const QString told = "alert: Other Starts Cannot Reach This Window";
    ASSERT_TRUE(firstLogs(told)) << firstLog.toStdString();

    for (int later = 0; later < 2; ++later) {
        const auto [code, output] = runSecond({ "--action", "metronome" });
        EXPECT_EQ(code, 1) << output.toStdString();
        EXPECT_TRUE(output.contains("veltoro: Veltoro is already running, but it cannot take requests from another "
                                    "start: the socket path "
            + runtime + "/veltoro.socket is too long"))
            << output.toStdString();
        EXPECT_FALSE(output.contains("veltoro.database")) << "a second instance opened the database";
    }
    EXPECT_EQ(first.state(), QProcess::Running);
    firstLog += QString::fromLocal8Bit(first.readAll());
    EXPECT_EQ(firstLog.count(told), 1) << firstLog.toStdString();
    EXPECT_FALSE(firstLog.contains("quick action UIApplicationShortcutTypeMetronome")) << firstLog.toStdString();

    // On a display the later start says so in a dialog, and waits until that is read.
    expectEndedByItsDialog(home, "Veltoro Is Already Running", [&](QProcess& process) {
        return home.start(process, { "--action", "metronome" });
    });
    EXPECT_EQ(first.state(), QProcess::Running);
}

// The note a holder that cannot listen leaves in the socket's lock file is anything anyone
// running as the user wrote there: a later start quotes one bounded line of it, without
// its terminal escapes, on stderr and in a dialog that fits on the screen.
TEST_F(ApplicationProcessTest, AHoldersNoteOfManyLinesShowsAsOneCleanLine)
{
    const HostileHolderNote holder(home.filePath("runtime/veltoro.socket.lock"));
    ASSERT_TRUE(holder.held());

    const auto [code, output] = runSecond({ "--action", "metronome" });
    EXPECT_EQ(code, 1) << output.toStdString();
    EXPECT_TRUE(output.contains("veltoro: Veltoro is already running, but it cannot take requests from another start: "
        + HostileHolderNote::quotedLine() + ". Switch to its window"))
        << output.toStdString();
    EXPECT_FALSE(output.contains('\x1b')) << output.toStdString();
    EXPECT_FALSE(output.contains("line 0")) << output.toStdString();

    expectEndedByItsDialog(home, "Veltoro Is Already Running", [&](QProcess& process) {
        return home.start(process, { "--action", "metronome" });
    });
}

// Local clients that keep sending a line now and then hold every place on the first
// instance's socket; a real start still hands its request over.
TEST_F(ApplicationProcessTest, SlowClientsHoldingEveryPlaceDoNotKeepALaterStartOut)
{
    start(first, {});
    ASSERT_TRUE(firstLogs("lifecycle: applicationDidBecomeActive")) << firstLog.toStdString();
    const QByteArray socket = QFile::encodeName(home.filePath("runtime/veltoro.socket"));
    // A line that changes nothing the test looks at.
    const QByteArray line = R"({"kind":"activate","token":"slow-client"})"
                            "\n";
    auto connectOne = [&] {
        const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, socket.constData(), size_t(socket.size()));
        (void)::connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address);
        return descriptor;
    };
    std::vector<int> slow;
    for (int i = 0; i < 16; ++i) {
        slow.push_back(connectOne());
        // Served: its first line is answered.
        const timeval wait { 10, 0 };
        ::setsockopt(slow.back(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        ASSERT_EQ(::send(slow.back(), line.constData(), size_t(line.size()), MSG_NOSIGNAL), line.size());
        char answer[64];
        ASSERT_GT(::recv(slow.back(), answer, sizeof answer, 0), 0);
    }
    // Each sends a line every 100 ms; a client cut off connects again at once.
    std::atomic<bool> stop = false;
    std::thread trickle([&] {
        while (!stop) {
            for (int& descriptor : slow) {
                char answers[256];
                while (::recv(descriptor, answers, sizeof answers, MSG_DONTWAIT) > 0) { }
                if (::send(descriptor, line.constData(), size_t(line.size()), MSG_NOSIGNAL | MSG_DONTWAIT) >= 0)
                    continue;
                ::close(descriptor);
                descriptor = connectOne();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });

    const auto [code, output] = runSecond({ "--action", "metronome" });
    stop = true;
    trickle.join();
    for (int descriptor : slow)
        ::close(descriptor);
    EXPECT_EQ(code, 0) << output.toStdString();
    EXPECT_TRUE(firstLogs("quick action UIApplicationShortcutTypeMetronome received")) << firstLog.toStdString();
}

// The audio server goes away under the running application (its `jackd`
// stopped): the loss is seen, and SIGTERM quits at once, also when it comes before the
// loss was noticed, instead of waiting on the dead stream.
TEST_F(ApplicationProcessTest, SigtermQuitsAtOnceWhenTheAudioServerIsGone)
{
    if (!JackServer::available())
        GTEST_SKIP() << "jackd (Debian's jackd2) is not installed";
    for (const bool seenFirst : { true, false }) {
        SCOPED_TRACE(seenFirst ? "after the loss was seen" : "before the loss was seen");
        JackServer jack(QStringLiteral("veltoro-test-%1").arg(QCoreApplication::applicationPid()));
        ASSERT_TRUE(jack.isUp()) << jack.output().toStdString();
        home.environment.insert("JACK_DEFAULT_SERVER", jack.name());
        home.environment.insert("JACK_NO_AUDIO_RESERVATION", "1");
        UserDefaults defaults(home.filePath(".config/Veltoro/Veltoro/defaults.json"));
        defaults.setString("audioOutputDevice", "system");
        defaults.setString("audioInputDevice", "system");
        defaults.synchronize();
        firstLog.clear();
        start(first, {});
        ASSERT_TRUE(firstLogs("lifecycle: applicationDidBecomeActive")) << firstLog.toStdString();
        // Stopped only once the stream runs.
        ASSERT_TRUE(firstLogs("veltoro.audio: audio runs at")) << firstLog.toStdString();
        // A busy machine's server may answer the first open late: the stream runs once it does.
        const qsizetype runs = firstLog.indexOf("veltoro.audio: audio runs at");
        QTest::qWait(500);
        firstLog += QString::fromLocal8Bit(first.readAll());
        ASSERT_LT(firstLog.indexOf("audio error", runs), 0) << firstLog.toStdString();

        ASSERT_TRUE(jack.stop());
        if (seenFirst) {
            ASSERT_TRUE(firstLogs("the audio device stopped", 60000)) << firstLog.toStdString();
        }
        // A quit that waited on the dead stream would wait for minutes.
        ASSERT_TRUE(signalIfRunning(first, SIGTERM)) << "it had ended already:\n" << firstLog.toStdString();
        ASSERT_TRUE(first.waitForFinished(60000)) << "still running after SIGTERM";
        firstLog += QString::fromLocal8Bit(first.readAll());
        EXPECT_EQ(first.exitStatus(), QProcess::NormalExit) << firstLog.toStdString();
        EXPECT_EQ(first.exitCode(), 0) << firstLog.toStdString();
        EXPECT_EQ(firstLog.count("lifecycle: applicationWillTerminate"), 1) << firstLog.toStdString();
    }
}

} // namespace
