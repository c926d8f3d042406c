// The application on a desktop whose only audio system is JACK, with nothing stored: no sound
// server to reach (a runtime folder of its own, libpulse's autospawn off) and an ALSA whose
// "default" opens nothing (a configuration of the test's own). With the JACK server running it
// plays through JACK's system ports from the start; started before the server, it says why
// nothing sounds and plays once the server runs, its alert taken back.
#include "ApplicationHome.h"
#include "support/JackServer.h"
#include "support/RunningProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>

namespace {

class JackOnlyDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!JackServer::available())
            GTEST_SKIP() << "jackd (Debian's jackd2) is not installed";
        // A card of the machine's own would play where this desktop has none.
        if (!QDir("/dev/snd").entryList({ "pcmC*" }, QDir::System).isEmpty())
            GTEST_SKIP() << "this machine has a sound card ALSA can open";
        ASSERT_TRUE(home.prepare());
        QFile client(home.filePath("client.conf"));
        ASSERT_TRUE(client.open(QIODevice::WriteOnly));
        client.write("autospawn = no\n");
        client.close();
        QFile alsa(home.filePath("asound.conf"));
        ASSERT_TRUE(alsa.open(QIODevice::WriteOnly));
        alsa.write("pcm.!default { type hw card 99 }\nctl.!default { type hw card 99 }\n");
        alsa.close();
        home.environment.remove("PULSE_SERVER");
        home.environment.insert("PULSE_CLIENTCONFIG", home.filePath("client.conf"));
        home.environment.insert("ALSA_CONFIG_PATH", "/usr/share/alsa/alsa.conf:" + home.filePath("asound.conf"));
        home.environment.insert("JACK_NO_AUDIO_RESERVATION", "1");
        home.environment.insert("JACK_DEFAULT_SERVER", jackName);
    }

    void TearDown() override
    {
        if (application.state() != QProcess::NotRunning) {
            signalIfRunning(application, SIGTERM);
            if (!application.waitForFinished(30000)) {
                application.kill();
                application.waitForFinished(5000);
            }
        }
        if (jack)
            jack->stopOnceClientsClosed();
        jack.reset();
    }

    bool logs(const QString& text, int timeoutMs) { return waitForLog(application, log, text, timeoutMs); }

    void quit()
    {
        ASSERT_TRUE(signalIfRunning(application, SIGTERM)) << "ended before the quit: " << log.toStdString();
        ASSERT_TRUE(application.waitForFinished(30000)) << "still running after SIGTERM";
        log += QString::fromLocal8Bit(application.readAll());
        EXPECT_EQ(application.exitCode(), 0) << log.toStdString();
    }

    const QString jackName = QStringLiteral("veltoro-only-%1").arg(QCoreApplication::applicationPid());
    const QString playsThroughJack = QStringLiteral("JACK client on %1 plays to system").arg(jackName);
    ApplicationHome home;
    std::unique_ptr<JackServer> jack;
    QProcess application;
    QString log;
};

TEST_F(JackOnlyDesktop, NothingStoredPlaysThroughJacksSystemPorts)
{
    jack = std::make_unique<JackServer>(jackName);
    ASSERT_TRUE(jack->isUp()) << jack->output().toStdString();
    ASSERT_TRUE(home.start(application, {}));
    ASSERT_TRUE(logs("veltoro.audio: audio runs at", 60000)) << log.toStdString();
    EXPECT_TRUE(log.contains(playsThroughJack)) << log.toStdString();
    // JACK's first answer is waited for a moment, and a start without an output is told only
    // when the next try fails too: on a machine too busy for JACK to answer within that, the
    // alert may come, and goes once the sound plays.
    if (log.contains("alert: No Sound Output")) {
        EXPECT_TRUE(logs("alert taken back: No Sound Output", 60000)) << log.toStdString();
        std::printf("the JACK server answered Veltoro's first look late (a busy machine): no output was told "
                    "for a moment\n");
    }
    quit();
}

TEST_F(JackOnlyDesktop, AStartWithNoOutputIsToldAndPlaysOnceTheJackServerRuns)
{
    ASSERT_TRUE(home.start(application, {}));
    ASSERT_TRUE(logs("alert: No Sound Output", 60000)) << log.toStdString();
    EXPECT_FALSE(log.contains("audio runs at")) << log.toStdString();

    jack = std::make_unique<JackServer>(jackName);
    ASSERT_TRUE(jack->isUp()) << jack->output().toStdString();
    ASSERT_TRUE(logs(playsThroughJack, 60000)) << log.toStdString();
    ASSERT_TRUE(logs("veltoro.audio: audio runs at", 60000)) << log.toStdString();
    ASSERT_TRUE(logs("alert taken back: No Sound Output", 60000)) << log.toStdString();
    quit();
}

} // namespace
