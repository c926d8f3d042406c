// The audio device on the sound server's own client library, against real servers of the
// test's own (PulseAudio, and PipeWire's PulseAudio front end), each case on both: a
// renderer plays concert A into the default sink "spk", whose monitor is recorded, and the
// microphone "mic" hears a tone fed into "micsink". Gaps in what the speaker recorded count
// against the device only where its own count of the server's gaps did not move.
#include "platform/PulseAudioDevice.h"

#include "platform/UserDefaults.h"
#include "support/Eventually.h"
#include "support/LogCapture.h"
#include "support/PipeWireServer.h"
#include "support/PulseServer.h"
#include "support/RenderedAudio.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <numbers>

namespace {

constexpr double concertA = 440.0;
constexpr double fedTone = 392.0; // G4 into the microphone
constexpr int rate = SoundServer::sampleRate;

enum class ServerKind { pulseAudio, pipeWire };

// What the render thread hands the test: concert A out, every microphone frame kept (in a
// buffer made beforehand; frames beyond it are only counted).
struct RenderSide {
    RenderSide()
        : microphone(static_cast<size_t>(240 * rate))
        , take(static_cast<size_t>(240 * rate))
    {
    }
    void attach(AudioDevice& device)
    {
        device.setOutputRenderer([this](uint64_t, int frames, float* samples, int channels) {
            for (int i = 0; i < frames; ++i) {
                const float value = 0.3f * static_cast<float>(std::sin(phase));
                phase = std::fmod(phase + 2 * std::numbers::pi * concertA / rate, 2 * std::numbers::pi);
                for (int c = 0; c < channels; ++c)
                    samples[i * channels + c] = value;
            }
        });
        device.setCaptureReceiver([this](uint64_t, int frames, const float* samples, int channels) {
            const size_t at = captured.load(std::memory_order_relaxed);
            for (int i = 0; i < frames; ++i) {
                if (at + size_t(i) < take.size())
                    take[at + size_t(i)] = samples ? samples[i * channels] : deviceSilence;
            }
            captured.store(at + size_t(frames), std::memory_order_release);
        });
        device.setInputReceiver([this](uint64_t, int frames, const float* samples, int channels) {
            const size_t at = heard.load(std::memory_order_relaxed);
            for (int i = 0; i < frames; ++i) {
                if (at + size_t(i) < microphone.size())
                    microphone[at + size_t(i)] = samples[i * channels];
            }
            heard.store(at + size_t(frames), std::memory_order_release);
        });
    }
    // The microphone's frames [from, to).
    std::vector<float> microphoneFrames(size_t from, size_t to) const
    {
        to = std::min({ to, heard.load(std::memory_order_acquire), microphone.size() });
        return from < to ? std::vector<float>(microphone.begin() + long(from), microphone.begin() + long(to))
                         : std::vector<float>();
    }
    // The tone that dominates the last quarter second the microphone handed over: 0 for none.
    double microphoneTone() const
    {
        const size_t end = heard.load(std::memory_order_acquire);
        const size_t window = rate / 4;
        if (end < window || end > microphone.size())
            return 0.0;
        return dominantTone(microphoneFrames(end - window, end));
    }
    static double dominantTone(const std::vector<float>& sound)
    {
        const double a = RenderedAudio::amplitudeAt(sound, concertA, rate);
        const double g = RenderedAudio::amplitudeAt(sound, fedTone, rate);
        if (std::max(a, g) < 0.05)
            return 0.0;
        // Over short windows each tone leaks into the other's frequency (0.4 of it at 1024 frames).
        if (a > 2 * g)
            return concertA;
        return g > 2 * a ? fedTone : 0.0;
    }

    // What the take holds where the device handed over silence of its own (no sample is that
    // loud), told from the silence the server delivered (0).
    static constexpr float deviceSilence = 2.0f;

    double phase = 0.0;
    std::vector<float> microphone;
    std::atomic<size_t> heard { 0 };
    // What the capture receiver (the recorder's feed) got.
    std::vector<float> take;
    std::atomic<size_t> captured { 0 };
};

// An environment variable restored when the test ends.
class SavedVariable {
public:
    explicit SavedVariable(const char* name)
        : name_(name)
        , had_(qEnvironmentVariableIsSet(name))
        , value_(qgetenv(name))
    {
    }
    ~SavedVariable()
    {
        if (had_)
            qputenv(name_, value_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    bool had_;
    QByteArray value_;
};

class PulseAudioDeviceOnAServer : public ::testing::TestWithParam<ServerKind> {
protected:
    void SetUp() override
    {
        if (GetParam() == ServerKind::pulseAudio) {
            if (!PulseServer::available())
                GTEST_SKIP() << "pulseaudio and its utilities (Debian's pulseaudio, pulseaudio-utils) are missing";
            server = std::make_unique<PulseServer>();
        } else {
            if (!PipeWireServer::available())
                GTEST_SKIP() << "pipewire, wireplumber and pipewire-pulse are missing (scripts/setup.sh)";
            server = std::make_unique<PipeWireServer>();
        }
        ASSERT_TRUE(server->isUp()) << server->output().toStdString();
        ASSERT_TRUE(SoundServer::writeTone(folder.filePath("g4.raw"), fedTone, 120));
        ASSERT_TRUE(SoundServer::writeTone(folder.filePath("a4.raw"), concertA, 120));
        ASSERT_TRUE(server->feedMicrophone(folder.filePath("g4.raw")));
        server->useInThisProcess();
    }

    void TearDown() override
    {
        device.reset();
        AudioDevice::setPreferredOutputDevice({});
        AudioDevice::setPreferredInputDevice({});
    }

    // A device on the server (made now), with the render side attached.
    PulseAudioDevice& makeDevice(bool input = true)
    {
        AudioDeviceOptions options;
        options.inputEnabled = input;
        device = std::make_unique<PulseAudioDevice>(AudioStreamDescription { double(rate), 1 }, options);
        device->setPreferredBufferDuration(0.08);
        render.attach(*device);
        return *device;
    }

    // Starts it once the server takes it (it connects in the background).
    void startWhenReady()
    {
        QString error;
        ASSERT_EVENTUALLY(device->start(&error), 30000);
        ASSERT_TRUE(device->isRunning());
    }

    // Waits until `seconds` of sound reached the speaker's recording (from its first sound
    // on, `settle` seconds of it left out) and returns them.
    std::vector<float> recordedSound(double seconds, double settle = 0.0)
    {
        const size_t skip = size_t(settle * rate);
        const size_t frames = skip + size_t(seconds * rate);
        std::vector<float> sound;
        eventually::waitFor(
            [&] {
                const std::vector<float> all = server->recorded();
                const auto first
                    = std::find_if(all.begin(), all.end(), [](float sample) { return std::abs(sample) > 0.01f; });
                sound.assign(first, all.end());
                return sound.size() >= frames;
            },
            30000);
        if (sound.size() > frames)
            sound.resize(frames);
        sound.erase(sound.begin(), sound.begin() + long(std::min(skip, sound.size())));
        return sound;
    }

    // A second of concert A at that sink after the sound settled, from a new recording;
    // the frequency heard otherwise.
    double speakerTone(const QString& sink = QStringLiteral("spk"))
    {
        if (!server->startRecording(sink))
            return 0.0;
        const std::vector<float> sound = recordedSound(1.0, 0.5);
        return sound.size() == size_t(rate) ? RenderedAudio::fundamentalFrequency(sound, rate) : 0.0;
    }

    bool hearsConcertA(const QString& sink = QStringLiteral("spk"))
    {
        return eventually::waitFor([&] { return std::abs(speakerTone(sink) - concertA) < 0.5; }, 30000);
    }

    // How far the take runs ahead of the time that passed since `clock` started (from the
    // frame `from` on), at its best over the next `seconds`: the take's frames reach the
    // receiver late and unevenly (a fragment, a quantum, a busy machine), never early, so the
    // moment it runs furthest ahead is the one where nothing was still on its way. Also the
    // longest this thread was kept from looking meanwhile (a busy machine's sign).
    double takeAhead(const QElapsedTimer& clock, size_t from, double seconds, qint64* starvedMs = nullptr)
    {
        double best = -1e9;
        QElapsedTimer watched;
        watched.start();
        qint64 lastLook = 0;
        while (watched.elapsed() < qint64(seconds * 1000)) {
            const double kept = double(render.captured.load(std::memory_order_acquire) - from) / rate;
            best = std::max(best, kept - double(clock.nsecsElapsed()) / 1e9);
            if (starvedMs)
                *starvedMs = std::max(*starvedMs, watched.elapsed() - lastLook);
            lastLook = watched.elapsed();
            QTest::qWait(5);
        }
        return best;
    }

    // What the machine did meanwhile, told with a failure so that its faults are told from the
    // device's: gaps the server reported (or stalls of its requests), and how long the test's
    // own thread was kept from running.
    std::string machineSince(uint64_t xrunsBefore, uint64_t holesBefore, qint64 starvedMs) const
    {
        return "(" + std::to_string(device->xrunCount() - xrunsBefore)
            + " gaps the server reported or stalls of its requests, "
            + std::to_string(double(device->microphoneHoleFrames() - holesBefore) / rate)
            + " s of holes it reported in the microphone's stream; the test's thread was kept waiting up to "
            + std::to_string(starvedMs) + " ms)";
    }

    // Three stalls of the whole server, each about 0.3 s.
    void stallThreeTimes()
    {
        for (int stall = 0; stall < 3; ++stall) {
            server->suspend();
            QTest::qWait(300);
            server->resume();
            QTest::qWait(700);
        }
    }

    SavedVariable pulseServer_ { "PULSE_SERVER" };
    SavedVariable clientConfig_ { "PULSE_CLIENTCONFIG" };
    QTemporaryDir folder;
    std::unique_ptr<SoundServer> server;
    RenderSide render;
    std::unique_ptr<PulseAudioDevice> device;
};

std::string serverName(const ::testing::TestParamInfo<ServerKind>& info)
{
    return info.param == ServerKind::pulseAudio ? "PulseAudio" : "PipeWire";
}

INSTANTIATE_TEST_SUITE_P(
    Servers, PulseAudioDeviceOnAServer, ::testing::Values(ServerKind::pulseAudio, ServerKind::pipeWire), serverName);

// Concert A plays in tune before and after the server stalls three times, and whole: a
// jump or a silent stretch in the speaker's recording is the device's fault unless the
// server's gaps were counted meanwhile.
TEST_P(PulseAudioDeviceOnAServer, ConcertAStaysInTuneAndWholeThroughServerStalls)
{
    makeDevice();
    ASSERT_NO_FATAL_FAILURE(startWhenReady());
    EXPECT_TRUE(hearsConcertA()) << "heard " << speakerTone() << " Hz";
    stallThreeTimes();
    EXPECT_TRUE(device->isRunning()) << "a short stall is no loss";

    // A gap the recording shows while the device reported none is the device's, unless the
    // recording's own client lost it (a busy machine starves it too): a gap of ours shows in
    // every recording, one of the machine's seldom three times. The pitch is read from a
    // recording with no gap, since the noise in a silent stretch crosses zero too.
    int unexplained = 0;
    bool inTuneChecked = false;
    for (int recording = 0; recording < 5 && unexplained < 3 && !inTuneChecked; ++recording) {
        const uint64_t gapsBefore = device->xrunCount();
        ASSERT_TRUE(server->startRecording());
        // PipeWire's recording starts with its resampler ringing over the first few frames.
        const std::vector<float> heard = recordedSound(3.0, 0.05);
        ASSERT_EQ(heard.size(), size_t(3 * rate));
        const bool reported = device->xrunCount() != gapsBefore;

        const double level = RenderedAudio::rms(heard);
        const double sineStep = 2 * std::numbers::pi * concertA / rate * level * std::sqrt(2.0);
        const bool jumps = RenderedAudio::largestStep(heard, 0, heard.size()) > 2 * sineStep;
        // Windows of 5 ms, half overlapping, so that a gap of 10 ms fills one wherever it falls.
        int silentWindows = 0;
        const size_t window = rate / 200;
        for (size_t at = 0; at + window <= heard.size(); at += window / 2) {
            if (RenderedAudio::rms(heard, at, at + window) < 0.1 * level)
                ++silentWindows;
        }
        if (!jumps && silentWindows == 0) {
            EXPECT_NEAR(RenderedAudio::fundamentalFrequency(heard, rate), concertA, 0.5);
            inTuneChecked = true;
        } else if (!reported) {
            ++unexplained;
            RecordProperty("unexplainedGap" + std::to_string(unexplained), silentWindows);
        }
    }
    EXPECT_LT(unexplained, 3) << "a gap in the tone in three recordings that the server did not report";
    if (!inTuneChecked && unexplained < 3)
        GTEST_SKIP() << "every recording had a gap the server reported; the pitch was not read";
}

// After three stalls the microphone is no further behind than its bound: the fed tone
// switched from G4 to A4 reaches the receiver within a couple of render slices, one request
// and the server's own record latency, past the time the new feed took to start playing,
// counted in the device's own frames from the switch.
TEST_P(PulseAudioDeviceOnAServer, AToneSwitchAtTheMicrophoneArrivesWithinItsBoundAfterStalls)
{
    makeDevice();
    ASSERT_NO_FATAL_FAILURE(startWhenReady());
    ASSERT_EVENTUALLY(render.microphoneTone() == fedTone, 30000);
    stallThreeTimes();
    ASSERT_EVENTUALLY(render.microphoneTone() == fedTone, 30000);

    const size_t switchedAt = render.heard.load();
    QElapsedTimer feedStarting;
    feedStarting.start();
    ASSERT_TRUE(server->feedMicrophone(folder.filePath("a4.raw")));
    // The new feed's process starts and connects to the server: a moment on a quiet machine,
    // seconds on a loaded one. That is the machine's, and counts into the bound as measured.
    ASSERT_TRUE(server->waitUntilTheFeedPlays(30000)) << "the new feed never played";
    const double feedStart = double(feedStarting.elapsed()) / 1000.0;
    ASSERT_EVENTUALLY(render.microphoneTone() == concertA, 30000);
    const size_t window = 1024;
    size_t arrivedAt = 0;
    for (size_t at = switchedAt; at + window <= render.heard.load(); at += 64) {
        if (RenderSide::dominantTone(render.microphoneFrames(at, at + window)) == concertA) {
            arrivedAt = at + window;
            break;
        }
    }
    ASSERT_GT(arrivedAt, switchedAt);
    // Half a second more for the feed's first frames to reach the server's source; the
    // microphone of old lagged seconds behind.
    const size_t bound = size_t(2 * device->maximumFramesPerCallback()
        + (device->outputLatency() + device->inputLatency() + feedStart + 0.5) * rate);
    EXPECT_LE(arrivedAt - switchedAt, bound) << "the microphone lags " << (arrivedAt - switchedAt) << " frames";
}

// A killed server started again: interrupted() once, readyToStart() once it takes clients,
// and a new start brings the sound and the microphone back.
TEST_P(PulseAudioDeviceOnAServer, AKilledServerStartedAgainBringsTheSoundAndTheMicrophoneBack)
{
    makeDevice();
    ASSERT_NO_FATAL_FAILURE(startWhenReady());
    ASSERT_TRUE(hearsConcertA());
    ASSERT_EVENTUALLY(render.microphoneTone() == fedTone, 30000);
    QSignalSpy interrupted(device.get(), &AudioDevice::interrupted);
    QSignalSpy ready(device.get(), &AudioDevice::readyToStart);

    ASSERT_TRUE(server->kill());
    ASSERT_EVENTUALLY(interrupted.count() == 1, 30000);
    EXPECT_FALSE(device->isRunning());
    QString error;
    EXPECT_FALSE(device->start(&error));
    EXPECT_FALSE(error.isEmpty());
    ASSERT_TRUE(server->start()) << server->output().toStdString();
    ASSERT_EVENTUALLY(ready.count() >= 1, 30000);
    ASSERT_TRUE(device->start(&error)) << error.toStdString();
    EXPECT_EQ(interrupted.count(), 1);

    EXPECT_TRUE(hearsConcertA()) << "heard " << speakerTone() << " Hz";
    const size_t returnedAt = render.heard.load();
    ASSERT_EVENTUALLY(render.heard.load() > returnedAt + rate && render.microphoneTone() == fedTone, 30000);
}

// What the device keeps does not grow with each death of its server: after the first
// return, three more deaths and returns leave the process with no more threads and no more
// open descriptors.
TEST_P(PulseAudioDeviceOnAServer, EachDeathOfTheServerLeavesNoThreadOrDescriptorBehind)
{
    makeDevice();
    ASSERT_NO_FATAL_FAILURE(startWhenReady());
    QSignalSpy interrupted(device.get(), &AudioDevice::interrupted);
    QSignalSpy ready(device.get(), &AudioDevice::readyToStart);
    auto count
        = [](const char* folder) { return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(); };
    qsizetype threads = 0;
    qsizetype descriptors = 0;
    for (int death = 1; death <= 4; ++death) {
        SCOPED_TRACE(death);
        ASSERT_TRUE(server->kill());
        ASSERT_EVENTUALLY(interrupted.count() == death, 30000);
        ready.clear();
        ASSERT_TRUE(server->start()) << server->output().toStdString();
        ASSERT_EVENTUALLY(ready.count() >= 1, 30000);
        ASSERT_NO_FATAL_FAILURE(startWhenReady());
        const size_t returnedAt = render.heard.load();
        ASSERT_EVENTUALLY(render.heard.load() > returnedAt + rate && render.microphoneTone() == fedTone, 30000);
        if (death == 1) {
            threads = count("/proc/self/task");
            descriptors = count("/proc/self/fd");
        }
    }
    EXPECT_LE(count("/proc/self/task"), threads);
    EXPECT_LE(count("/proc/self/fd"), descriptors);
}

// A sink suspended while the device plays, then resumed, sounds again. (PipeWire's front end
// leaves a sink with a running stream as it is when told to suspend it, so there this holds
// the sound through the request.)
TEST_P(PulseAudioDeviceOnAServer, ASuspendedSinkResumedSoundsAgain)
{
    makeDevice();
    ASSERT_NO_FATAL_FAILURE(startWhenReady());
    ASSERT_TRUE(hearsConcertA());
    ASSERT_TRUE(server->suspendSpeaker(true));
    QTest::qWait(1000); // suspended for a while, as an idle desktop does
    ASSERT_TRUE(server->suspendSpeaker(false));
    EXPECT_TRUE(hearsConcertA()) << "heard " << speakerTone() << " Hz";
    EXPECT_TRUE(device->isRunning());
}

// A stream on the default sink follows a new default.
TEST_P(PulseAudioDeviceOnAServer, AStreamOnTheDefaultFollowsANewDefaultSink)
{
    makeDevice(false);
    ASSERT_NO_FATAL_FAILURE(startWhenReady());
    ASSERT_EVENTUALLY(server->streamDevicesOf("Veltoro", true) == QStringList { "spk" }, 30000);
    ASSERT_TRUE(server->setDefaultSpeaker("spk2"));
    ASSERT_EVENTUALLY(server->streamDevicesOf("Veltoro", true) == QStringList { "spk2" }, 30000);
    EXPECT_TRUE(hearsConcertA("spk2")) << "heard " << speakerTone("spk2") << " Hz";
    EXPECT_EQ(device->currentOutputPort().name, "default");
    EXPECT_EQ(device->currentOutputPort().route, AudioPortDescription::ServerRoute::serverDefault);
}

// The devices are offered by description after "default" (a later device with an earlier
// one's description by both, so that each can be chosen); a preferred name picks its sink,
// from the first start on, and the names that mean the server's default, or one it lacks,
// play on the default.
TEST_P(PulseAudioDeviceOnAServer, APreferredDeviceIsPlayedOnByItsDescriptionAndOtherNamesMeanTheDefault)
{
    ASSERT_TRUE(server->pactl({ "load-module", "module-null-sink", "sink_name=spk3",
        "sink_properties='device.description=\"Second speaker\"'" }));
    // A choice stored from an earlier run holds from the first start on.
    AudioDevice::setPreferredOutputDevice("Second speaker (spk3)");
    makeDevice(false);
    ASSERT_NO_FATAL_FAILURE(startWhenReady());
    ASSERT_EVENTUALLY(server->streamDevicesOf("Veltoro", true) == QStringList { "spk3" }, 30000);
    device->stop();
    ASSERT_EVENTUALLY(server->streamDevicesOf("Veltoro", true).isEmpty(), 30000);

    ASSERT_TRUE(device->outputDeviceNames().contains("Second speaker (spk3)"));
    EXPECT_EQ(device->outputDeviceNames().count("Second speaker"), 1);
    EXPECT_EQ(device->outputDeviceNames().first(), "default");
    EXPECT_TRUE(device->outputDeviceNames().contains("Speaker"));
    EXPECT_TRUE(device->inputDeviceNames().contains("Microphone"));
    EXPECT_FALSE(device->inputDeviceNames().contains("Monitor of Speaker")) << "a monitor is no microphone";

    struct Case {
        const char* preferred;
        const char* sink;
        const char* port;
    };
    const Case cases[] = { { "", "spk", "default" }, { "default", "spk", "default" }, { "pulse", "spk", "default" },
        { "pipewire", "spk", "default" }, { "Second speaker", "spk2", "Second speaker" },
        { "Second speaker (spk3)", "spk3", "Second speaker (spk3)" }, { "A card long gone", "spk", "default" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preferred);
        AudioDevice::setPreferredOutputDevice(c.preferred);
        EXPECT_EQ(device->currentOutputPort().name, c.port);
        ASSERT_NO_FATAL_FAILURE(startWhenReady());
        ASSERT_EVENTUALLY(server->streamDevicesOf("Veltoro", true) == QStringList { c.sink }, 30000);
        device->stop();
        ASSERT_EVENTUALLY(server->streamDevicesOf("Veltoro", true).isEmpty(), 30000);
    }
}

// A take through three 0.4-s stalls of the server keeps the musician's timeline: the
// capture receiver (the recorder's feed) gets as many frames as the time that passed, with
// silence of the device's own only where the server delivered nothing (PipeWire's clock
// stands still through a stall; PulseAudio hands over every moment), and none of the
// render's padding.
TEST_P(PulseAudioDeviceOnAServer, ATakeThroughServerStallsKeepsTheTimelineAndOnlyWhatTheServerDelivered)
{
    makeDevice();
    ASSERT_NO_FATAL_FAILURE(startWhenReady());
    ASSERT_EVENTUALLY(render.captured.load() > size_t(2 * rate), 30000);
    QElapsedTimer clock;
    clock.start();
    const size_t from = render.captured.load();
    const uint64_t gapsBefore = device->microphoneGapFrames();
    const uint64_t xrunsBefore = device->xrunCount();
    const uint64_t holesBefore = device->microphoneHoleFrames();
    qint64 starvedMs = 0;
    const double aheadAtFirst = takeAhead(clock, from, 1.0, &starvedMs);
    for (int stall = 0; stall < 3; ++stall) {
        server->suspend();
        QTest::qWait(400);
        server->resume();
        QTest::qWait(1500);
    }
    const double aheadAtLast = takeAhead(clock, from, 2.0, &starvedMs);
    const size_t to = render.captured.load();
    const std::string machine = machineSince(xrunsBefore, holesBefore, starvedMs);
    RecordProperty("starvedMs", int(starvedMs));
    EXPECT_NEAR(aheadAtLast - aheadAtFirst, 0.0, 0.1)
        << "the take against the time that passed: it gained " << aheadAtLast - aheadAtFirst << " s " << machine;
    // The silence the device put in stands where the server delivered nothing: the take holds
    // at least as much silence (the fed tone stalls with the server too, and a server that
    // goes on fills its own time with silence).
    size_t silent = 0;
    for (size_t i = from; i < to && i < render.take.size(); ++i)
        silent += render.take[i] == 0.0f || render.take[i] == RenderSide::deviceSilence;
    const double gaps = double(device->microphoneGapFrames() - gapsBefore) / rate;
    EXPECT_LE(gaps, double(silent) / rate + 0.01) << machine;
    if (GetParam() == ServerKind::pulseAudio) {
        EXPECT_LT(gaps, 0.05) << "PulseAudio hands over every moment of its stalls " << machine;
    }
}

// Only PipeWire's cases.
class PulseAudioDeviceOnPipeWire : public PulseAudioDeviceOnAServer { };

INSTANTIATE_TEST_SUITE_P(Servers, PulseAudioDeviceOnPipeWire, ::testing::Values(ServerKind::pipeWire), serverName);

// Where the fed tone switches in a take, in frames: the middle of the first window of the new
// tone after a window of the other (silence between them allowed).
std::vector<size_t> toneSwitches(const std::vector<float>& take, size_t from, size_t to)
{
    std::vector<size_t> switches;
    const size_t window = 2048;
    const size_t hop = 441;
    double last = 0.0;
    for (size_t at = from; at + window <= to; at += hop) {
        const double tone
            = RenderSide::dominantTone(std::vector<float>(take.begin() + long(at), take.begin() + long(at + window)));
        if (tone == 0.0)
            continue;
        if (last != 0.0 && tone != last)
            switches.push_back(at + window / 2);
        last = tone;
    }
    return switches;
}

// PipeWire's graph at a quantum of 2048 (a machine's configuration, or a client that asks for
// it) hands the microphone over in large, uneven pieces, and after a stall hands what it kept
// over slowly. A take through 20 s of it and a stall holds the time that passed, and the fed
// tones, which take turns each second, where they were played: each switch a whole number of
// seconds after the first, plus the stall where it came between (the feed stood still with
// the server, and the take holds silence for it).
TEST_P(PulseAudioDeviceOnPipeWire, ATakeAtAQuantumOf2048HoldsTheTimeThatPassedAndItsTonesWhereTheyWerePlayed)
{
    ASSERT_TRUE(SoundServer::writeTones(folder.filePath("turns.raw"), { fedTone, concertA }, 1.0, 120));
    ASSERT_TRUE(server->feedMicrophone(folder.filePath("turns.raw")));
    ASSERT_TRUE(static_cast<PipeWireServer&>(*server).forceQuantum(2048));
    makeDevice();
    ASSERT_NO_FATAL_FAILURE(startWhenReady());
    ASSERT_EVENTUALLY(render.captured.load() > size_t(3 * rate), 30000);
    QElapsedTimer clock;
    clock.start();
    const size_t from = render.captured.load();
    const uint64_t xrunsBefore = device->xrunCount();
    const uint64_t holesBefore = device->microphoneHoleFrames();
    qint64 starvedMs = 0;
    const double aheadAtFirst = takeAhead(clock, from, 1.0, &starvedMs);
    QTest::qWait(7000);
    const size_t stallFrom = render.captured.load();
    QElapsedTimer stalled;
    stalled.start();
    server->suspend();
    QTest::qWait(400);
    server->resume();
    const double stall = stalled.elapsed() / 1000.0;
    QTest::qWait(8000);
    const double aheadAtLast = takeAhead(clock, from, 2.0, &starvedMs);
    const size_t to = render.captured.load();
    const std::string machine = machineSince(xrunsBefore, holesBefore, starvedMs);
    EXPECT_NEAR(aheadAtLast - aheadAtFirst, 0.0, 0.1)
        << "the take against the time that passed: it gained " << aheadAtLast - aheadAtFirst << " s " << machine;

    // Between two switches of the fed tones a second of the feed, and whatever silence stood
    // between: the server's (the feed ran dry on a busy machine, or the server stood still)
    // and the device's. Silence of the device's own goes only where the server stalled, and
    // no longer than it stalled.
    const std::vector<size_t> switches = toneSwitches(render.take, from, std::min(to, render.take.size()));
    ASSERT_GE(switches.size(), 15u);
    double serverSilence = 0.0;
    for (size_t k = 1; k < switches.size(); ++k) {
        SCOPED_TRACE("between switches " + std::to_string(k - 1) + " and " + std::to_string(k) + " " + machine);
        size_t server = 0;
        size_t own = 0;
        for (size_t i = switches[k - 1]; i < switches[k]; ++i) {
            server += render.take[i] == 0.0f;
            own += render.take[i] == RenderSide::deviceSilence;
        }
        serverSilence += double(server) / rate;
        const double apart = double(switches[k] - switches[k - 1] - server - own) / rate;
        EXPECT_NEAR(apart, 1.0, 0.1) << "a second of the feed, less the silence between";
        const bool aroundTheStall = switches[k] + size_t(rate) / 2 >= stallFrom && switches[k - 1] <= stallFrom + rate;
        EXPECT_LE(double(own) / rate, aroundTheStall ? stall + 0.1 : 0.01) << "the device's own silence";
    }
    if (serverSilence > 0.05)
        std::cout << "the feed ran dry or the server stood still for " << serverSilence
                  << " s of the take (the machine's, told apart by the server's own silence) " << machine << "\n";
}

// Output only closes the record stream and leaves the output as it was; input on opens
// it again.
TEST_P(PulseAudioDeviceOnAServer, OutputOnlyClosesTheRecordStreamAndKeepsTheOutputLatency)
{
    makeDevice();
    ASSERT_NO_FATAL_FAILURE(startWhenReady());
    ASSERT_EVENTUALLY(server->streamDevicesOf("Veltoro", false) == QStringList { "mic" }, 30000);
    ASSERT_EVENTUALLY(device->outputLatency() > 0.0, 30000);
    const double latency = device->outputLatency();
    EXPECT_LE(latency, 0.1) << "the buffer the tuner was built for";

    QString error;
    ASSERT_TRUE(device->setInputEnabled(false, &error)) << error.toStdString();
    ASSERT_EVENTUALLY(server->streamDevicesOf("Veltoro", false).isEmpty(), 30000);
    EXPECT_EQ(server->streamDevicesOf("Veltoro", true), QStringList { "spk" });
    EXPECT_EQ(device->outputLatency(), latency);
    EXPECT_TRUE(hearsConcertA());

    ASSERT_TRUE(device->setInputEnabled(true, &error)) << error.toStdString();
    ASSERT_EVENTUALLY(server->streamDevicesOf("Veltoro", false) == QStringList { "mic" }, 30000);
    const size_t enabledAt = render.heard.load();
    ASSERT_EVENTUALLY(render.heard.load() > enabledAt + rate && render.microphoneTone() == fedTone, 30000);
}

// The microphone switch and the output choice changed again and again while the server is
// stopped (busy or restarting), each output choice a stop and a start as the controller
// makes it: once the server goes on it holds one playback stream of ours, on the output
// chosen last, and a record stream only when the switch ended on, and never more than one
// of each meanwhile.
TEST_P(PulseAudioDeviceOnAServer, ChangesWhileTheServerIsStoppedLeaveOneStreamOfEachAsTheSwitchSays)
{
    makeDevice();
    ASSERT_NO_FATAL_FAILURE(startWhenReady());
    QObject::connect(device.get(), &AudioDevice::readyToStart, device.get(), [this] { device->start(nullptr); });
    struct Case {
        bool inputAtTheEnd;
        const char* outputAtTheEnd;
        const char* sink;
    };
    for (const Case& c : { Case { true, "Second speaker", "spk2" }, Case { false, "default", "spk" } }) {
        SCOPED_TRACE(c.inputAtTheEnd ? "the switch ends on" : "the switch ends off");
        ASSERT_EVENTUALLY(server->streamDevicesOf("Veltoro", true).size() == 1, 30000);
        server->suspend();
        QString error;
        for (int change = 5; change >= 0; --change) {
            const bool last = change == 0;
            device->setInputEnabled(last ? c.inputAtTheEnd : change % 2 == 0, &error);
            AudioDevice::setPreferredOutputDevice(last ? c.outputAtTheEnd
                    : change % 2 == 0                  ? "Second speaker"
                                                       : "default");
            device->stop();
            device->start(&error);
        }
        server->resume();
        int mostPlayback = 0;
        int mostRecord = 0;
        QStringList playback;
        QStringList record;
        QElapsedTimer watched;
        watched.start();
        while (watched.elapsed() < 4000) {
            playback = server->streamDevicesOf("Veltoro", true);
            record = server->streamDevicesOf("Veltoro", false);
            mostPlayback = std::max(mostPlayback, int(playback.size()));
            mostRecord = std::max(mostRecord, int(record.size()));
            QTest::qWait(50);
        }
        EXPECT_LE(mostPlayback, 1);
        EXPECT_LE(mostRecord, 1);
        EXPECT_EQ(playback, QStringList { c.sink });
        EXPECT_EQ(record, c.inputAtTheEnd ? QStringList { "mic" } : QStringList());
        EXPECT_TRUE(device->isRunning());
        EXPECT_EQ(device->isInputEnabled(), c.inputAtTheEnd);
    }
}

// Output choices and the microphone switched off and on while the server stalls for 4 s,
// each choice a stop and a start as the controller makes it, a start refused for the moment
// made again once the device is ready: once the server goes on, the record stream runs and
// the device gives no reason for a microphone left out; a reason it gave meanwhile says what
// failed, never libpulse's "OK".
TEST_P(PulseAudioDeviceOnAServer, AMicrophoneThatOpensAfterAStallLeavesNoReasonAndNoEmptyOne)
{
    makeDevice();
    ASSERT_NO_FATAL_FAILURE(startWhenReady());
    ASSERT_EVENTUALLY(server->streamDevicesOf("Veltoro", false) == QStringList { "mic" }, 30000);
    QObject::connect(device.get(), &AudioDevice::readyToStart, device.get(), [this] { device->start(nullptr); });
    QStringList reasons;
    auto note = [&] {
        const QString reason = device->inputDropReason();
        if (!reason.isEmpty() && !reasons.contains(reason))
            reasons << reason;
    };
    QObject::connect(device.get(), &AudioDevice::deviceChanged, device.get(), note);
    QElapsedTimer stalled;
    stalled.start();
    server->suspend();
    QString error;
    for (const char* output : { "Second speaker", "default", "Second speaker" }) {
        AudioDevice::setPreferredOutputDevice(output);
        device->stop();
        device->start(&error);
        device->setInputEnabled(false, &error);
        device->setInputEnabled(true, &error);
        note();
        QTest::qWait(300);
    }
    while (stalled.elapsed() < 4000)
        QTest::qWait(50);
    // One more choice as the server goes on, while it answers for the streams given up.
    server->resume();
    AudioDevice::setPreferredOutputDevice("default");
    device->stop();
    device->start(&error);
    note();
    ASSERT_EVENTUALLY(server->streamDevicesOf("Veltoro", false) == QStringList { "mic" }, 30000);
    ASSERT_EVENTUALLY(device->isRunning() && device->inputDropReason().isEmpty(), 10000)
        << "still: " << device->inputDropReason().toStdString();
    note();
    for (const QString& reason : reasons)
        EXPECT_FALSE(reason.endsWith(": OK")) << reason.toStdString();
}

// A server that takes the connection and answers nothing (one restarting): start() says so
// and returns while it still holds the connection; once a real server answers on that
// socket, readyToStart() comes and the device starts.
TEST_P(PulseAudioDeviceOnAServer, AServerThatAnswersNothingIsNotWaitedFor)
{
    ASSERT_TRUE(server->kill());
    QFile::remove(server->socketPath());
    QLocalServer silent;
    silent.setSocketOptions(QLocalServer::UserAccessOption);
    ASSERT_TRUE(silent.listen(server->socketPath())) << silent.errorString().toStdString();
    std::vector<QLocalSocket*> held;
    QObject::connect(&silent, &QLocalServer::newConnection, [&] {
        while (QLocalSocket* socket = silent.nextPendingConnection())
            held.push_back(socket);
    });

    makeDevice();
    QSignalSpy ready(device.get(), &AudioDevice::readyToStart);
    ASSERT_EVENTUALLY(!held.empty(), 30000);
    QString error;
    EXPECT_FALSE(device->start(&error));
    EXPECT_EQ(error, "The sound server does not answer.");
    EXPECT_EQ(held.back()->state(), QLocalSocket::ConnectedState) << "start() returned while it was held";
    EXPECT_EQ(ready.count(), 0);

    silent.close();
    for (QLocalSocket* socket : held)
        socket->abort();
    QFile::remove(server->socketPath());
    ASSERT_TRUE(server->start()) << server->output().toStdString();
    ASSERT_EVENTUALLY(ready.count() >= 1, 30000);
    ASSERT_TRUE(device->start(&error)) << error.toStdString();
    EXPECT_TRUE(hearsConcertA());
}

// A server that libpulse finds only through client.conf's default-server (no PULSE_SERVER,
// no socket in the runtime folder) is expected once the device's connect has reached it,
// and plays; the change is told.
TEST_P(PulseAudioDeviceOnAServer, AServerNamedOnlyInTheClientConfigurationIsExpectedAndPlays)
{
    const SavedVariable runtime("XDG_RUNTIME_DIR");
    QTemporaryDir elsewhere;
    qputenv("XDG_RUNTIME_DIR", elsewhere.path().toLocal8Bit());
    qunsetenv("PULSE_SERVER");
    QFile configuration(folder.filePath("client.conf"));
    ASSERT_TRUE(configuration.open(QIODevice::WriteOnly));
    configuration.write("autospawn = no\ndefault-server = unix:" + server->socketPath().toLocal8Bit() + "\n");
    configuration.close();
    qputenv("PULSE_CLIENTCONFIG", configuration.fileName().toLocal8Bit());

    makeDevice(false);
    ASSERT_EVENTUALLY(PulseAudioDevice::serverExpected(), 30000);
    ASSERT_NO_FATAL_FAILURE(startWhenReady());
    EXPECT_TRUE(hearsConcertA());
}

// With no server where libpulse looks (a desktop with PipeWire and no PulseAudio front end:
// a session bus, no socket), none is expected, a start says so, and the device tries again
// without a word in the log at each try. A socket that takes the connection and answers
// nothing is a server expected, told as one that does not answer, once.
TEST(PulseAudioDevice, NoServerIsExpectedOrLoggedAtEveryTryAndASilentOneIsToldOnce)
{
    if (QStandardPaths::findExecutable("dbus-daemon").isEmpty())
        GTEST_SKIP() << "dbus-daemon is missing";
    std::vector<std::unique_ptr<SavedVariable>> saved;
    for (const char* name :
        { "PULSE_SERVER", "PULSE_CLIENTCONFIG", "XDG_RUNTIME_DIR", "DISPLAY", "DBUS_SESSION_BUS_ADDRESS" })
        saved.push_back(std::make_unique<SavedVariable>(name));
    QTemporaryDir folder(QDir::tempPath() + "/veltoro-noserver-XXXXXX");
    QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir(folder.path()).mkpath("runtime");
    QFile configuration(folder.filePath("client.conf"));
    ASSERT_TRUE(configuration.open(QIODevice::WriteOnly));
    configuration.write("autospawn = no\n");
    configuration.close();
    QProcess bus;
    const QString busSocket = folder.filePath("bus");
    bus.start("dbus-daemon", { "--session", "--nofork", "--nopidfile", "--address=unix:path=" + busSocket });
    ASSERT_EVENTUALLY(QFile::exists(busSocket), 30000);
    qunsetenv("PULSE_SERVER");
    qunsetenv("DISPLAY");
    qputenv("PULSE_CLIENTCONFIG", configuration.fileName().toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", folder.filePath("runtime").toLocal8Bit());
    qputenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + busSocket).toLocal8Bit());

    LogCapture log;
    {
        PulseAudioDevice device(AudioStreamDescription { double(rate), 1 }, AudioDeviceOptions {});
        QSignalSpy told(&device, &PulseAudioDevice::serverExpectedChanged);
        ASSERT_EVENTUALLY(!PulseAudioDevice::serverExpected(), 30000);
        QString error;
        EXPECT_FALSE(device.start(&error));
        EXPECT_EQ(error, "No sound server runs for this user.");
        QTest::qWait(8000);
        EXPECT_TRUE(log.lines().filter("did not answer").isEmpty()) << log.lines().join('\n').toStdString();

        QDir(folder.filePath("runtime")).mkpath("pulse");
        QLocalServer silent;
        silent.setSocketOptions(QLocalServer::UserAccessOption);
        ASSERT_TRUE(silent.listen(folder.filePath("runtime/pulse/native")));
        std::vector<QLocalSocket*> held;
        QObject::connect(&silent, &QLocalServer::newConnection, [&] {
            while (QLocalSocket* socket = silent.nextPendingConnection())
                held.push_back(socket);
        });
        ASSERT_EVENTUALLY(PulseAudioDevice::serverExpected(), 30000);
        EXPECT_GE(told.count(), 1);
        QTest::qWait(12000);
        EXPECT_GE(held.size(), 2u) << "connected again";
        EXPECT_EQ(log.lines().filter("did not answer").size(), 1) << log.lines().join('\n').toStdString();
        EXPECT_FALSE(device.start(&error));
        EXPECT_EQ(error, "The sound server does not answer.");
        for (QLocalSocket* socket : held)
            socket->abort();
    }
    bus.kill();
    bus.waitForFinished(5000);
}

// A server that went away (killed) is expected back for a while, as a restarting one comes
// back, and a start says it does not answer; once it has stayed away, none is expected; a
// server started again is expected again, and plays.
TEST_P(PulseAudioDeviceOnAServer, AServerThatWentIsExpectedBackForAWhileThenNoMore)
{
    makeDevice(false);
    ASSERT_NO_FATAL_FAILURE(startWhenReady());
    ASSERT_TRUE(PulseAudioDevice::serverExpected());
    QSignalSpy told(device.get(), &PulseAudioDevice::serverExpectedChanged);
    QElapsedTimer away;
    ASSERT_TRUE(server->kill());
    away.start();
    ASSERT_EVENTUALLY(!device->isRunning(), 30000);
    QTest::qWait(3000);
    QString error;
    // Within the while it is expected back (a machine so busy that the loss was seen only
    // near its end shows nothing of it).
    if (away.elapsed() < PulseAudioDevice::serverGoneMs - 2000) {
        EXPECT_TRUE(PulseAudioDevice::serverExpected()) << "gone for " << away.elapsed() << " ms";
        EXPECT_FALSE(device->start(&error));
        EXPECT_EQ(error, "The sound server does not answer.");
    }
    ASSERT_EVENTUALLY(!PulseAudioDevice::serverExpected(), 30000);
    EXPECT_GE(away.elapsed(), PulseAudioDevice::serverGoneMs);
    EXPECT_EQ(told.count(), 1);
    EXPECT_FALSE(device->start(&error));
    EXPECT_EQ(error, "No sound server runs for this user.");

    ASSERT_TRUE(server->start()) << server->output().toStdString();
    ASSERT_EVENTUALLY(PulseAudioDevice::serverExpected(), 30000);
    ASSERT_NO_FATAL_FAILURE(startWhenReady());
    EXPECT_TRUE(hearsConcertA());
}

// A start right after the device is made, before the server has told its devices, waits
// for them a moment and plays on the stored choice: nothing says the server does not answer.
TEST_P(PulseAudioDeviceOnAServer, AStartAtOnceTakesTheStoredChoiceWithoutWordsOfSilence)
{
    LogCapture log;
    AudioDevice::setPreferredOutputDevice("Second speaker");
    makeDevice(false);
    QString error;
    EXPECT_TRUE(device->start(&error)) << error.toStdString();
    ASSERT_EVENTUALLY(server->streamDevicesOf("Veltoro", true) == QStringList { "spk2" }, 30000);
    EXPECT_FALSE(log.containsText("does not answer")) << log.lines().join('\n').toStdString();
}

// The guess before any device has connected: whether a server is set up for the user,
// without asking one: its address in the environment, or its socket in the runtime folder.
TEST(PulseAudioDevice, GuessesAServerWhenItsAddressIsSetOrItsSocketIsThere)
{
    const SavedVariable address("PULSE_SERVER");
    const SavedVariable runtime("XDG_RUNTIME_DIR");
    QTemporaryDir folder;
    qputenv("XDG_RUNTIME_DIR", folder.path().toLocal8Bit());
    qunsetenv("PULSE_SERVER");
    EXPECT_FALSE(PulseAudioDevice::serverAddressKnown());
    qputenv("PULSE_SERVER", "unix:/nowhere/native");
    EXPECT_TRUE(PulseAudioDevice::serverAddressKnown());
    qunsetenv("PULSE_SERVER");
    QDir(folder.path()).mkpath("pulse");
    QLocalServer socket;
    ASSERT_TRUE(socket.listen(folder.filePath("pulse/native")));
    EXPECT_TRUE(PulseAudioDevice::serverAddressKnown());
}

} // namespace
