// A recording that a crash left as a fragmented file is finished at the next start,
// before the recordings scan, so it plays and is registered as a session.
#include "app/VeltoroAppDelegate.h"
#include "audio/AudioService.h"
#include "audio/FragmentedM4a.h"
#include "model/DatabaseService.h"
#include "model/MigrationService.h"
#include "model/Paths.h"
#include "model/Session.h"
#include "practice/PracticeTrackerService.h"
#include "support/AudioFileProbe.h"
#include "support/FakeTempoSession.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(StartupRecovery, AFragmentedRecordingIsFinishedAndRegistered)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toUtf8());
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
    EXPECT_TRUE(QTest::qWaitFor([] { return !MigrationService::isScanning(); }, 10000));
    bool registered = false;
    for (const Session& session : DatabaseService::shared().realm().objects<Session>())
        registered = registered || session.filename().value_or(QString()) == "Session.m4a";
    EXPECT_TRUE(registered);
    // The launch's practice counter ticks no further into later tests' databases.
    if (PracticeTrackerService::shared().isRunning())
        PracticeTrackerService::shared().setIsRunning(false);
}

} // namespace
