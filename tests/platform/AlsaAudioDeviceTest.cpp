// The ALSA device through libasound, on PCMs the tests define: a card stood in for by ALSA's
// pulse plugin on a PulseAudio daemon of the test's own (paced in real time; a null sink for
// its speaker, recorded from the monitor, and a microphone fed from a file), and null PCMs
// and cards that are not there for what opens and what fails.
#include "platform/AlsaAudioDevice.h"

#include "support/ChildTestRun.h"
#include "support/Eventually.h"
#include "support/PulseServer.h"
#include "support/RenderedAudio.h"
#include "support/SteadySine.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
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

AudioDeviceOptions withMicrophone(bool on)
{
    AudioDeviceOptions options;
    options.inputEnabled = on;
    return options;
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

    bool speakerPlaysTheSine()
    {
        const std::vector<float> sound = longestSteadyStretch(nextSecondOnTheSpeaker(), 0.5, played, 44100);
        return sound.size() > SoundServer::sampleRate / 4 && RenderedAudio::rms(sound) > 0.25
            && std::abs(RenderedAudio::fundamentalFrequency(sound, SoundServer::sampleRate) - played) < 1.0;
    }

    // The device's streams on the server: its playback and its record streams.
    int streamsOnTheServer(bool playback)
    {
        int count = 0;
        for (const char* application : { "ALSA plug-in [test_platform]" })
            count += int(pulse_->streamDevicesOf(QString::fromUtf8(application), playback).size());
        return count;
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
    ASSERT_TRUE(device.start(&error)) << error.toStdString();
    EXPECT_TRUE(device.inputDropReason().isEmpty()) << device.inputDropReason().toStdString();
    EXPECT_EQ(device.currentOutputPort().name, card_.name);
    EXPECT_EQ(device.currentInputPort().name, card_.name);
    EXPECT_EQ(device.sampleRate(), 44100.0);
    EXPECT_GT(device.outputLatency(), 0.04);
    EXPECT_LT(device.outputLatency(), 0.2);

    EXPECT_TRUE(speakerPlaysTheSine());
    ASSERT_EVENTUALLY(heard_.written.load() > size_t(SoundServer::sampleRate), 30000);
    // The microphone's frames keep up with the output's (some skipped, or some silence before
    // them, where the two run apart for a moment): the tone is judged between such steps.
    const std::vector<float> steady = longestSteadyStretch(heard_.heard(), 0.3, fedFrequency, SoundServer::sampleRate);
    ASSERT_GT(steady.size(), size_t(SoundServer::sampleRate / 4));
    EXPECT_NEAR(RenderedAudio::fundamentalFrequency(steady, SoundServer::sampleRate), fedFrequency, 1.0);
    // A take gets every captured frame once, in order: the tone whole, past the first moment.
    const std::vector<float> captured = captured_.heard();
    ASSERT_GT(captured.size(), size_t(SoundServer::sampleRate));
    const std::vector<float> take(captured.begin() + SoundServer::sampleRate / 10, captured.end());
    EXPECT_TRUE(discontinuities(take, 0.3, fedFrequency, SoundServer::sampleRate).empty() || device.xrunCount() > 0)
        << "the take lost or repeated frames";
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
    ASSERT_TRUE(device.start(&error)) << error.toStdString();
    ASSERT_TRUE(speakerPlaysTheSine());
    const uint64_t before = device.xrunCount();
    holdOnce = true;
    ASSERT_EVENTUALLY(device.xrunCount() > before, 10000);
    EXPECT_TRUE(device.isRunning());
    EXPECT_TRUE(speakerPlaysTheSine()) << "the output plays on after the underrun";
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
    ASSERT_TRUE(device.start(&error)) << error.toStdString();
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
    EXPECT_TRUE(discontinuities(sound, 0.5, played, SoundServer::sampleRate).empty() || device.xrunCount() > 0)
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
    QTemporaryDir cards;
    auto offered = std::make_shared<QList<AlsaPcm>>(QList<AlsaPcm> { card_ });
    AlsaAudioDevice::Sources sources;
    sources.pcms = [offered] { return *offered; };
    sources.hotplugFolder = cards.path();
    AlsaAudioDevice device(AudioStreamDescription {}, withMicrophone(true), sources);
    attach(device);
    QSignalSpy interrupted(&device, &AudioDevice::interrupted);
    QSignalSpy ready(&device, &AudioDevice::readyToStart);
    QString error;
    ASSERT_TRUE(device.start(&error)) << error.toStdString();
    ASSERT_TRUE(speakerPlaysTheSine());

    offered->clear();
    ASSERT_TRUE(pulse_->kill());
    ASSERT_EVENTUALLY(interrupted.size() == 1, 30000);
    EXPECT_FALSE(device.isRunning());
    EXPECT_TRUE(device.interruptionReason().contains(card_.name)) << device.interruptionReason().toStdString();
    EXPECT_TRUE(device.outputDeviceNames().isEmpty());
    EXPECT_FALSE(device.start(&error)) << "no card to open";

    ASSERT_TRUE(pulse_->start()) << pulse_->output().toStdString();
    *offered << card_;
    QFile plugged(cards.filePath("controlC9"));
    ASSERT_TRUE(plugged.open(QIODevice::WriteOnly));
    plugged.close();
    ASSERT_EVENTUALLY(ready.size() >= 1, 30000);
    ASSERT_TRUE(device.start(&error)) << error.toStdString();
    EXPECT_TRUE(speakerPlaysTheSine()) << "plays on the card again";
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

// The lists follow the cards by themselves: a change in the watched folder reads them again;
// a running stream whose chosen output or microphone has come since its start is outdated.
// An output that keeps no time of its own (ALSA's null device) takes every frame it is given:
// the render still goes at the pace of the clock, not as fast as the processor allows.
TEST_F(AlsaAudioDeviceTest, AnOutputThatKeepsNoTimeIsRenderedAtThePaceOfTheClock)
{
    AlsaAudioDevice device(AudioStreamDescription {}, withMicrophone(false),
        listed({ standIn(QStringLiteral("Null Card: Null (hw:23,0)"), nullDefinition, true, false) }));
    std::atomic<uint64_t> rendered { 0 };
    device.setOutputRenderer([&](uint64_t, int frames, float* samples, int channels) {
        std::fill(samples, samples + frames * channels, 0.0f);
        rendered += static_cast<uint64_t>(frames);
    });
    QElapsedTimer running;
    running.start();
    QString error;
    ASSERT_TRUE(device.start(&error)) << error.toStdString();
    const double rate = device.sampleRate();
    ASSERT_EVENTUALLY(rendered.load() >= static_cast<uint64_t>(rate / 2), 30000);
    const uint64_t frames = rendered.load();
    const double seconds = running.nsecsElapsed() / 1e9;
    const double buffered = device.outputLatency();
    device.stop();
    // At most the time gone by (measured after the count), a little slack and one buffer.
    EXPECT_LE(static_cast<double>(frames), seconds * rate * 1.05 + rate * (buffered + 0.1))
        << frames << " frames in " << seconds << " s";
}

TEST_F(AlsaAudioDeviceTest, TheListsFollowTheCardsAndAChoiceThatComesOutdatesTheStream)
{
    QTemporaryDir cards;
    auto offered = std::make_shared<QList<AlsaPcm>>();
    const AlsaPcm builtIn = standIn(QStringLiteral("Built-in: Analog (hw:0,0)"), nullDefinition);
    const AlsaPcm usb = standIn(QStringLiteral("USB Headset: Audio (hw:1,0)"), nullDefinition);
    *offered << builtIn;
    AlsaAudioDevice::Sources sources;
    sources.pcms = [offered] { return *offered; };
    sources.hotplugFolder = cards.path();
    AudioDevice::setPreferredOutputDevice(usb.name);
    AudioDevice::setPreferredInputDevice(usb.name);
    AlsaAudioDevice device(AudioStreamDescription {}, withMicrophone(true), sources);
    device.setOutputRenderer([](uint64_t, int frames, float* samples, int channels) {
        std::fill(samples, samples + frames * channels, 0.0f);
    });
    QSignalSpy changed(&device, &AudioDevice::deviceChanged);
    QString error;
    ASSERT_TRUE(device.start(&error)) << error.toStdString();
    EXPECT_EQ(device.currentOutputPort().name, builtIn.name) << "the default while the chosen card is not there";
    EXPECT_EQ(device.currentInputPort().name, builtIn.name);
    EXPECT_FALSE(device.routeOutdated());

    *offered << usb;
    QFile plugged(cards.filePath("pcmC1D0p"));
    ASSERT_TRUE(plugged.open(QIODevice::WriteOnly));
    plugged.close();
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
    offered->removeLast();
    changed.clear();
    ASSERT_TRUE(device.rescanDevices(nullptr));
    EXPECT_FALSE(device.outputDeviceNames().contains(usb.name));
    EXPECT_EQ(changed.size(), 0);
    ASSERT_EVENTUALLY(changed.size() >= 1, 10000);
}

} // namespace
