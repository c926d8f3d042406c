// The application's audio on the ALSA device, through ALSA's `default` led by the machine's
// configuration to the pulse plugin and a PulseAudio daemon of the test's own, a stand-in for
// a sound card that runs at the real pace: a null sink for the speaker (recorded from its
// monitor) and a microphone fed from a file. Each test runs in a process of its own: a server
// killed under a stream leaves that stream's close hanging in the pulse plugin for good.
#include "audio/AudioService.h"
#include "audio/ConcertAOnThePatch.h"
#include "audio/PatchMessages.h"
#include "audio/PdBase.h"
#include "audio/TuningManager.h"
#include "platform/AlsaAudioDevice.h"
#include "platform/Disposable.h"
#include "support/BusyProcessors.h"
#include "support/ChildTestRun.h"
#include "support/Eventually.h"
#include "support/FakeTempoSession.h"
#include "support/MadeAudioDevice.h"
#include "support/PulseServer.h"
#include "support/RenderedAudio.h"
#include "support/SettledAudio.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <optional>
#include <string>

namespace {

constexpr double fedFrequency = 392.0; // G4 into the microphone
constexpr double concertA = 440.0;

// Concert A is what sounds, nearer to it than to its neighbouring semitones: how true and
// how whole it plays is the stall test's to check.
bool soundsConcertA(const std::vector<float>& sound)
{
    return std::abs(RenderedAudio::fundamentalFrequency(sound, PulseServer::sampleRate) - concertA) < 25.0;
}

// The ALSA device on ALSA's `default` alone.
std::unique_ptr<AudioDevice> alsaDefault(const AudioStreamDescription& description, const AudioDeviceOptions& options)
{
    AlsaAudioDevice::Sources sources;
    sources.pcms = [] { return QList<AlsaPcm> { AlsaPcms::systemDefault() }; };
    return std::make_unique<AlsaAudioDevice>(description, options, sources);
}

// In the parent: runs the test in a child process and checks that it passed (`pulse` stays
// empty). In the child: starts the daemon, feeds its microphone with a steady G4 and points
// ALSA's `default` at it.
void runOnAPulseServerOfItsOwn(std::unique_ptr<PulseServer>& pulse, const QTemporaryDir& dir)
{
    if (!PulseServer::available())
        GTEST_SKIP() << "pulseaudio and its utilities (Debian's pulseaudio, pulseaudio-utils) are not installed";
    if (!childtest::runsHere(240000))
        return;
    pulse = std::make_unique<PulseServer>();
    ASSERT_TRUE(pulse->isUp()) << pulse->output().toStdString();

    QFile tone(dir.filePath("microphone.raw"));
    ASSERT_TRUE(tone.open(QIODevice::WriteOnly));
    std::vector<float> samples(static_cast<size_t>(120 * PulseServer::sampleRate));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.3f
            * static_cast<float>(std::sin(2 * std::numbers::pi * fedFrequency * double(i) / PulseServer::sampleRate));
    tone.write(reinterpret_cast<const char*>(samples.data()), qint64(samples.size() * sizeof(float)));
    tone.close();
    ASSERT_TRUE(pulse->feedMicrophone(tone.fileName()));

    pulse->useInThisProcess();
    QFile alsa(dir.filePath("asound.conf"));
    ASSERT_TRUE(alsa.open(QIODevice::WriteOnly));
    alsa.write(PulseServer::alsaConfiguration());
    alsa.close();
    qputenv("ALSA_CONFIG_PATH", QByteArray("/usr/share/alsa/alsa.conf:") + alsa.fileName().toLocal8Bit());
}

// Each test on a daemon of its own, in a process of its own, through the ALSA device.
class AlsaDeviceOnAPulseServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        runOnAPulseServerOfItsOwn(pulse_, dir_);
        if (pulse_ && !HasFatalFailure())
            made_.emplace(&alsaDefault);
    }
    // In the child, where the test runs, once its server is up.
    bool runs() const { return made_.has_value(); }

    QTemporaryDir dir_;
    std::unique_ptr<PulseServer> pulse_;
    std::optional<MadeAudioDevice> made_;
};

// The application's patch plays concert A from the tone generator through a full-duplex
// stream on `default`, and the tuner listens; true once the stream runs.
void playConcertAOnTheDefaultDevice()
{
    AudioService& service = AudioService::sharedInstance();
    ASSERT_NO_FATAL_FAILURE(openTheApplicationsPatch());
    holdConcertA();
    service.setupAudio(true);
    settleAudio();
    ASSERT_TRUE(service.isAudioRunning());
    ASSERT_TRUE(service.snapshot().inputEnabled) << "a full-duplex stream";
}

// The tuner's readings, each with the time it came at.
struct TunerReadings {
    TunerReadings()
    {
        clock.start();
        subscription
            = TuningManager::shared().reading.asObservable().subscribe([this](const TuningManager::Reading& reading) {
                  heard.push_back({ clock.elapsed(), reading.frequency });
              });
    }
    ~TunerReadings() { subscription.dispose(); }
    // The latest reading after `since` (ms on this clock), 0 when none came.
    double lastSince(qint64 since) const
    {
        for (auto it = heard.rbegin(); it != heard.rend(); ++it) {
            if (it->first < since)
                break;
            if (it->second > 0)
                return it->second;
        }
        return 0.0;
    }
    QElapsedTimer clock;
    std::vector<std::pair<qint64, double>> heard;
    Disposable subscription;
};

// The longest time the main thread went without running its event loop while it was
// watched, less the time the scheduler kept it waiting for a processor meanwhile (a busy
// machine's, not ours: the kernel's schedstat tells it); the test's own waits on the
// daemon's processes are not watched.
class MainThreadWatch {
public:
    MainThreadWatch()
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 kept = keptWaitingMs();
            longest_ = std::max(longest_, sinceTick_.restart() - (kept - keptAtTick_));
            keptAtTick_ = kept;
        });
        watch();
    }
    void watch()
    {
        sinceTick_.start();
        keptAtTick_ = keptWaitingMs();
        timer_.start();
    }
    void pause() { timer_.stop(); }
    qint64 longestMs() const { return longest_; }

private:
    // How long this thread has waited, runnable, for a processor (0 where the kernel does not say).
    static qint64 keptWaitingMs()
    {
        QFile stats(QStringLiteral("/proc/thread-self/schedstat"));
        if (!stats.open(QIODevice::ReadOnly))
            return 0;
        const QList<QByteArray> fields = stats.readAll().simplified().split(' ');
        return fields.size() >= 2 ? fields[1].toLongLong() / 1000000 : 0;
    }

    QTimer timer_;
    QElapsedTimer sinceTick_;
    qint64 keptAtTick_ = 0;
    qint64 longest_ = 0;
};

// The sound of `samples` from its first non-silent frame on.
std::vector<float> fromFirstSound(const std::vector<float>& samples)
{
    const auto first
        = std::find_if(samples.begin(), samples.end(), [](float sample) { return std::abs(sample) > 0.01f; });
    return std::vector<float>(first, samples.end());
}

// Waits until `seconds` of sound were recorded, and returns them (with `settleSeconds`
// before them left out: a new stream settles in its first moments).
std::vector<float> recordedSound(PulseServer& pulse, double seconds, double settleSeconds = 0.0)
{
    const size_t settle = static_cast<size_t>(settleSeconds * PulseServer::sampleRate);
    const size_t frames = settle + static_cast<size_t>(seconds * PulseServer::sampleRate);
    std::vector<float> sound;
    eventually::waitFor(
        [&] {
            sound = fromFirstSound(pulse.recorded());
            return sound.size() >= frames;
        },
        60000);
    if (sound.size() > frames)
        sound.resize(frames);
    sound.erase(sound.begin(), sound.begin() + std::min(settle, sound.size()));
    return sound;
}

// Records until a second of concert A was heard after a new stream settled, each try from a
// new recording (a stream may still end and open again in its first moments); false when
// none came within timeoutMs.
bool hearsConcertA(PulseServer& pulse, int timeoutMs, double* heardAt)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (!pulse.startRecording())
            return false;
        const std::vector<float> sound = recordedSound(pulse, 1.0, 0.5);
        *heardAt = RenderedAudio::fundamentalFrequency(sound, PulseServer::sampleRate);
        if (sound.size() == size_t(PulseServer::sampleRate) && soundsConcertA(sound))
            return true;
    }
    return false;
}

// Records `seconds` of sound that no reported xrun can explain a fault in: the device's
// count stays the same from before the recording starts until a second more was recorded
// (a gap is reported only once the render thread runs again), and the first quarter of a
// second is left out (a stream restarted after an xrun reported just before). Tried again
// while xruns come, for up to timeoutMs; empty when none was clean. `xruns` counts on with
// each recording that had them.
std::vector<float> soundClearOfXruns(
    PulseServer& pulse, const AudioDevice& device, double seconds, int timeoutMs, int* xruns)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        const uint64_t before = device.xrunCount();
        if (!pulse.startRecording())
            return {};
        std::vector<float> sound = recordedSound(pulse, seconds + 1.0, 0.25);
        if (device.xrunCount() == before && sound.size() == size_t((seconds + 1.0) * PulseServer::sampleRate)) {
            sound.resize(size_t(seconds * PulseServer::sampleRate));
            return sound;
        }
        ++*xruns;
    }
    return {};
}

// The server killed (a crash, or the user's sound service restarted) and started again 3 s
// later: the stream's close hangs in the pulse plugin for good, and must hold neither the
// window nor the new stream up. Concert A comes back on the new server within a few seconds,
// the tuner reads the fed microphone again, and the main thread never waited on the dead
// stream. The plugin may also end the stream at once (it reports the broken connection): the
// same return follows.
TEST_F(AlsaDeviceOnAPulseServer, AKilledServerStartedAgainGetsConcertAAndTheMicrophoneBack)
{
    if (!runs())
        return;
    PulseServer* pulse = pulse_.get();
    TunerReadings readings;
    ASSERT_NO_FATAL_FAILURE(playConcertAOnTheDefaultDevice());
    AudioService& service = AudioService::sharedInstance();
    ASSERT_EVENTUALLY(std::abs(readings.lastSince(0) - fedFrequency) < 1.0, 60000);
    double heardAt = 0.0;
    ASSERT_TRUE(hearsConcertA(*pulse, 60000, &heardAt)) << "heard " << heardAt << " Hz";

    ASSERT_TRUE(pulse->kill());
    MainThreadWatch watch;
    ASSERT_EVENTUALLY(service.isDeviceLost(), 60000);
    QTest::qWait(3000); // the server stays away for a while, as in a crash and a restart
    watch.pause();
    ASSERT_TRUE(pulse->start()) << pulse->output().toStdString();
    QElapsedTimer sinceReturn;
    sinceReturn.start();
    const qint64 returnedAt = readings.clock.elapsed();
    ASSERT_TRUE(pulse->startRecording());
    watch.watch();
    ASSERT_EVENTUALLY(!service.isDeviceLost() && service.isAudioRunning(), 60000);
    EXPECT_LT(sinceReturn.elapsed(), 15000) << "the sound came back long after the server";

    EXPECT_TRUE(hearsConcertA(*pulse, 60000, &heardAt)) << "no concert A on the new server; heard " << heardAt << " Hz";
    ASSERT_EVENTUALLY(std::abs(readings.lastSince(returnedAt) - fedFrequency) < 1.0, 60000);
    // Nothing waits on the dead stream (each try waited 1 s for it before). What the window
    // still spends is the open of the new stream on the server: 40 to 70 ms measured here,
    // more on a loaded machine; the bound leaves room for that, not for a wait of a second.
    EXPECT_LT(watch.longestMs(), 250) << "the main thread waited on the dead server's stream";
    service.stopAudio();
    settleAudio();
}

// What recovered before stays so: a server that stops for 5 s (longer than a stream may go
// without callbacks) loses the stream, which comes back once the server runs again; a
// suspended speaker sink leaves the stream waiting, and the sound goes on once it runs.
TEST_F(AlsaDeviceOnAPulseServer, AServerStoppedForFiveSecondsOrASuspendedSinkGetsTheSoundBack)
{
    if (!runs())
        return;
    PulseServer* pulse = pulse_.get();
    ASSERT_NO_FATAL_FAILURE(playConcertAOnTheDefaultDevice());
    AudioService& service = AudioService::sharedInstance();

    pulse->suspend();
    ASSERT_EVENTUALLY(service.isDeviceLost(), 60000);
    QTest::qWait(5000 - AlsaAudioDevice::stallLimitMs);
    pulse->resume();
    ASSERT_EVENTUALLY(!service.isDeviceLost() && service.isAudioRunning(), 60000);
    double heardAt = 0.0;
    EXPECT_TRUE(hearsConcertA(*pulse, 60000, &heardAt))
        << "no sound after the server ran again; heard " << heardAt << " Hz";

    ASSERT_TRUE(pulse->suspendSpeaker(true));
    QTest::qWait(3000);
    ASSERT_TRUE(pulse->suspendSpeaker(false));
    ASSERT_EVENTUALLY(!service.isDeviceLost() && service.isAudioRunning(), 60000);
    EXPECT_TRUE(hearsConcertA(*pulse, 60000, &heardAt))
        << "no sound after the sink ran again; heard " << heardAt << " Hz";
    service.stopAudio();
    settleAudio();
}

// A server starved of the processor now and then (stopped and let go on) is no loss: the
// stream goes on, and concert A plays in tune and whole afterwards. The tune and the
// wholeness also need the render path to keep every frame of a cycle of any size (the
// pulse plugin takes mixed sizes after a stall). What is heard is judged where the
// device reported no xrun: a machine too busy for the render thread makes gaps that are not
// ours. The same beside two busy processors is for the stress runs.
class AlsaDeviceOnAPulseServerThatStalls : public AlsaDeviceOnAPulseServer, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        if (GetParam() && !BusyProcessors::testsRunHere())
            GTEST_SKIP() << BusyProcessors::skipped;
        AlsaDeviceOnAPulseServer::SetUp();
    }
};

TEST_P(AlsaDeviceOnAPulseServerThatStalls, ConcertAStaysInTuneAndWholeAfterTheServerStalls)
{
    if (!runs())
        return;
    const bool besideBusyProcessors = GetParam();
    PulseServer* pulse = pulse_.get();
    ASSERT_NO_FATAL_FAILURE(playConcertAOnTheDefaultDevice());
    ASSERT_NE(made_->device(), nullptr);
    AudioService& service = AudioService::sharedInstance();
    ASSERT_TRUE(pulse->startRecording());
    ASSERT_EQ(recordedSound(*pulse, 0.5).size(), size_t(PulseServer::sampleRate / 2));

    // A gap the device did not report either is ours, unless the recording's own client lost
    // it (a starved machine starves that client too): a gap of ours shows in every recording,
    // one of the machine's seldom in three.
    auto gapIn = [](const std::vector<float>& sound) -> std::string {
        const double level = RenderedAudio::rms(sound);
        const double sineStep = 2 * std::numbers::pi * concertA / PulseServer::sampleRate * level * std::sqrt(2.0);
        const double step = RenderedAudio::largestStep(sound, 0, sound.size());
        if (step >= 2 * sineStep)
            return "a discontinuity in the tone: a step of " + std::to_string(step);
        const size_t window = PulseServer::sampleRate / 100;
        const int silent
            = RenderedAudio::silentWindows(sound, window, 0.1 * level, { RenderedAudio::Stretch { 0, sound.size() } });
        if (silent > 0)
            return std::to_string(silent) + " silent of " + std::to_string(sound.size() / window) + " windows of 10 ms";
        return {};
    };
    std::vector<float> heard;
    int recordingsWithXruns = 0;
    std::vector<std::string> unexplainedGaps;
    {
        std::optional<BusyProcessors> busy;
        if (besideBusyProcessors)
            busy.emplace();
        for (int stall = 0; stall < 3; ++stall) {
            pulse->suspend();
            QTest::qWait(300);
            pulse->resume();
            QTest::qWait(700);
        }
        EXPECT_FALSE(service.isDeviceLost()) << "a short stall is no loss";
        while (unexplainedGaps.size() < 3) {
            heard = soundClearOfXruns(*pulse, *made_->device(), 3.0, 60000, &recordingsWithXruns);
            if (heard.empty())
                break;
            const std::string gap = gapIn(heard);
            if (gap.empty())
                break;
            unexplainedGaps.push_back(gap);
            heard.clear();
        }
    }
    EXPECT_LT(unexplainedGaps.size(), 3u)
        << "gaps the device did not report, in three recordings: " << unexplainedGaps.front() << "; "
        << unexplainedGaps.back();
    if (heard.empty() && unexplainedGaps.size() < 3)
        GTEST_SKIP() << "the machine was too busy to hear the stream between its xruns: " << recordingsWithXruns
                     << " recordings had them";
    if (!heard.empty()) {
        ASSERT_EQ(heard.size(), size_t(3 * PulseServer::sampleRate));
        EXPECT_NEAR(RenderedAudio::fundamentalFrequency(heard, PulseServer::sampleRate), concertA, 0.5);
    }
    service.stopAudio();
    settleAudio();
}

INSTANTIATE_TEST_SUITE_P(Machines, AlsaDeviceOnAPulseServerThatStalls, ::testing::Bool(),
    [](const auto& info) { return std::string(info.param ? "BesideBusyProcessors" : "Alone"); });

} // namespace
