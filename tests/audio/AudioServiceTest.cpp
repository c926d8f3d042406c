#include "audio/AudioService.h"

#include "audio/PdBase.h"
#include "platform/AlertPresenter.h"
#include "platform/HostClock.h"
#include "support/AudioServiceFixture.h"
#include "support/LogCapture.h"
#include "support/RecordingAlertPresenter.h"
#include "support/SettledAudio.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <random>
#include <thread>

namespace {

constexpr uint64_t serviceHostTime = 5000000000000ULL;

std::vector<float> concat(const std::vector<std::vector<float>>& parts)
{
    std::vector<float> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

bool allZero(const std::vector<float>& values)
{
    return std::all_of(values.begin(), values.end(), [](float v) { return v == 0.0f; });
}

using AudioServiceRender = AudioServiceFixture;

TEST_F(AudioServiceRender, WholeBlocksRunDirectlyWithOneStampPerBlock)
{
    const uint32_t tick = service.tickTime();
    EXPECT_EQ(tick, static_cast<uint32_t>(1e9f * 64.0f / 44100.0f));
    EXPECT_EQ(service.outputLatencyTicks(), static_cast<uint32_t>(latencySeconds * 1e9));

    const auto firstIn = ramp(512, 0);
    EXPECT_EQ(cycle(firstIn, serviceHostTime), firstIn) << "the patch's echo comes back without delay";
    session->clearQueries();
    const int capturesBefore = session->captures, commitsBefore = session->commits;

    const uint64_t second = serviceHostTime + 100000000;
    const auto in = ramp(512, 512);
    EXPECT_EQ(cycle(in, second), in);
    ASSERT_EQ(session->queriedTimeCount(), 8u);
    for (std::size_t k = 1; k <= 8; ++k)
        EXPECT_EQ(session->queriedTime(k - 1), second + service.outputLatencyTicks() + k * tick) << "block " << k;
    EXPECT_EQ(session->captures - capturesBefore, 1);
    EXPECT_EQ(session->commits - commitsBefore, 1);
}

TEST_F(AudioServiceRender, PartialBlocksGoThroughTheRingsAndKeepTheRemainder)
{
    cycle(ramp(512, -100000), serviceHostTime); // processing runs; the rings start empty
    const uint32_t tick = service.tickTime();
    const uint64_t latency = service.outputLatencyTicks();

    std::vector<std::vector<float>> inputs, outputs;
    std::vector<std::size_t> ticksPerCallback;
    for (int c = 0; c < 6; ++c) {
        inputs.push_back(ramp(470, c * 470));
        session->clearQueries();
        const uint64_t time = serviceHostTime + static_cast<uint64_t>(c + 1) * 20000000;
        outputs.push_back(cycle(inputs.back(), time));
        ticksPerCallback.push_back(session->queriedTimeCount());
        for (std::size_t k = 1; k <= session->queriedTimeCount(); ++k)
            ASSERT_EQ(session->queriedTime(k - 1), time + latency + k * tick);
    }
    EXPECT_EQ(ticksPerCallback[0], 8u) << "one block of padding, then 8 ticks, 42 frames kept";
    EXPECT_EQ(ticksPerCallback[1], 7u) << "the kept frames make 7 ticks enough";

    // The output is the input delayed by exactly the one padding block.
    const auto in = concat(inputs), out = concat(outputs);
    for (std::size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], i < 64 ? 0.0f : in[i - 64]) << "frame " << i;
}

TEST_F(AudioServiceRender, CallbacksLargerThanFourThousandFramesAreServed)
{
    // 6000 frames is not a whole number of blocks and exceeds the old fixed ring size.
    cycle(ramp(512, -100000), serviceHostTime);
    std::vector<std::vector<float>> inputs, outputs;
    for (int c = 0; c < 3; ++c) {
        inputs.push_back(ramp(6000, c * 6000));
        outputs.push_back(cycle(inputs.back(), serviceHostTime + static_cast<uint64_t>(c + 1) * 200000000));
    }
    const auto in = concat(inputs), out = concat(outputs);
    for (std::size_t i = 64; i < out.size(); ++i)
        ASSERT_EQ(out[i], in[i - 64]) << "frame " << i;
}

// A device whose buffers are sized for 4096 frames: a cycle of any size still renders.
class AudioServiceRenderSizedFor4096 : public AudioServiceFixture, public ::testing::WithParamInterface<int> {
protected:
    AudioServiceRenderSizedFor4096() { maximumFrames = 4096; }
};

// Each cycle size renders the same samples as the span rendered in 64-frame blocks: the
// patch's echo of the microphone, delayed by no more than the one block of padding of
// the partial-block path, no frame lost or repeated, and the block stamps run on at one
// block's time through every slice of a cycle larger than the buffers.
TEST_P(AudioServiceRenderSizedFor4096, ACycleOfAnySizeRendersLikeBlocksOf64)
{
    const int frames = GetParam();
    const int total = std::max(3 * frames, 8192);
    cycle(ramp(512, -100000), serviceHostTime); // processing runs; the rings start empty
    const uint32_t tick = service.tickTime();
    session->clearQueries();
    std::vector<float> in, out;
    uint64_t time = serviceHostTime;
    for (int done = 0; done < total; done += frames) {
        time += 1000000000;
        const auto part = ramp(frames, done);
        const auto rendered = cycle(part, time);
        in.insert(in.end(), part.begin(), part.end());
        out.insert(out.end(), rendered.begin(), rendered.end());
        if (done == 0) {
            // The first cycle's blocks, slice after slice.
            for (std::size_t k = 1; k < session->queriedTimeCount(); ++k) {
                const int64_t step = static_cast<int64_t>(session->queriedTime(k) - session->queriedTime(k - 1));
                ASSERT_NEAR(step, tick, 64) << "block " << k; // the stamp of one block is rounded
            }
        }
    }
    const std::size_t delay = frames % PatchHost::blockSize() == 0 ? 0 : PatchHost::blockSize();
    for (std::size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], i < delay ? 0.0f : in[i - delay]) << "frame " << i << " of cycles of " << frames;
}

INSTANTIATE_TEST_SUITE_P(CycleFrames, AudioServiceRenderSizedFor4096, ::testing::Values(1, 63, 64, 4800, 16384),
    [](const auto& info) { return std::to_string(info.param); });

// Cycle sizes as desktop devices hand them over when the device's own periods are taken:
// PipeWire's ALSA plugin, the pulse plugin after a stall of the server, and a JACK server's
// period larger than the 4096 frames the buffers hold (a whole slice of 4096, then the rest).
struct CallbackSizes {
    const char* name;
    std::vector<int> sizes; // played round and round
};

void PrintTo(const CallbackSizes& c, std::ostream* os) { *os << c.name; }

std::vector<int> randomCallbackSizes()
{
    std::mt19937 random(78);
    std::uniform_int_distribution<int> size(1, 16384);
    std::uniform_int_distribution<int> wholeBlocks(1, 64);
    std::vector<int> sizes;
    for (int c = 0; c < 60; ++c) // whole and partial mixed, as after an xrun
        sizes.push_back(c % 3 == 0 ? 64 * wholeBlocks(random) : size(random));
    return sizes;
}

class AudioServiceMixedCallbacks : public AudioServiceFixture, public ::testing::WithParamInterface<CallbackSizes> {
protected:
    AudioServiceMixedCallbacks() { maximumFrames = 4096; }
};

// Whatever sizes the callbacks come in, the output is the patch's own stream sample for
// sample (here the stand-in patch's echo of the microphone): nothing rendered is dropped
// or played twice and every microphone frame reaches the patch in order. The input moves
// one block late once, at the first callback that is not a whole number of blocks, and
// stays so.
TEST_P(AudioServiceMixedCallbacks, TheOutputIsTheStraightRenderAndTheMicrophoneArrivesWhole)
{
    const std::vector<int>& sizes = GetParam().sizes;
    const int block = PatchHost::blockSize();
    std::vector<float> in, out;
    long long firstPartial = -1;
    uint64_t time = serviceHostTime;
    for (int c = 0; in.size() < 400000 || c < static_cast<int>(sizes.size()); ++c) {
        const int frames = sizes[static_cast<size_t>(c) % sizes.size()];
        for (int done = 0; firstPartial < 0 && done < frames; done += maximumFrames) {
            if (std::min(maximumFrames, frames - done) % block != 0)
                firstPartial = static_cast<long long>(in.size()) + done;
        }
        const auto part = ramp(frames, static_cast<int>(in.size()));
        const auto rendered = cycle(part, time += 100000000);
        in.insert(in.end(), part.begin(), part.end());
        out.insert(out.end(), rendered.begin(), rendered.end());
    }
    ASSERT_GE(firstPartial, 0) << "every case has partial callbacks";
    const auto partialAt = static_cast<std::size_t>(firstPartial);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const float expected = i < partialAt ? in[i] : i < partialAt + block ? 0.0f : in[i - block];
        ASSERT_EQ(out[i], expected) << "frame " << i << " (the first partial callback began at " << partialAt << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, AudioServiceMixedCallbacks,
    ::testing::Values(CallbackSizes { "PipeWiresAlsaPlugin", { 1024, 387, 858, 857, 388, 691 } },
        CallbackSizes { "PulsePluginAfterAStall", { 1024, 37, 742, 1, 1022, 208 } },
        CallbackSizes { "JackPcmAt6000Frames", { 6000 } }, CallbackSizes { "JackPcmAt5000Frames", { 5000 } },
        CallbackSizes { "WholeThenPartialThenWhole", { 512, 512, 470, 512, 512, 512, 42, 4096 } },
        CallbackSizes { "RandomMix", randomCallbackSizes() }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AudioServiceRender, InputOffFeedsSilenceInBothPaths)
{
    const auto loud = std::vector<float>(512, 0.5f);
    EXPECT_FALSE(allZero(cycle(loud, serviceHostTime)));
    service.disableInput();
    ASSERT_NO_FATAL_FAILURE(settleAudio());
    EXPECT_FALSE(device->isInputEnabled());
    EXPECT_TRUE(allZero(cycle(loud, serviceHostTime + 1000))) << "whole blocks";
    EXPECT_TRUE(allZero(cycle(std::vector<float>(470, 0.5f), serviceHostTime + 2000))) << "partial blocks";
    service.enableInput();
    ASSERT_NO_FATAL_FAILURE(settleAudio());
    EXPECT_TRUE(device->isInputEnabled());
    cycle(loud, serviceHostTime + 3000);
    EXPECT_FALSE(allZero(cycle(loud, serviceHostTime + 4000)));

    // Switching to the state it is already in asks the device nothing.
    device->failInputSwitch("must not be asked");
    service.enableInput();
    ASSERT_NO_FATAL_FAILURE(settleAudio());
    EXPECT_TRUE(device->isInputEnabled());
    device->failInputSwitch({});
}

TEST_F(AudioServiceRender, TheTapSeesEveryMicrophoneFrameUntilRemoved)
{
    struct Tap : AudioService::InputTap {
        std::atomic<int> frames { 0 };
        float last = 0;
        void audioInput(const float* samples, int count, int, double, uint64_t) override
        {
            frames += count;
            last = samples[count - 1];
        }
    } tap;
    service.setInputTap(&tap);
    cycle(ramp(512, 0), serviceHostTime);
    cycle(ramp(470, 512), serviceHostTime + 1000);
    EXPECT_EQ(tap.frames, 982);
    EXPECT_EQ(tap.last, ramp(470, 512).back());
    service.setInputTap(nullptr);
    cycle(ramp(512, 0), serviceHostTime + 2000);
    EXPECT_EQ(tap.frames, 982);
}

struct FormatChange {
    const char* name;
    double rate;
    int inputChannels;
    int outputChannels;
};

void PrintTo(const FormatChange& c, std::ostream* os) { *os << c.name; }

class AudioServiceFormatChange : public AudioServiceFixture, public ::testing::WithParamInterface<FormatChange> { };

TEST_P(AudioServiceFormatChange, SilenceThenOneReconfigurationThenSoundAgain)
{
    const FormatChange& change = GetParam();
    LogCapture log;
    // The device's thread, which reconfigures, is held while the callbacks come.
    HeldAudioControl control;
    ASSERT_NO_FATAL_FAILURE(control.hold());
    device->setHardwareSampleRate(change.rate);
    const std::vector<float> loud(static_cast<size_t>(512 * change.inputChannels), 0.5f);
    for (int c = 0; c < 20; ++c)
        ASSERT_TRUE(allZero(cycle(
            loud, serviceHostTime + static_cast<uint64_t>(c) * 1000, change.inputChannels, change.outputChannels)))
            << "callback " << c;
    control.release();
    // The device's thread hears of the format and reconfigures by itself.
    ASSERT_EVENTUALLY(log.count("reconfiguring") >= 1, 10000);
    ASSERT_NO_FATAL_FAILURE(settleAudio());
    EXPECT_EQ(log.count("reconfiguring"), 1);
    EXPECT_EQ(service.samplerate(), static_cast<int>(change.rate));
    EXPECT_EQ(service.tickTime(), static_cast<uint32_t>(1e9f * 64.0f / static_cast<float>(change.rate)));

    // Processing and the tempo session come back by themselves.
    EXPECT_TRUE(session->isActive());
    cycle(loud, serviceHostTime + 100000, change.inputChannels, change.outputChannels);
    const auto out = cycle(loud, serviceHostTime + 200000, change.inputChannels, change.outputChannels);
    EXPECT_EQ(out[0], change.inputChannels == 1 ? 0.5f : 0.5f) << "first channel echoes the microphone";
    ASSERT_NO_FATAL_FAILURE(settleAudio());
    EXPECT_EQ(log.count("reconfiguring"), 1) << "nothing more to reconfigure";
}

INSTANTIATE_TEST_SUITE_P(Cases, AudioServiceFormatChange,
    ::testing::Values(FormatChange { "SampleRate", 48000, 1, 1 }, FormatChange { "OutputChannels", 44100, 1, 2 },
        FormatChange { "InputChannels", 44100, 2, 1 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AudioServiceRender, BuffersAreNotReplacedUnderARunningCallback)
{
    // A tap that holds the render callback open for a while, to see whether the
    // main thread's rebuild waits for it.
    struct SlowTap : AudioService::InputTap {
        std::atomic<bool> entered { false };
        std::atomic<bool> rebuilt { false };
        std::atomic<bool> rebuiltWhileInside { false };
        void audioInput(const float*, int, int, double, uint64_t) override
        {
            entered = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            rebuiltWhileInside = rebuilt.load();
        }
    } tap;
    service.setInputTap(&tap);
    std::vector<float> out(512);
    const std::vector<float> in(512, 0.25f);
    std::thread render([&] { device->cycle(serviceHostTime, 512, in.data(), 1, out.data(), 1); });
    while (!tap.entered)
        std::this_thread::yield();
    // Made on the control thread; done only once the callback has left.
    service.configureSampleRate(44100, 1, 1);
    ASSERT_NO_FATAL_FAILURE(settleAudio());
    tap.rebuilt = true;
    render.join();
    service.setInputTap(nullptr);
    EXPECT_FALSE(tap.rebuiltWhileInside) << "the buffers changed under a running callback";
}

TEST_F(AudioServiceRender, StartFailureIsLoggedAndLeavesAudioOff)
{
    service.stopAudio();
    ASSERT_NO_FATAL_FAILURE(settleAudio());
    LogCapture log;
    device->failNextStart("no audio output device");
    service.startAudio();
    ASSERT_NO_FATAL_FAILURE(settleAudio());
    EXPECT_EQ(log.count("audio error no audio output device"), 1);
    EXPECT_FALSE(service.isAudioRunning());
    EXPECT_FALSE(session->isActive());
}

// Like many a stream, a device that knows its output latency only once it runs.
class LatencyOnStartDevice : public DrivenAudioDevice {
public:
    using DrivenAudioDevice::DrivenAudioDevice;
    static constexpr double latency = 0.025;
    bool start(QString* error) override
    {
        setOutputLatency(latency);
        return DrivenAudioDevice::start(error);
    }
};

TEST_F(AudioServiceRender, BlockTimesCarryTheLatencyTheRunningDeviceReports)
{
    service.setDeviceFactory([this](const AudioStreamDescription& description, const AudioDeviceOptions& options) {
        auto made = std::make_unique<LatencyOnStartDevice>(description, options);
        made->setMaximumFramesPerCallback(maximumFrames);
        device = made.get();
        return made;
    });
    service.setupAudio(true);
    ASSERT_NO_FATAL_FAILURE(settleAudio());
    ASSERT_TRUE(service.isAudioRunning());
    const auto latency = static_cast<uint32_t>(LatencyOnStartDevice::latency * 1e9);
    EXPECT_EQ(service.outputLatencyTicks(), latency);

    cycle(ramp(512, 0), serviceHostTime);
    session->clearQueries();
    const uint64_t second = serviceHostTime + 100000000;
    cycle(ramp(512, 512), second);
    ASSERT_GE(session->queriedTimeCount(), 1u);
    EXPECT_EQ(session->queriedTime(0), second + latency + service.tickTime());
}

TEST_F(AudioServiceRender, TheTempoSessionFollowsStartAndStop)
{
    EXPECT_TRUE(session->isActive());
    EXPECT_FALSE(service.isLinkConnected()) << "not enabled by the user";
    session->enabled = true;
    session->peers = 1;
    EXPECT_TRUE(service.isLinkEnabled());
    EXPECT_TRUE(service.isLinkConnected());
    service.stopAudio();
    ASSERT_NO_FATAL_FAILURE(settleAudio());
    EXPECT_FALSE(session->isActive());
    EXPECT_FALSE(service.isLinkConnected());
    EXPECT_EQ(service.getLinkRef(), session);
}

TEST_F(AudioServiceRender, LowRateMicrophonesAreReportedOncePerPort)
{
    // The alert's wording is the application's (tests/app/LowSampleRateAlertTest.cpp).
    using Type = AudioPortDescription::Type;
    std::vector<std::pair<double, QString>> reports;
    const QMetaObject::Connection connection
        = QObject::connect(&service.lowSampleRateMonitor(), &LowSampleRateMonitor::lowSampleRate,
            [&reports](double rate, const AudioPortDescription& port) { reports.emplace_back(rate, port.name); });
    struct Step {
        AudioPortDescription port;
        double rate;
        bool reported;
    };
    const Step steps[] = {
        { { "Headset", Type::BluetoothHandsFree }, 16000, true },
        { { "Headset", Type::BluetoothHandsFree }, 16000, false }, // same port again
        { { "USB Mic", Type::Wired }, 16001, false }, { { "USB Mic", Type::Wired }, 8000, true },
        { { "", Type::Other }, 8000, false }, // a route without a microphone
    };
    for (const Step& step : steps) {
        reports.clear();
        device->setInputRoute(step.port, step.rate); // posts a route change
        EXPECT_TRUE(reports.empty()) << "the check runs after the route change, not inside it";
        ASSERT_NO_FATAL_FAILURE(settleAudio());
        if (!step.reported) {
            EXPECT_TRUE(reports.empty()) << step.port.name.toStdString() << " " << step.rate;
            continue;
        }
        ASSERT_EQ(reports.size(), 1u) << step.port.name.toStdString() << " " << step.rate;
        EXPECT_EQ(reports[0].first, step.rate);
        EXPECT_EQ(reports[0].second, step.port.name);
    }
    QObject::disconnect(connection);
}

struct RefusedMicrophone {
    const char* name;
    bool outputReopens; // whether the output-only reopen succeeds
};

void PrintTo(const RefusedMicrophone& c, std::ostream* os) { *os << c.name; }

class AudioServiceRefusedMicrophone : public AudioServiceFixture,
                                      public ::testing::WithParamInterface<RefusedMicrophone> { };

// Turning the microphone on reopens the stream with input; a microphone that will
// not open must not take the speaker down with it, and what the service reports
// must match what runs.
TEST_P(AudioServiceRefusedMicrophone, OutputGoesOnAloneAndTheUserIsToldOnce)
{
    RecordingAlertPresenter presenter;
    service.disableInput();
    ASSERT_NO_FATAL_FAILURE(settleAudio());
    device->refuseInputOpen("Device unavailable");
    if (!GetParam().outputReopens)
        device->failNextStart("no output either");
    const int startsBefore = device->startCount();

    service.enableInput();
    ASSERT_NO_FATAL_FAILURE(settleAudio());

    EXPECT_FALSE(device->isInputEnabled()) << "the input that failed is reported off";
    EXPECT_EQ(device->isRunning(), GetParam().outputReopens);
    EXPECT_EQ(service.isAudioRunning(), device->isRunning()) << "the service reports what the device does";
    EXPECT_EQ(session->isActive(), device->isRunning());
    // Told as what failed: the microphone, or the output that did not start even alone.
    ASSERT_EQ(presenter.alerts.size(), 1u);
    EXPECT_EQ(presenter.alerts[0].title,
        GetParam().outputReopens ? QString("Microphone Unavailable") : QString("Sound Output Unavailable"));
    EXPECT_TRUE(
        presenter.alerts[0].message.contains(GetParam().outputReopens ? "Device unavailable" : "no output either"))
        << presenter.alerts[0].message.toStdString();
    if (GetParam().outputReopens) {
        EXPECT_EQ(device->startCount(), startsBefore + 1);
        const auto out = cycle(std::vector<float>(512, 0.5f), serviceHostTime);
        EXPECT_TRUE(allZero(out)) << "the patch renders the output (silence without a microphone)";
    }

    // Once the microphone opens again, switching it on again works without an alert.
    device->refuseInputOpen({});
    if (!GetParam().outputReopens)
        service.startAudio();
    service.enableInput();
    ASSERT_NO_FATAL_FAILURE(settleAudio());
    EXPECT_TRUE(device->isInputEnabled());
    EXPECT_TRUE(service.isAudioRunning());
    EXPECT_EQ(presenter.alerts.size(), 1u);
}

// A microphone that will not open beside the output when the stream starts: the output
// runs alone, the musician is told once with the reason, and the service keeps the reason
// for the tuner until the microphone runs or is switched off.
TEST_F(AudioServiceRender, AMicrophoneDroppedAtTheStartIsToldOnceAndKept)
{
    RecordingAlertPresenter presenter;
    QSignalSpy changed(&service, &AudioService::microphoneStateChanged);
    device->dropInputOnStart("Invalid number of channels");
    service.stopAudio();
    service.startAudio();
    ASSERT_NO_FATAL_FAILURE(settleAudio());
    EXPECT_TRUE(service.isAudioRunning());
    EXPECT_FALSE(device->isInputEnabled());
    EXPECT_EQ(service.microphoneDropReason(), "Invalid number of channels");
    EXPECT_EQ(changed.size(), 1);
    ASSERT_EQ(presenter.alerts.size(), 1u);
    EXPECT_TRUE(presenter.alerts[0].message.contains("Invalid number of channels"));

    // Switched on again while it still refuses: the alert of the switch, the output on.
    service.enableInput();
    ASSERT_NO_FATAL_FAILURE(settleAudio());
    EXPECT_TRUE(service.isAudioRunning());
    EXPECT_EQ(presenter.alerts.size(), 2u);
    EXPECT_FALSE(service.microphoneDropReason().isEmpty());

    device->dropInputOnStart({});
    service.enableInput();
    ASSERT_NO_FATAL_FAILURE(settleAudio());
    EXPECT_TRUE(device->isInputEnabled());
    EXPECT_TRUE(service.microphoneDropReason().isEmpty());
    EXPECT_EQ(presenter.alerts.size(), 2u);
}

// A microphone left out at the start that opens a moment later (a sound server that answered
// for its stream late) takes back the reason and the alert it was told with.
TEST_F(AudioServiceRender, AMicrophoneDroppedAtTheStartThatOpensLaterTakesItsAlertBack)
{
    RecordingAlertPresenter presenter;
    device->dropInputOnStart("the sound server did not answer");
    service.stopAudio();
    service.startAudio();
    ASSERT_NO_FATAL_FAILURE(settleAudio());
    ASSERT_EQ(presenter.alerts.size(), 1u);
    ASSERT_FALSE(service.microphoneDropReason().isEmpty());

    device->openDroppedInput();
    ASSERT_NO_FATAL_FAILURE(settleAudio());
    EXPECT_TRUE(service.microphoneDropReason().isEmpty());
    ASSERT_EQ(presenter.withdrawn.size(), 1u);
    EXPECT_EQ(presenter.withdrawn[0].title, "Microphone Unavailable");
    EXPECT_EQ(presenter.alerts.size(), 1u) << "nothing new told";
}

INSTANTIATE_TEST_SUITE_P(Cases, AudioServiceRefusedMicrophone,
    ::testing::Values(RefusedMicrophone { "OutputReopens", true }, RefusedMicrophone { "OutputFailsToo", false }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
