// A recording that a crash left as a fragmented file is finished at the next start,
// before the recordings scan, so it plays and is registered as a session.
#include "app/VeltoroAppDelegate.h"
#include "audio/AudioService.h"
#include "audio/FragmentedM4a.h"
#include "audio/TakeJournal.h"
#include "model/DatabaseService.h"
#include "model/MigrationService.h"
#include "model/Paths.h"
#include "model/Session.h"
#include "practice/PracticeTrackerService.h"
#include "support/AudioFileProbe.h"
#include "support/FakeTempoSession.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Points the folders of the application into a home of the test's own.
void useHome(const QTemporaryDir& home)
{
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toUtf8());
}

// The launch's background work ends before the next test's home replaces this one.
void settleLaunch()
{
    EXPECT_TRUE(QTest::qWaitFor([] { return !MigrationService::isScanning(); }, 60000));
    // The launch's practice counter ticks no further into later tests' databases.
    if (PracticeTrackerService::shared().isRunning())
        PracticeTrackerService::shared().setIsRunning(false);
}

TEST(StartupRecovery, AFragmentedRecordingIsFinishedAndRegistered)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    useHome(home);
    ASSERT_TRUE(Paths::sessions().startsWith(home.path()));
    ASSERT_TRUE(QDir().mkpath(Paths::sessions()));

    // What an interrupted recording leaves behind: fragmented MP4 with no index at the end.
    const QString left = Paths::sessions() + "/Session.m4a";
    ASSERT_TRUE(makeWithFfmpeg("sine=frequency=440:duration=3",
        { "-c:a", "aac", "-ac", "1", "-movflags", "frag_keyframe+empty_moov", "-frag_duration", "1000000" }, left));
    ASSERT_TRUE(FragmentedM4a::isFragmented(left));

    AudioService::sharedInstance().setTempoSession(std::make_unique<FakeTempoSession>());
    VeltoroAppDelegate::launch();

    EXPECT_FALSE(FragmentedM4a::isFragmented(left));
    const AudioFileProbe probe = AudioFileProbe::read(left);
    ASSERT_TRUE(probe.readable) << probe.error;
    EXPECT_NEAR(probe.durationSeconds, 3.0, 1.0);
    // The scan at launch registers new recordings behind the window.
    settleLaunch();
    bool registered = false;
    for (const Session& session : DatabaseService::shared().realm().objects<Session>())
        registered = registered || session.filename().value_or(QString()) == "Session.m4a";
    EXPECT_TRUE(registered);
}

// Each file below a folder and a digest of its bytes, links not followed.
QMap<QString, QByteArray> digestsBelow(const QString& folder)
{
    QMap<QString, QByteArray> digests;
    QDirIterator it(
        folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        QCryptographicHash hash(QCryptographicHash::Md5);
        if (file.open(QIODevice::ReadOnly))
            hash.addData(&file);
        digests.insert(QDir(folder).relativeFilePath(file.fileName()), hash.result().toHex());
    }
    return digests;
}

// A start with a full journal of takes in one folder, swapped for a link to a folder of
// videos once the journal is checked: not one video is rewritten, and the takes are
// finished where their folder went.
TEST(StartupRecovery, AFolderOfTakesSwappedForALinkAfterTheCheckLeavesTheVideosItLeadsToAlone)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    useHome(home);
    const QString etudes = Paths::sessions() + "/Etudes";
    const QString videos = home.filePath("Videos");
    const QString interrupted = home.filePath("interrupted.m4a");
    ASSERT_TRUE(makeWithFfmpeg("sine=frequency=440:duration=1",
        { "-c:a", "aac", "-ac", "1", "-movflags", "frag_keyframe+empty_moov", "-frag_duration", "500000" },
        interrupted));
    ASSERT_TRUE(QDir().mkpath(etudes) && QDir().mkpath(videos));
    QStringList takes;
    for (int i = 0; i < TakeJournal::mostEntries; ++i) {
        const QString name = QStringLiteral("Session (%1).m4a").arg(i);
        ASSERT_TRUE(QFile::copy(interrupted, etudes + '/' + name));
        ASSERT_TRUE(QFile::copy(interrupted, videos + '/' + name));
        takes << etudes + '/' + name;
    }
    ASSERT_TRUE(TakeJournal::write(takes));
    const QMap<QString, QByteArray> videosBefore = digestsBelow(videos);

    bool swapped = false;
    TakeJournal::setAfterCheckForTesting(
        [&] { swapped = QDir().rename(etudes, etudes + " (moved)") && QFile::link(videos, etudes); });
    const auto unhook = qScopeGuard([] { TakeJournal::setAfterCheckForTesting({}); });
    AudioService::sharedInstance().setTempoSession(std::make_unique<FakeTempoSession>());
    VeltoroAppDelegate::launch();
    ASSERT_TRUE(swapped);

    EXPECT_EQ(digestsBelow(videos), videosBefore) << "nothing outside the recordings folder is changed or made";
    for (const QString& take : takes) {
        const QString moved = QString(take).replace(etudes, etudes + " (moved)");
        EXPECT_FALSE(FragmentedM4a::isFragmented(moved)) << moved.toStdString();
    }
    settleLaunch();
}

} // namespace
