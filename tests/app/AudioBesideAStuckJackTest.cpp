// The application started beside a JACK that does not answer, with the desktop's sound server
// running and a JACK output stored (the musician played through JACK last time): its server
// stopped (as one starved of the processor), or the store every JACK program of the user
// shares left locked by a JACK program killed at the wrong moment. Neither holds the sound
// server's start, the stored JACK microphone is told as out of reach (JACK does not answer),
// not as missing, and the quit does not wait on a JACK call that does not return.
#include "ApplicationHome.h"
#include "platform/LibraryLock.h"
#include "platform/UserDefaults.h"
#include "support/JackServer.h"
#include "support/JackStore.h"
#include "support/PulseServer.h"
#include "support/RunningProcess.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QProcess>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>

namespace {

enum class StuckJack { stoppedServer, lockedStore };

void PrintTo(StuckJack stuck, std::ostream* out) { *out << (stuck == StuckJack::stoppedServer ? "stopped" : "locked"); }

class AudioBesideAStuckJack : public ::testing::TestWithParam<StuckJack> {
protected:
    void TearDown() override
    {
        if (application.state() != QProcess::NotRunning) {
            application.kill();
            application.waitForFinished(5000);
        }
        if (jack)
            jack->resume();
        jack.reset();
        if (GetParam() == StuckJack::lockedStore && JackStore::isTheTestsOwn())
            JackStore::remove();
    }

    bool logs(const QString& text, int timeoutMs) { return waitForLog(application, log, text, timeoutMs); }

    ApplicationHome home;
    std::unique_ptr<JackServer> jack;
    QProcess application;
    QString log;
};

TEST_P(AudioBesideAStuckJack, TheSoundServerPlaysAndTheQuitDoesNotWaitOnJack)
{
    if (!PulseServer::available())
        GTEST_SKIP() << "pulseaudio and its utilities (Debian's pulseaudio, pulseaudio-utils) are not installed";
    if (!JackServer::available())
        GTEST_SKIP() << "jackd (Debian's jackd2) is not installed";
    ASSERT_TRUE(home.prepare());
    PulseServer pulse;
    ASSERT_TRUE(pulse.isUp()) << pulse.output().toStdString();
    home.environment.insert("PULSE_SERVER", "unix:" + pulse.socketPath());
    home.environment.insert("JACK_NO_AUDIO_RESERVATION", "1");
    const QString jackName = QStringLiteral("veltoro-stuck-%1").arg(QCoreApplication::applicationPid());
    home.environment.insert("JACK_DEFAULT_SERVER", jackName);
    if (GetParam() == StuckJack::stoppedServer) {
        jack = std::make_unique<JackServer>(jackName);
        ASSERT_TRUE(jack->isUp()) << jack->output().toStdString();
        jack->suspend();
    } else {
        QString why;
        if (!JackStore::jam(&why))
            GTEST_SKIP() << "the JACK store could not be locked here: " << why.toStdString();
    }
    UserDefaults defaults(home.filePath(".config/Veltoro/Veltoro/defaults.json"));
    defaults.setString("audioOutputDevice", "system");
    defaults.setString("audioInputDevice", "system");
    ASSERT_TRUE(defaults.synchronize());

    ASSERT_TRUE(home.start(application, {}));
    ASSERT_TRUE(logs("veltoro.audio: audio runs at", 60000)) << log.toStdString();
    EXPECT_FALSE(log.contains("JACK client on")) << log.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pulse.streamDevicesOf("Veltoro", true).isEmpty(); }, 30000))
        << "no sound on the sound server";
    // The stored JACK microphone is not missing: JACK does not answer, and the musician hears so.
    EXPECT_TRUE(logs("alert: Microphone Out of Reach", 60000)) << log.toStdString();
    EXPECT_FALSE(log.contains("Microphone Not Found")) << log.toStdString();

    ASSERT_TRUE(signalIfRunning(application, SIGTERM))
        << "the application ended before the quit: " << log.toStdString();
    // A quit that waited for JACK would wait until it answers: here, never.
    ASSERT_TRUE(application.waitForFinished(30000)) << "still running after SIGTERM";
    log += QString::fromLocal8Bit(application.readAll());
    EXPECT_EQ(application.exitStatus(), QProcess::NormalExit) << log.toStdString();
    EXPECT_EQ(application.exitCode(), 0) << log.toStdString();
    EXPECT_EQ(log.count("lifecycle: applicationWillTerminate"), 1) << log.toStdString();
    EXPECT_TRUE(log.contains("a call into JACK has not returned")) << log.toStdString();
    // The process ended without exit()'s destructors (a thread of ours is still inside JACK):
    // what the instance held is let go all the same, so the next start finds no note of it.
    QDirIterator notes(home.path(), { QString::fromLatin1(LibraryLock::noteName) },
        QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    EXPECT_FALSE(notes.hasNext()) << "a note left: " << notes.next().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Jack, AudioBesideAStuckJack,
    ::testing::Values(StuckJack::stoppedServer, StuckJack::lockedStore), [](const auto& info) {
        return std::string(info.param == StuckJack::stoppedServer ? "ItsServerStopped" : "ItsStoreLocked");
    });

} // namespace
