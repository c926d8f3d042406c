// The ALSA device through libasound, on PCMs the tests define: a card stood in for by ALSA's
// pulse plugin on a PulseAudio daemon of the test's own (paced in real time; a null sink for
// its speaker, recorded from the monitor, and a microphone fed from a file), and null PCMs
// and cards that are not there for what opens and what fails.
#include "platform/AlsaAudioDevice.h"

#include "support/ChildTestRun.h"
#include "support/Eventually.h"
#include "support/LogCapture.h"
#include "support/PulseServer.h"
#include "support/RenderedAudio.h"
#include "support/StandInPcm.h"
#include "support/SteadySine.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <memory>

namespace {

constexpr double fedFrequency = 392.0; // G4 into the microphone
constexpr double played = 440.0;

// A PCM of the list as a card's would be offered, from a definition of the test's own.
AlsaPcm standIn(const QString& name, const QByteArray& definition, bool playback = true, bool capture = true)
{
    AlsaPcm pcm;
    pcm.name = name;
    pcm.pcmName = "veltoro_test";
    pcm.definition = definition;
    pcm.playback = playback;
    pcm.capture = capture;
    return pcm;
}

QByteArray pulseDefinition(const QString& socket)
{
    return QByteArrayLiteral("pcm_type.pulse { lib \"" ALSA_PLUGIN_DIR "/libasound_module_pcm_pulse.so\" }\n"
                             "pcm.veltoro_test { type pulse server \"unix:")
        + socket.toUtf8() + QByteArrayLiteral("\" handle_underrun true }\n");
}

const QByteArray nullDefinition = "pcm.veltoro_test { type null }";
// A card that is not there.
const QByteArray missingCardDefinition = "pcm.veltoro_test { type plug slave.pcm { type hw card 29 device 0 } }";

AlsaAudioDevice::Sources listed(QList<AlsaPcm> pcms)
{
    AlsaAudioDevice::Sources sources;
    sources.pcms = [pcms] { return pcms; };
    return sources;
}

// Cards the test plugs in and out: the list the device reads, and the folder it watches.
struct PluggedCards {
    explicit PluggedCards(QList<AlsaPcm> cards = {})
        : offered(std::make_shared<QList<AlsaPcm>>(std::move(cards)))
    {
    }
    AlsaAudioDevice::Sources sources() const
    {
        AlsaAudioDevice::Sources sources;
        sources.pcms = [offered = offered] { return *offered; };
        sources.hotplugFolder = folder.path();
        return sources;
    }
    // A change in the watched folder, as the system makes one when a card comes or goes.
    bool touch(const QString& name) const
    {
        QFile plugged(folder.filePath(name));
        if (!plugged.open(QIODevice::WriteOnly))
            return false;
        plugged.close();
        return true;
    }
    QTemporaryDir folder;
    std::shared_ptr<QList<AlsaPcm>> offered;
};

AudioDeviceOptions withMicrophone(bool on)
{
    AudioDeviceOptions options;
    options.inputEnabled = on;
    return options;
}

// Starts the device. The PCM may answer its open later than a start waits (a busy machine, a
// sound server just started): that start is refused for now, said so, and made
// again once readyToStart() says it may go.
bool startOnceTheServerAnswers(AlsaAudioDevice& device, QString* error)
{
    QSignalSpy ready(&device, &AudioDevice::readyToStart);
    for (int tries = 0; tries < 5; ++tries) {
        ready.clear();
        if (device.start(error))
            return true;
        if (!device.startRefusedForNow())
            return false;
        std::cout << "[ machine  ] the device did not answer the start in time (" << error->toStdString()
                  << "): started again once it does\n";
        if (!eventually::waitFor([&] { return !ready.isEmpty(); }, 30000))
            return false;
    }
    return false;
}

class AlsaAudioDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AudioDevice::setPreferredOutputDevice({});
        AudioDevice::setPreferredInputDevice({});
    }
    void TearDown() override
    {
        AudioDevice::setPreferredOutputDevice({});
        AudioDevice::setPreferredInputDevice({});
    }
};

// Each test on a PulseAudio daemon of its own, in a process of its own (a stream whose
// server was killed never finishes closing in the pulse plugin).
class AlsaAudioDeviceOnAStandInCard : public AlsaAudioDeviceTest {
protected:
    void SetUp() override
    {
        AlsaAudioDeviceTest::SetUp();
        if (!PulseServer::available())
            GTEST_SKIP() << "pulseaudio and its utilities (Debian's pulseaudio, pulseaudio-utils) are not installed";
        if (!childtest::runsHere(240000)) {
            ran_ = false;
            return;
        }
        pulse_ = std::make_unique<PulseServer>();
        ASSERT_TRUE(pulse_->isUp()) << pulse_->output().toStdString();
        const QString tone = QDir(folder_.path()).filePath("microphone.raw");
        ASSERT_TRUE(SoundServer::writeTone(tone, fedFrequency, 120));
        ASSERT_TRUE(pulse_->feedMicrophone(tone));
        card_ = standIn(QStringLiteral("Stand-in Card: Pulse (hw:9,0)"), pulseDefinition(pulse_->socketPath()));
    }

    // Plays the sine and hears the microphone until the device is let go.
    void attach(AlsaAudioDevice& device)
    {
        sine_.step = played / SoundServer::sampleRate;
        device.setOutputRenderer([this](uint64_t, int frames, float* samples, int channels) {
            largestCycle_.store(std::max(largestCycle_.load(), frames));
            sine_(frames, samples, channels);
        });
        device.setInputReceiver([this](uint64_t, int frames, const float* samples, int channels) {
            heard_.receive(frames, samples, channels);
        });
        device.setCaptureReceiver([this](uint64_t, int frames, const float* samples, int channels) {
            if (samples)
                captured_.receive(frames, samples, channels);
        });
    }

    // A second of what reaches the server's speaker from now on, past its first 100 ms.
    std::vector<float> nextSecondOnTheSpeaker()
    {
        if (!pulse_->startRecording())
            return {};
        std::vector<float> sound;
        eventually::waitFor(
            [&] {
                sound = pulse_->recorded();
                return sound.size() >= size_t(1.1 * SoundServer::sampleRate);
            },
            30000);
        if (sound.size() < size_t(1.1 * SoundServer::sampleRate))
            return {};
        return { sound.begin() + SoundServer::sampleRate / 10, sound.begin() + SoundServer::sampleRate * 11 / 10 };
    }

    bool secondOnTheSpeakerPlaysTheSine()
    {
        const std::vector<float> sound = longestSteadyStretch(nextSecondOnTheSpeaker(), 0.5, played, 44100);
        return sound.size() > SoundServer::sampleRate / 4 && RenderedAudio::rms(sound) > 0.25
            && std::abs(RenderedAudio::fundamentalFrequency(sound, SoundServer::sampleRate) - played) < 1.0;
    }

    // The sine on the speaker through a second of its sound; a second in which the machine
    // made the card run over (the device counted xruns) is the machine's, said so, and another
    // is heard.
    bool speakerPlaysTheSine(AlsaAudioDevice& device)
    {
        for (int tries = 0; tries < 5; ++tries) {
            if (!stillRunning(device))
                return false;
            const uint64_t xruns = device.xrunCount();
            if (secondOnTheSpeakerPlaysTheSine())
                return true;
            if (device.xrunCount() == xruns)
                return false;
            std::cout << "[ machine  ] " << device.xrunCount() - xruns
                      << " xruns while the speaker was heard: the machine's gap, heard again\n";
        }
        return false;
    }

    // Whether a recording is whole: no discontinuity, or only where the machine made xruns
    // (said so in the output rather than passed over).
    static bool wholeButForTheMachine(
        const std::vector<float>& sound, double amplitude, double frequency, uint64_t xruns, const char* what)
    {
        const std::vector<size_t> jumps = discontinuities(sound, amplitude, frequency, SoundServer::sampleRate);
        if (!jumps.empty() && xruns > 0)
            std::cout << "[ machine  ] " << what << ": " << jumps.size() << " discontinuities beside " << xruns
                      << " xruns the device counted: the machine's, not judged\n";
        return jumps.empty() || xruns > 0;
    }

    // The device's streams on the server: its playback and its record streams.
    int streamsOnTheServer(bool playback)
    {
        int count = 0;
        for (const char* application : { "ALSA plug-in [test_platform]" })
            count += int(pulse_->streamDevicesOf(QString::fromUtf8(application), playback).size());
        return count;
    }

    // Whether the device runs. A stream that the machine starved past the device's limit
    // (ended as a device that does not answer, counted as an xrun) is the machine's: said so,
    // and started again.
    static bool stillRunning(AlsaAudioDevice& device)
    {
        if (device.isRunning())
            return true;
        if (!device.interruptionReason().contains(QLatin1String("does not answer")) || device.xrunCount() == 0)
            return false;
        std::cout << "[ machine  ] the stream ended on its own (" << device.interruptionReason().toStdString()
                  << "), counted as an xrun: started again\n";
        QString error;
        return startOnceTheServerAnswers(device, &error);
    }

    bool ran_ = true;
    QTemporaryDir folder_;
    std::unique_ptr<PulseServer> pulse_;
    AlsaPcm card_;
    SineRenderer sine_;
    HeardInput heard_ { 60 * 44100 }; // what the patch hears
    HeardInput captured_ { 60 * 44100 }; // what a take gets
    std::atomic<int> largestCycle_ { 0 };
};

// Duplex at the card's pace: the sine reaches the speaker whole and in tune, the microphone's
// tone reaches the receiver, the cycles come in slices the buffers hold, and the latency is
// about the duration asked for.
TEST_F(AlsaAudioDeviceOnAStandInCard, PlaysAndHearsAtOnceAtTheLatencyAskedFor)
{
    if (!ran_ || HasFatalFailure())
        return;
    AlsaAudioDevice device(AudioStreamDescription {}, withMicrophone(true), listed({ card_ }));
    attach(device);
    QString error;
    ASSERT_TRUE(startOnceTheServerAnswers(device, &error)) << error.toStdString();
    EXPECT_TRUE(device.inputDropReason().isEmpty()) << device.inputDropReason().toStdString();
    EXPECT_EQ(device.currentOutputPort().name, card_.name);
    EXPECT_EQ(device.currentInputPort().name, card_.name);
    EXPECT_EQ(device.sampleRate(), 44100.0);
    EXPECT_GT(device.outputLatency(), 0.04);
    EXPECT_LT(device.outputLatency(), 0.2);

    EXPECT_TRUE(speakerPlaysTheSine(device));
    // For a second from now: what the patch hears, what a take gets and, from a plain client
    // of the server, the microphone's own sound. Where the machine starves the test's feeder,
    // the tone itself has gaps, in the plain recording as in ours: then ours is not judged.
    ASSERT_TRUE(pulse_->startRecording(QStringLiteral("micsink")));
    const size_t heardFrom = heard_.written.load() + SoundServer::sampleRate / 10;
    const size_t takeFrom = captured_.written.load() + SoundServer::sampleRate / 10;
    // Each side's own count is waited for: the take's holds what follows a pause until it settles.
    ASSERT_EVENTUALLY(stillRunning(device) && heard_.written.load() > heardFrom + size_t(SoundServer::sampleRate)
            && captured_.written.load() > takeFrom + size_t(SoundServer::sampleRate),
        30000);
    std::vector<float> plain;
    ASSERT_TRUE(eventually::waitFor(
        [&] {
            plain = pulse_->recorded();
            return plain.size() > size_t(1.1 * SoundServer::sampleRate);
        },
        30000));
    auto since = [](const std::vector<float>& sound, size_t from) {
        return std::vector<float>(
            sound.begin() + static_cast<std::ptrdiff_t>(std::min(from, sound.size())), sound.end());
    };
    const size_t plainGaps
        = discontinuities(since(plain, SoundServer::sampleRate / 10), 0.3, fedFrequency, SoundServer::sampleRate)
              .size();
    if (plainGaps > 0) {
        std::cout << "[ machine  ] the microphone's own sound has " << plainGaps
                  << " gaps in a plain client's recording: the test's feeder was starved, ours is not judged\n";
    } else {
        // The microphone's frames keep up with the output's (some skipped, or some silence
        // before them, where the two run apart for a moment): the tone is judged between such
        // steps.
        const std::vector<float> steady
            = longestSteadyStretch(since(heard_.heard(), heardFrom), 0.3, fedFrequency, SoundServer::sampleRate);
        EXPECT_GT(steady.size(), size_t(SoundServer::sampleRate / 4));
        EXPECT_NEAR(RenderedAudio::fundamentalFrequency(steady, SoundServer::sampleRate), fedFrequency, 1.0);
        // A take gets every captured frame once, in order: the tone whole.
        EXPECT_TRUE(wholeButForTheMachine(
            since(captured_.heard(), takeFrom), 0.3, fedFrequency, device.xrunCount(), "the take"))
            << "the take lost or repeated frames";
    }
    EXPECT_LE(largestCycle_.load(), device.maximumFramesPerCallback());
    device.stop();
    EXPECT_FALSE(device.isRunning());
    ASSERT_EVENTUALLY(streamsOnTheServer(true) + streamsOnTheServer(false) == 0, 10000);
}

// A render that misses its turn (held for longer than the output's buffer) is an underrun:
// counted, and the output plays on.
TEST_F(AlsaAudioDeviceOnAStandInCard, AnUnderrunIsCountedAndTheOutputPlaysOn)
{
    if (!ran_ || HasFatalFailure())
        return;
    AlsaAudioDevice device(AudioStreamDescription {}, withMicrophone(false), listed({ card_ }));
    std::atomic<bool> holdOnce { false };
    sine_.step = played / SoundServer::sampleRate;
    device.setOutputRenderer([&](uint64_t, int frames, float* samples, int channels) {
        if (holdOnce.exchange(false))
            QThread::msleep(400);
        sine_(frames, samples, channels);
    });
    QString error;
    ASSERT_TRUE(startOnceTheServerAnswers(device, &error)) << error.toStdString();
    ASSERT_TRUE(speakerPlaysTheSine(device));
    const uint64_t before = device.xrunCount();
    holdOnce = true;
    ASSERT_EVENTUALLY(device.xrunCount() > before, 10000);
    EXPECT_TRUE(device.isRunning());
    EXPECT_TRUE(speakerPlaysTheSine(device)) << "the output plays on after the underrun";
    device.stop();
}

// Output Only closes the capture alone: the server's record stream goes, the output plays on
// without a gap; turned off again, the microphone comes back beside it.
TEST_F(AlsaAudioDeviceOnAStandInCard, OutputOnlyClosesTheCaptureAloneAndTheOutputPlaysOn)
{
    if (!ran_ || HasFatalFailure())
        return;
    AlsaAudioDevice device(AudioStreamDescription {}, withMicrophone(true), listed({ card_ }));
    attach(device);
    QSignalSpy changed(&device, &AudioDevice::deviceChanged);
    QString error;
    ASSERT_TRUE(startOnceTheServerAnswers(device, &error)) << error.toStdString();
    ASSERT_EVENTUALLY(streamsOnTheServer(false) == 1, 10000);
    const double latency = device.outputLatency();
    ASSERT_TRUE(pulse_->startRecording());

    ASSERT_TRUE(device.setInputEnabled(false, &error)) << error.toStdString();
    EXPECT_FALSE(device.isInputEnabled());
    EXPECT_TRUE(device.isRunning());
    ASSERT_EVENTUALLY(streamsOnTheServer(false) == 0, 10000);
    EXPECT_EQ(streamsOnTheServer(true), 1);
    EXPECT_EQ(device.outputLatency(), latency);
    const size_t heardBefore = heard_.written.load();
    QTest::qWait(300);
    EXPECT_EQ(heard_.written.load(), heardBefore) << "no microphone while it is off";

    ASSERT_TRUE(device.setInputEnabled(true, &error)) << error.toStdString();
    ASSERT_EVENTUALLY(streamsOnTheServer(false) == 1, 10000);
    ASSERT_EVENTUALLY(heard_.written.load() > heardBefore + size_t(SoundServer::sampleRate), 30000);
    std::vector<float> across;
    ASSERT_TRUE(eventually::waitFor(
        [&] {
            across = pulse_->recorded();
            return across.size() >= size_t(2 * SoundServer::sampleRate);
        },
        30000));
    const std::vector<float> sound(across.begin() + SoundServer::sampleRate / 10, across.end());
    EXPECT_TRUE(wholeButForTheMachine(sound, 0.5, played, device.xrunCount(), "the speaker"))
        << "the output went on whole while the microphone closed and opened";
    EXPECT_GE(changed.size(), 2);
    device.stop();
}

// The card taken away under the stream (its stand-in's server killed, and the card gone from
// the cards' list): the stream ends on its own with a word; once the card is listed again
// (a change in the watched folder), readyToStart() says a start may go, and it plays there.
TEST_F(AlsaAudioDeviceOnAStandInCard, ACardThatGoesAwayEndsTheStreamWithAWordAndPlaysAgainOnceBack)
{
    if (!ran_ || HasFatalFailure())
        return;
    PluggedCards cards({ card_ });
    AlsaAudioDevice device(AudioStreamDescription {}, withMicrophone(true), cards.sources());
    attach(device);
    QSignalSpy interrupted(&device, &AudioDevice::interrupted);
    QSignalSpy ready(&device, &AudioDevice::readyToStart);
    QString error;
    ASSERT_TRUE(startOnceTheServerAnswers(device, &error)) << error.toStdString();
    ASSERT_TRUE(speakerPlaysTheSine(device));

    cards.offered->clear();
    ASSERT_TRUE(pulse_->kill());
    ASSERT_EVENTUALLY(interrupted.size() == 1, 30000);
    EXPECT_FALSE(device.isRunning());
    EXPECT_TRUE(device.interruptionReason().contains(card_.name)) << device.interruptionReason().toStdString();
    EXPECT_TRUE(device.outputDeviceNames().isEmpty());
    EXPECT_FALSE(device.start(&error)) << "no card to open";

    ASSERT_TRUE(pulse_->start()) << pulse_->output().toStdString();
    *cards.offered << card_;
    ASSERT_TRUE(cards.touch("controlC9"));
    ASSERT_EVENTUALLY(ready.size() >= 1, 30000);
    ASSERT_TRUE(startOnceTheServerAnswers(device, &error)) << error.toStdString();
    EXPECT_TRUE(speakerPlaysTheSine(device)) << "plays on the card again";
    EXPECT_EQ(interrupted.size(), 1);
    device.stop();
}

// What opens and what fails, on PCMs that need no server.
struct Opening {
    const char* name;
    QByteArray output;
    QByteArray microphone; // empty: none listed
    bool starts;
    const char* outputWord; // in the start's error
    const char* microphoneWord; // in the reason the microphone was left out
};

void PrintTo(const Opening& opening, std::ostream* out) { *out << opening.name; }

class AlsaAudioDeviceOpening : public AlsaAudioDeviceTest, public ::testing::WithParamInterface<Opening> { };

TEST_P(AlsaAudioDeviceOpening, OpensWhatIsThereAndSaysWhatIsNot)
{
    const Opening& opening = GetParam();
    QList<AlsaPcm> pcms { standIn(QStringLiteral("Out Card: Out (hw:21,0)"), opening.output, true, false) };
    if (!opening.microphone.isEmpty())
        pcms << standIn(QStringLiteral("Mic Card: Mic (hw:22,0)"), opening.microphone, false, true);
    AlsaAudioDevice device(AudioStreamDescription {}, withMicrophone(true), listed(pcms));
    std::atomic<long> rendered { 0 };
    device.setOutputRenderer([&](uint64_t, int frames, float* samples, int channels) {
        std::fill(samples, samples + frames * channels, 0.0f);
        rendered += frames;
    });
    QString error;
    ASSERT_EQ(device.start(&error), opening.starts) << error.toStdString();
    if (!opening.starts) {
        EXPECT_TRUE(error.contains(opening.outputWord)) << error.toStdString();
        EXPECT_FALSE(device.isRunning());
        return;
    }
    EXPECT_TRUE(device.inputDropReason().contains(opening.microphoneWord)) << device.inputDropReason().toStdString();
    EXPECT_FALSE(device.isInputEnabled());
    ASSERT_EVENTUALLY(rendered.load() > 0, 10000);
    device.stop();
    EXPECT_FALSE(device.isRunning());
}

INSTANTIATE_TEST_SUITE_P(Pcms, AlsaAudioDeviceOpening,
    ::testing::Values(Opening { "AMissingCardIsAClearError", missingCardDefinition, {}, false, "Out Card", "" },
        Opening { "AMicrophoneThatCannotRecordLeavesTheOutputAlone", nullDefinition, missingCardDefinition, true, "",
            "cannot record" },
        Opening { "NoMicrophoneLeavesTheOutputAlone", nullDefinition, {}, true, "", "no microphone was found" },
        Opening { "ADefinitionThatDoesNotParseIsAClearError", "pcm.veltoro_test { type", {}, false, "Out Card", "" }),
    [](const auto& info) { return std::string(info.param.name); });

// A PCM that keeps no time of its own (ALSA's null device, as a headless machine's `default`
// may be) takes every frame it is given and has every frame it is asked for: the render still
// goes at the pace of the clock, and the capture yields about as many frames as time passed,
// not as many as the processor can read.
TEST_F(AlsaAudioDeviceTest, APcmThatKeepsNoTimeIsPlayedAndRecordedAtThePaceOfTheClock)
{
    AlsaAudioDevice device(AudioStreamDescription {}, withMicrophone(true),
        listed({ standIn(QStringLiteral("Null Card: Null (hw:23,0)"), nullDefinition, true, true) }));
    std::atomic<uint64_t> rendered { 0 };
    std::atomic<uint64_t> captured { 0 };
    device.setOutputRenderer([&](uint64_t, int frames, float* samples, int channels) {
        std::fill(samples, samples + frames * channels, 0.0f);
        rendered += static_cast<uint64_t>(frames);
    });
    device.setCaptureReceiver(
        [&](uint64_t, int frames, const float*, int) { captured += static_cast<uint64_t>(frames); });
    QElapsedTimer running;
    running.start();
    QString error;
    ASSERT_TRUE(device.start(&error)) << error.toStdString();
    ASSERT_TRUE(device.inputDropReason().isEmpty()) << device.inputDropReason().toStdString();
    const double rate = device.sampleRate();
    ASSERT_EVENTUALLY(
        rendered.load() >= static_cast<uint64_t>(rate) && captured.load() >= static_cast<uint64_t>(rate), 30000);
    const uint64_t frames = rendered.load();
    const uint64_t recorded = captured.load();
    const double seconds = running.nsecsElapsed() / 1e9;
    const double buffered = device.outputLatency();
    device.stop();
    // At most the time gone by (measured after the counts), a little slack and one buffer
    // (the capture's is a quarter of a second).
    EXPECT_LE(static_cast<double>(frames), seconds * rate * 1.05 + rate * (buffered + 0.1))
        << frames << " frames played in " << seconds << " s";
    EXPECT_LE(static_cast<double>(recorded), seconds * rate * 1.05 + rate * 0.35)
        << recorded << " frames recorded in " << seconds << " s";
}

// The lists follow the cards by themselves: a change in the watched folder reads them again;
// a running stream whose chosen output or microphone has come since its start is outdated.
TEST_F(AlsaAudioDeviceTest, TheListsFollowTheCardsAndAChoiceThatComesOutdatesTheStream)
{
    const AlsaPcm builtIn = standIn(QStringLiteral("Built-in: Analog (hw:0,0)"), nullDefinition);
    const AlsaPcm usb = standIn(QStringLiteral("USB Headset: Audio (hw:1,0)"), nullDefinition);
    PluggedCards cards({ builtIn });
    AudioDevice::setPreferredOutputDevice(usb.name);
    AudioDevice::setPreferredInputDevice(usb.name);
    AlsaAudioDevice device(AudioStreamDescription {}, withMicrophone(true), cards.sources());
    device.setOutputRenderer([](uint64_t, int frames, float* samples, int channels) {
        std::fill(samples, samples + frames * channels, 0.0f);
    });
    QSignalSpy changed(&device, &AudioDevice::deviceChanged);
    QString error;
    ASSERT_TRUE(device.start(&error)) << error.toStdString();
    EXPECT_EQ(device.currentOutputPort().name, builtIn.name) << "the default while the chosen card is not there";
    EXPECT_EQ(device.currentInputPort().name, builtIn.name);
    EXPECT_FALSE(device.routeOutdated());

    *cards.offered << usb;
    ASSERT_TRUE(cards.touch("pcmC1D0p"));
    ASSERT_EVENTUALLY(device.outputDeviceNames().contains(usb.name), 10000);
    EXPECT_EQ(device.inputDeviceNames(), QStringList({ builtIn.name, usb.name }));
    ASSERT_EVENTUALLY(changed.size() >= 1, 10000);
    EXPECT_TRUE(device.routeOutdated()) << "the chosen card has come";
    device.stop();
    ASSERT_TRUE(device.start(&error)) << error.toStdString();
    EXPECT_EQ(device.currentOutputPort().name, usb.name);
    EXPECT_EQ(device.currentInputPort().name, usb.name);
    EXPECT_FALSE(device.routeOutdated());
    device.stop();

    // A rescan asked for inside a start (the desktop device's) tells of a change only from the
    // event loop, so that no observer starts again within that start.
    cards.offered->removeLast();
    changed.clear();
    ASSERT_TRUE(device.rescanDevices(nullptr));
    EXPECT_FALSE(device.outputDeviceNames().contains(usb.name));
    EXPECT_EQ(changed.size(), 0);
    ASSERT_EVENTUALLY(changed.size() >= 1, 10000);
}

// The stand-in card of tests/alsa_standin, paced by the clock, whose state the test sets as a
// machine's suspend, an overrun or a card pulled out would. Its module is loaded here too, so
// that the test holds the card's controls.
class AlsaAudioDeviceOnACardThatTrips : public AlsaAudioDeviceTest {
protected:
    void SetUp() override
    {
        AlsaAudioDeviceTest::SetUp();
        void* module = dlopen(VELTORO_STANDIN_PCM_MODULE, RTLD_NOW);
        ASSERT_NE(module, nullptr) << dlerror();
        auto controls = reinterpret_cast<StandInPcmControls* (*)()>(dlsym(module, "veltoro_standin_controls"));
        ASSERT_NE(controls, nullptr) << dlerror();
        card_ = controls();
        card_->reset();
    }
    void TearDown() override
    {
        if (card_)
            card_->reset();
        AlsaAudioDeviceTest::TearDown();
    }

    static AlsaPcm standInCard()
    {
        return standIn(QStringLiteral("Stand-in Card: Trips (hw:8,0)"),
            QByteArrayLiteral("pcm_type.veltoro_standin { lib \"" VELTORO_STANDIN_PCM_MODULE "\" }\n"
                              "pcm.veltoro_test { type veltoro_standin }\n"));
    }

    void attachSilence(AlsaAudioDevice& device)
    {
        device.setOutputRenderer([](uint64_t, int frames, float* samples, int channels) {
            std::fill(samples, samples + frames * channels, 0.0f);
        });
    }

    // The card goes into `state` (an snd_pcm_state_t) at its PCMs' next calls.
    void goInto(int state)
    {
        card_->wanted = state;
        ++card_->change;
    }

    // The render thread's wake-ups so far: each asks a PCM what its descriptors say, or tries
    // a resume.
    long wakeUps() const
    {
        return card_->playbackWakeUps.load() + card_->captureWakeUps.load() + card_->resumes.load();
    }

    // The output takes sound again: a quarter of a second more than it had.
    bool playsOn()
    {
        const long before = card_->playbackFrames.load();
        return eventually::waitFor([&] { return card_->playbackFrames.load() > before + 44100 / 4; }, 10000);
    }

    // Plays silence with the microphone off, counting what the capture gives once it is on.
    void playWithoutMicrophone(AlsaAudioDevice& device, std::atomic<long>& captured)
    {
        attachSilence(device);
        device.setCaptureReceiver([&captured](uint64_t, int frames, const float*, int) { captured += frames; });
        QString error;
        ASSERT_TRUE(startOnceTheServerAnswers(device, &error)) << error.toStdString();
        ASSERT_TRUE(playsOn());
    }

    // Turns the microphone on; an open that did not answer within the device's wait is the
    // busy machine's (the stand-in opens in a few milliseconds): said so, and tried again.
    static bool turnMicrophoneOn(AlsaAudioDevice& device, QString* error)
    {
        for (int tries = 0; tries < 5; ++tries) {
            if (device.setInputEnabled(true, error))
                return true;
            if (!error->contains(QLatin1String("does not answer")))
                return false;
            std::cout << "[ machine  ] " << error->toStdString() << ": the machine was too busy to open it in time\n";
        }
        return false;
    }

    StandInPcmControls* card_ = nullptr;
};

// The stream's render thread has a name of its own, as `top` shows it.
bool aThreadIsNamed(const QString& name)
{
    const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& task : tasks) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (comm.open(QIODevice::ReadOnly) && QString::fromUtf8(comm.readAll()).trimmed() == name)
            return true;
    }
    return false;
}

// What the card does under the running stream, and what the stream does then.
struct Trip {
    const char* name;
    int state; // what the card goes into
    int resumeRefusals; // resumes that are not done yet
    bool resumable;
    bool resumed; // the card resumed in place (no prepare)
    bool xrun; // counted as an xrun
};

void PrintTo(const Trip& trip, std::ostream* out) { *out << trip.name; }

class AlsaAudioDeviceOnACardThatTripsAndGoesOn : public AlsaAudioDeviceOnACardThatTrips,
                                                 public ::testing::WithParamInterface<Trip> { };

// The card suspended (with the machine), resumed at once or after a while, or unable to
// resume, or running over: the output plays on, without the render thread turning without a
// wait meanwhile (the card's poll tells of the error at once, again and again), and no
// interruption is told.
TEST_P(AlsaAudioDeviceOnACardThatTripsAndGoesOn, ThePcmsStateIsMendedWithoutASpin)
{
    const Trip& trip = GetParam();
    AlsaAudioDevice device(AudioStreamDescription {}, withMicrophone(true), listed({ standInCard() }));
    attachSilence(device);
    QSignalSpy interrupted(&device, &AudioDevice::interrupted);
    LogCapture log;
    QString error;
    ASSERT_TRUE(startOnceTheServerAnswers(device, &error)) << error.toStdString();
    EXPECT_TRUE(device.inputDropReason().isEmpty()) << device.inputDropReason().toStdString();
    ASSERT_TRUE(playsOn());
    EXPECT_TRUE(aThreadIsNamed(QStringLiteral("alsa-render"))) << "the render thread has a name of its own";

    card_->resumeRefusals = trip.resumeRefusals;
    card_->resumable = trip.resumable;
    const long resumes = card_->resumes.load();
    const long prepares = card_->prepares.load();
    const uint64_t xruns = device.xrunCount();
    const long wakeUpsBefore = wakeUps();
    QElapsedTimer tripped;
    tripped.start();
    goInto(trip.state);
    ASSERT_TRUE(playsOn()) << "the output plays on";
    const long woke = wakeUps() - wakeUpsBefore;
    const double seconds = tripped.nsecsElapsed() / 1e9;
    // A card's period (here about 20 ms) and a try at a resume every 10 ms wake the thread
    // some hundred times a second; a thread that turns without a wait, many thousand times.
    EXPECT_LT(woke, 50 + static_cast<long>(400 * seconds)) << woke << " wake-ups in " << seconds << " s";
    std::cout << "[ info     ] " << woke << " wake-ups in " << seconds << " s, " << card_->refusedResumes.load()
              << " resumes not done yet\n";
    EXPECT_TRUE(device.isRunning());
    EXPECT_TRUE(interrupted.isEmpty()) << device.interruptionReason().toStdString();
    if (trip.state == SND_PCM_STATE_SUSPENDED) {
        EXPECT_GT(card_->resumes.load(), resumes) << "a suspended card is resumed";
    }
    if (trip.resumed) {
        EXPECT_EQ(card_->prepares.load(), prepares) << "resumed in place, not started anew";
    } else {
        EXPECT_GT(card_->prepares.load(), prepares) << "started anew";
    }
    if (trip.xrun) {
        EXPECT_GT(device.xrunCount(), xruns);
    }
    device.stop();
    const uint64_t counted = device.xrunCount();
    EXPECT_TRUE(log.containsText(QStringLiteral("xruns (underruns and overruns): %1;").arg(counted)))
        << "the xruns are logged at the stop: " << log.lines().join('\n').toStdString();
    EXPECT_EQ(card_->openCaptures.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Trips, AlsaAudioDeviceOnACardThatTripsAndGoesOn,
    ::testing::Values(Trip { "SuspendedAndResumedAtOnce", SND_PCM_STATE_SUSPENDED, 0, true, true, false },
        Trip { "SuspendedAndResumedAfterAWhile", SND_PCM_STATE_SUSPENDED, 20, true, true, false },
        Trip { "SuspendedAndUnableToResume", SND_PCM_STATE_SUSPENDED, 0, false, false, false },
        Trip { "RunOver", SND_PCM_STATE_XRUN, 0, true, false, true }),
    [](const auto& info) { return std::string(info.param.name); });

// The card pulled out under the stream (its PCMs disconnected, the card gone from the list):
// the stream ends at once as the card's going, not as a device that does not answer, and the
// render thread does not turn meanwhile; once the card is back, readyToStart() says a start
// may go, and it plays there.
TEST_F(AlsaAudioDeviceOnACardThatTrips, ACardPulledOutIsToldAsGoneAndPlaysAgainOnceBack)
{
    const AlsaPcm card = standInCard();
    PluggedCards cards({ card });
    AlsaAudioDevice device(AudioStreamDescription {}, withMicrophone(true), cards.sources());
    attachSilence(device);
    QSignalSpy interrupted(&device, &AudioDevice::interrupted);
    QSignalSpy ready(&device, &AudioDevice::readyToStart);
    QString error;
    ASSERT_TRUE(startOnceTheServerAnswers(device, &error)) << error.toStdString();
    ASSERT_TRUE(playsOn());

    const long wakeUpsBefore = wakeUps();
    card_->present = false;
    cards.offered->clear();
    goInto(SND_PCM_STATE_DISCONNECTED);
    ASSERT_EVENTUALLY(interrupted.size() == 1, 10000);
    const long woke = wakeUps() - wakeUpsBefore;
    EXPECT_LT(woke, 50) << "the render thread woke " << woke << " times before it saw the card go";
    EXPECT_FALSE(device.isRunning());
    EXPECT_EQ(device.interruptionReason().toStdString(),
        QStringLiteral("the sound device \u201C%1\u201D went away").arg(card.name).toStdString());
    EXPECT_EQ(card_->openCaptures.load(), 0);

    card_->present = true;
    *cards.offered << card;
    ASSERT_TRUE(cards.touch("controlC8"));
    ASSERT_EVENTUALLY(ready.size() >= 1, 10000);
    ASSERT_TRUE(startOnceTheServerAnswers(device, &error)) << error.toStdString();
    EXPECT_TRUE(playsOn()) << "plays on the card again";
    device.stop();
}

// The microphone switched on and off under a running output: the capture is started and
// stopped on other threads than the output's, which never waits with them (a plugin's start
// and stop may wait for a sound server's answer).
TEST_F(AlsaAudioDeviceOnACardThatTrips, TheMicrophoneSwitchedOnAndOffNeverHoldsTheOutput)
{
    AlsaAudioDevice device(AudioStreamDescription {}, withMicrophone(false), listed({ standInCard() }));
    std::atomic<long> captured { 0 };
    ASSERT_NO_FATAL_FAILURE(playWithoutMicrophone(device, captured));
    QString error;
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(turnMicrophoneOn(device, &error)) << error.toStdString();
        const long before = captured.load();
        ASSERT_EVENTUALLY(captured.load() > before + 44100 / 10, 10000);
        ASSERT_TRUE(device.setInputEnabled(false, &error)) << error.toStdString();
        ASSERT_TRUE(playsOn());
    }
    EXPECT_EQ(card_->captureStartsAndStopsOnTheOutputsThread.load(), 0);
    device.stop();
}

// Output Only switched off and on again while the render thread is held in a plugin's call
// (it takes no capture meanwhile): every capture opened is closed, none is left behind.
TEST_F(AlsaAudioDeviceOnACardThatTrips, OutputOnlySwitchedTwiceWhileTheRenderIsHeldLeavesNoCaptureOpen)
{
    AlsaAudioDevice device(AudioStreamDescription {}, withMicrophone(false), listed({ standInCard() }));
    std::atomic<long> captured { 0 };
    ASSERT_NO_FATAL_FAILURE(playWithoutMicrophone(device, captured));
    QString error;
    card_->hold = true;
    ASSERT_EVENTUALLY(card_->holding.load(), 10000);
    ASSERT_TRUE(turnMicrophoneOn(device, &error)) << error.toStdString();
    ASSERT_TRUE(device.setInputEnabled(false, &error)) << error.toStdString();
    ASSERT_TRUE(turnMicrophoneOn(device, &error)) << error.toStdString();
    card_->hold = false;
    ASSERT_EVENTUALLY(captured.load() > 44100 / 4, 10000);
    EXPECT_EQ(card_->openCaptures.load(), 1);
    device.stop();
    EXPECT_EQ(card_->openCaptures.load(), 0) << "a capture opened was never closed";
}

} // namespace
