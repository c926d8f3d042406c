// The application as a process: a second start hands its requests to the first and ends,
// a bad command line ends with a message, and SIGTERM quits in order.
#include "ApplicationHome.h"
#include "model/SettingsKey.h"
#include "platform/UserDefaults.h"
#include "support/WavFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <SQLiteCpp/SQLiteCpp.h>
#include <csignal>
#include <gtest/gtest.h>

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
    bool firstLogs(const QString& text, int timeoutMs = 30000)
    {
        return QTest::qWaitFor(
            [&] {
                firstLog += QString::fromLocal8Bit(first.readAll());
                return firstLog.contains(text);
            },
            timeoutMs);
    }
    // Runs a later start to its end: its exit code and output.
    std::pair<int, QString> runSecond(const QStringList& arguments)
    {
        QProcess second;
        start(second, arguments);
        // The first instance answers on its own loop; this one only waits.
        if (!second.waitForFinished(20000))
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

    // Refused by the first instance: a file gone between the check and the hand-over is
    // not possible to plant here, so the second start's own checks are what refuses.
    const struct {
        QStringList arguments;
        const char* says;
    } refused[] = {
        { { "missing.wav" }, "missing.wav" },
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
    EXPECT_TRUE(firstLog.contains("Siri Shortcut - Start Metronome")) << firstLog.toStdString();
    // The stored tempo reaches the settings file soon after.
    const QString defaultsFile = home.filePath(".config/Veltoro/Veltoro/defaults.json");
    EXPECT_TRUE(QTest::qWaitFor([&] { return UserDefaults(defaultsFile).integer(SettingsKey::tempo) == 90; }, 10000));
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
        [&] { return !imported.entryList({ ".*.importing" }, QDir::Files | QDir::Hidden).isEmpty(); }, 20000));

    QElapsedTimer took;
    took.start();
    const auto [code, output] = runSecond({ "--action", "metronome" });
    EXPECT_EQ(code, 0) << output.toStdString();
    EXPECT_LT(took.elapsed(), 4000) << "answered while the file converts";
    EXPECT_TRUE(firstLogs("quick action UIApplicationShortcutTypeMetronome received")) << firstLog.toStdString();
    ASSERT_FALSE(imported.entryList({ ".*.importing" }, QDir::Files | QDir::Hidden).isEmpty())
        << "still converting when the application quits";

    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(20000));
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
    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(20000));
    firstLog += QString::fromLocal8Bit(first.readAll());
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0) << firstLog.toStdString();
    EXPECT_EQ(firstLog.count("lifecycle: applicationWillTerminate"), 1) << firstLog.toStdString();
    // The practice tracker, one of its observers, heard it once (and wrote the day's count).
    EXPECT_EQ(firstLog.count("veltoro.practice: willTerminate"), 1) << firstLog.toStdString();
}

} // namespace
