// The real application started over a list of takes in progress that anything running as
// the user may have written: whatever it names, the start reaches its window and ends on
// SIGTERM, and nothing outside the recordings folder is changed or removed.
#include "ApplicationHome.h"
#include "support/AudioFileProbe.h"
#include "support/RunningProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray contents(const QString& path)
{
    QFile file(path);
    // Enough for any file here; a journal that grew to gigabytes is not read whole.
    return file.open(QIODevice::ReadOnly) ? file.read(1 << 20) : QByteArray("(unreadable)");
}

bool put(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool makeNamedPipe(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

bool isNamedPipe(const QString& path)
{
    struct stat status { };
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISFIFO(status.st_mode);
}

// The most memory the process has held so far, in MiB; nothing when it cannot be read.
std::optional<qint64> peakMemoryMiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() / 1024;
    }
    return std::nullopt;
}

// Waits for a started application's window, runs `atTheWindow` while it runs, then ends it
// with SIGTERM; its log. A failure when the window never showed or it did not end cleanly.
QString untilTheWindow(QProcess& app, const std::function<void()>& atTheWindow = {})
{
    QString log;
    const bool shown = QTest::qWaitFor(
        [&] {
            log += QString::fromLocal8Bit(app.readAll());
            return log.contains("lifecycle: applicationDidBecomeActive") || app.state() == QProcess::NotRunning;
        },
        60000);
    const bool running = app.state() == QProcess::Running;
    if (running && atTheWindow)
        atTheWindow();
    if (running)
        signalIfRunning(app, SIGTERM);
    const bool ended = !running || app.waitForFinished(60000);
    if (!ended) {
        app.kill();
        app.waitForFinished(5000);
    }
    log += QString::fromLocal8Bit(app.readAll());
    EXPECT_TRUE(shown && log.contains("lifecycle: applicationDidBecomeActive")) << "the window never showed:\n"
                                                                                << log.toStdString();
    EXPECT_TRUE(ended) << "SIGTERM did not end it:\n" << log.toStdString();
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0) << log.toStdString();
    return log;
}

// A home whose recordings folder and data folder the cases plant things in; beside it, a
// folder of videos with a fragmented file and what a finishing of it would leave.
struct JournalHome {
    ApplicationHome home;
    QString recordings() const { return home.filePath("Documents/Veltoro/Sessions"); }
    QString journal() const { return home.filePath(".local/share/Veltoro/Veltoro/takes-in-progress"); }
    QString video() const { return home.filePath("Videos/holiday.mp4"); }
    QString videoFinishing() const { return home.filePath("Videos/.holiday.mp4.finishing"); }
};

struct StartCase {
    const char* name;
    // Plants the case: the journal and what it names.
    std::function<bool(const JournalHome&)> plant;
    // Checked once the application has ended.
    std::function<void(const JournalHome&)> afterwards;
    // Reading the journal must cost no more memory than a plain start's.
    bool bounded = false;
};

TEST(TakeJournalStart, EveryStartReachesItsWindowWhateverTheJournalNames)
{
    const StartCase cases[] = {
        // First: the plain start the others' memory is measured against.
        { "an entry for a file that was deleted", [](const JournalHome& h) { return put(h.journal(), "Gone.m4a\n"); },
            {} },
        { "a take that is a named pipe",
            [](const JournalHome& h) {
                return makeNamedPipe(h.recordings() + "/Session.m4a") && put(h.journal(), "Session.m4a\n");
            },
            [](const JournalHome& h) { EXPECT_TRUE(isNamedPipe(h.recordings() + "/Session.m4a")); } },
        { "the journal itself a named pipe", [](const JournalHome& h) { return makeNamedPipe(h.journal()); }, {} },
        { "an entry up out of the recordings folder to a fragmented video",
            [](const JournalHome& h) {
                return put(h.journal(), QDir(h.recordings()).relativeFilePath(h.video()).toUtf8() + '\n');
            },
            {} },
        { "an entry through a folder that links to the videos",
            [](const JournalHome& h) {
                return QDir().mkpath(h.recordings())
                    && QFile::link(QFileInfo(h.video()).path(), h.recordings() + "/Linked")
                    && put(h.journal(), "Linked/holiday.mp4\n");
            },
            {} },
        { "a journal of a million lines",
            [](const JournalHome& h) {
                QByteArray lines;
                lines.reserve(30'000'000);
                for (int i = 0; i < 1'000'000; ++i)
                    lines += "Imported/Session (" + QByteArray::number(i) + ").m4a\n";
                return put(h.journal(), lines);
            },
            {}, true },
        { "a journal of one line of 64 GiB",
            [](const JournalHome& h) {
                // Nearly all of it a hole in the file system: nothing to write.
                return put(h.journal(), "Gone")
                    && ::truncate(QFile::encodeName(h.journal()).constData(), 64LL << 30) == 0;
            },
            {}, true },
    };
    QTemporaryDir made;
    const QString fragmented = made.filePath("fragmented.mp4");
    ASSERT_TRUE(makeWithFfmpeg("sine=frequency=440:duration=1",
        { "-c:a", "aac", "-ac", "1", "-f", "mp4", "-movflags", "frag_keyframe+empty_moov", "-frag_duration", "500000" },
        fragmented));
    std::optional<qint64> plainPeak;
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        JournalHome h;
        ASSERT_TRUE(h.home.prepare());
        ASSERT_TRUE(QDir().mkpath(h.recordings()));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(h.video()).path()));
        ASSERT_TRUE(QFile::copy(fragmented, h.video()));
        ASSERT_TRUE(put(h.videoFinishing(), "what a finishing of the video left"));
        const QByteArray video = contents(h.video());
        ASSERT_TRUE(c.plant(h));

        QProcess app;
        ASSERT_TRUE(h.home.start(app, {}));
        std::optional<qint64> peak;
        untilTheWindow(app, [&] { peak = peakMemoryMiB(app.processId()); });

        EXPECT_EQ(contents(h.video()), video) << "a file outside the recordings folder is never rewritten";
        EXPECT_EQ(contents(h.videoFinishing()), "what a finishing of the video left");
        // What a start reads of the journal does not grow with it.
        if (!plainPeak) {
            plainPeak = peak;
        } else if (c.bounded && peak) {
            EXPECT_LT(*peak, *plainPeak + 100) << "MiB at the window, against " << *plainPeak << " for a plain start";
        }
        if (c.afterwards)
            c.afterwards(h);
        // The journal is a file of the application's own again, and names nothing it left out.
        if (isNamedPipe(h.journal())) {
            ADD_FAILURE() << "the journal is a named pipe still";
        } else {
            EXPECT_EQ(contents(h.journal()), QByteArray());
        }
    }
}

// A start as an ordinary user (root writes anywhere), until its window is there; its log.
QString startUntilTheWindow(const JournalHome& h)
{
    QProcess app;
    if (!h.home.startAsOrdinaryUser(app, {})) {
        ADD_FAILURE() << "it did not start";
        return {};
    }
    return untilTheWindow(app);
}

// A take a start cannot finish (its folder cannot be written) is told over the window once
// (what the alert says: TakeJournalAlertTest); the starts after keep it written down without a word, and the
// first that can finish it does.
TEST(TakeJournalStart, ATakeThatCannotBeFinishedIsToldOnceAndFinishedOnceItCan)
{
    JournalHome h;
    ASSERT_TRUE(h.home.prepare());
    const QString folder = h.recordings() + "/Etudes";
    const QString take = folder + "/Session.m4a";
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(makeWithFfmpeg("sine=frequency=440:duration=1",
        { "-c:a", "aac", "-ac", "1", "-f", "mp4", "-movflags", "frag_keyframe+empty_moov", "-frag_duration", "500000" },
        take));
    ASSERT_TRUE(put(h.journal(), "Etudes/Session.m4a\n"));
    ASSERT_TRUE(h.home.giveToOrdinaryUser());
    const auto setMode = [&](mode_t mode) { return ::chmod(QFile::encodeName(folder).constData(), mode) == 0; };
    ASSERT_TRUE(setMode(0555));
    const QByteArray fragmented = contents(take);

    const QString told = "alert: Take Not Finished";
    const QString first = startUntilTheWindow(h);
    EXPECT_EQ(first.count(told), 1) << first.toStdString();
    EXPECT_TRUE(first.contains("cannot finish the interrupted recording \"" + take + "\"")) << first.toStdString();
    const QString second = startUntilTheWindow(h);
    EXPECT_FALSE(second.contains(told)) << "told again:\n" << second.toStdString();
    EXPECT_EQ(contents(take), fragmented);
    EXPECT_TRUE(contents(h.journal()).startsWith("Etudes/Session.m4a\n")) << contents(h.journal()).toStdString();

    ASSERT_TRUE(setMode(0755));
    const QString third = startUntilTheWindow(h);
    EXPECT_FALSE(third.contains(told)) << third.toStdString();
    EXPECT_TRUE(third.contains("recorder: finished the interrupted recording")) << third.toStdString();
    EXPECT_NE(contents(take), fragmented);
    EXPECT_TRUE(AudioFileProbe::read(take).readable);
    EXPECT_EQ(contents(h.journal()), QByteArray());
}

} // namespace
