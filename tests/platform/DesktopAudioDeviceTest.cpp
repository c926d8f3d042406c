#include "platform/DesktopAudioDevice.h"

#include "platform/DrivenAudioDevice.h"
#include "support/Eventually.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <optional>

namespace {

using Backend = DesktopAudioDevice::Backend;

// A backend of the router's that can also report a gap of its audio system, and keep its
// answer to a look at its devices awaited.
class FakeBackend : public DrivenAudioDevice {
public:
    using DrivenAudioDevice::DrivenAudioDevice;
    void reportGap() { countXrun(); }
    bool listsAwaited() const override { return listsAwaited_; }
    void setListsAwaited(bool awaited) { listsAwaited_ = awaited; }

private:
    bool listsAwaited_ = false;
};

const char* nameOf(Backend backend)
{
    switch (backend) {
    case Backend::server:
        return "server";
    case Backend::jack:
        return "jack";
    case Backend::alsa:
        return "alsa";
    }
    return "?";
}

// A router over three fakes whose device lists the test sets; the musician's output choice
// is the user defaults' own.
// The ALSA devices an ALSA backend offers.
const QStringList alsaOutputs { "default", "jack", "Speakers (hw:0,0)", "/dev/dsp" };

class DesktopAudioDeviceTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        AudioDevice::setPreferredOutputDevice({});
        AudioDevice::setPreferredInputDevice({});
    }

    std::unique_ptr<DesktopAudioDevice> makeRouter(
        bool serverExpected = true, const QStringList& jackOutputs = { "system" }, bool withJack = true)
    {
        serverExpected_ = serverExpected;
        auto fake = [this](Backend which, QStringList inputs, QStringList outputs) {
            return [this, which, inputs, outputs](const AudioStreamDescription& d, const AudioDeviceOptions& o) {
                auto device = std::make_unique<FakeBackend>(d, o);
                device->setDevices(inputs, outputs);
                fakes_[static_cast<std::size_t>(which)] = device.get();
                return std::unique_ptr<AudioDevice>(std::move(device));
            };
        };
        DesktopAudioDevice::Backends backends;
        backends.server = fake(Backend::server, { "default", "pulse" }, { "default", "pulse" });
        if (withJack)
            backends.jack = fake(Backend::jack, { "system", "micplay" }, jackOutputs);
        backends.alsa = fake(Backend::alsa, { "default", "hw-mic" }, alsaOutputs);
        backends.serverExpected = [this] { return serverExpected_; };
        return std::make_unique<DesktopAudioDevice>(AudioStreamDescription {}, AudioDeviceOptions {}, backends);
    }

    FakeBackend* fake(Backend which) const { return fakes_[static_cast<std::size_t>(which)]; }
    // Only that backend runs (none: no backend at all).
    void expectOnlyRunning(std::optional<Backend> which) const
    {
        for (Backend other : { Backend::server, Backend::jack, Backend::alsa })
            EXPECT_EQ(fake(other)->isRunning(), other == which) << nameOf(other);
    }

    bool serverExpected_ = true;
    std::array<FakeBackend*, 3> fakes_ {};
};

struct RouteCase {
    const char* output; // the musician's output choice
    bool serverExpected;
    QStringList jackOutputs; // the JACK clients offered
    Backend expected;
};

class DesktopAudioDeviceRouting : public DesktopAudioDeviceTest, public ::testing::WithParamInterface<RouteCase> { };

TEST_P(DesktopAudioDeviceRouting, StartsTheBackendTheOutputChoiceBelongsTo)
{
    const RouteCase& c = GetParam();
    AudioDevice::setPreferredOutputDevice(c.output);
    EXPECT_EQ(DesktopAudioDevice::route(c.output, c.serverExpected, c.jackOutputs, alsaOutputs), c.expected);
    auto router = makeRouter(c.serverExpected, c.jackOutputs);
    EXPECT_EQ(router->chosenBackend(), c.expected);
    QString error;
    ASSERT_TRUE(router->start(&error)) << error.toStdString();
    EXPECT_TRUE(router->isRunning());
    EXPECT_EQ(router->activeBackend(), c.expected);
    expectOnlyRunning(c.expected);
    router->stop();
    EXPECT_FALSE(fake(c.expected)->isRunning());
}

INSTANTIATE_TEST_SUITE_P(Choices, DesktopAudioDeviceRouting,
    ::testing::Values(RouteCase { "", true, { "system" }, Backend::server },
        RouteCase { "default", true, { "system" }, Backend::server }, RouteCase { "pulse", true, {}, Backend::server },
        RouteCase { "pipewire", true, {}, Backend::server },
        // No sound server: the same names are ALSA's own devices, or JACK's system ports
        // while a JACK server answers (it holds the card).
        RouteCase { "", false, {}, Backend::alsa }, RouteCase { "default", false, {}, Backend::alsa },
        RouteCase { "pulse", false, {}, Backend::alsa }, RouteCase { "", false, { "system" }, Backend::jack },
        RouteCase { "default", false, { "system", "recorder" }, Backend::jack },
        // A JACK client offered, with or without a sound server.
        RouteCase { "system", true, { "system" }, Backend::jack },
        RouteCase { "system", false, { "system" }, Backend::jack },
        RouteCase { "recorder", true, { "system", "recorder" }, Backend::jack },
        // ALSA's jack device, as older choices name it, plays on JACK itself.
        RouteCase { "jack", true, {}, Backend::jack },
        // A remembered device that no system offers now (no JACK server, a card unplugged):
        // the default.
        RouteCase { "system", true, {}, Backend::server }, RouteCase { "system", false, {}, Backend::alsa },
        RouteCase { "USB Speakers (hw:2,0)", true, { "system" }, Backend::server },
        RouteCase { "USB Speakers (hw:2,0)", false, { "system" }, Backend::jack },
        RouteCase { "Speakers (hw:0,0)", true, { "system" }, Backend::alsa },
        RouteCase { "/dev/dsp", false, { "system" }, Backend::alsa }));

// A router without JACK (a preview's) plays a JACK choice on the default system: the sound
// server where one is expected, not a sound card around it.
TEST_F(DesktopAudioDeviceTest, WithoutJackAJackChoicePlaysOnTheDefault)
{
    for (const bool serverExpected : { true, false }) {
        SCOPED_TRACE(serverExpected ? "a sound server expected" : "no sound server");
        for (const char* output : { "jack", "system" }) {
            SCOPED_TRACE(output);
            AudioDevice::setPreferredOutputDevice(output);
            auto router = makeRouter(serverExpected, { "system" }, false);
            EXPECT_EQ(router->chosenBackend(), serverExpected ? Backend::server : Backend::alsa);
        }
    }
}

// Another output choice between two starts: the old backend stops, the new one starts, and
// the render callbacks reach the new one.
TEST_F(DesktopAudioDeviceTest, ABackendSwitchStopsTheOldOneAndRendersThroughTheNew)
{
    AudioDevice::setPreferredOutputDevice("system");
    auto router = makeRouter();
    std::atomic<int> rendered { 0 };
    std::atomic<int> received { 0 };
    router->setOutputRenderer([&](uint64_t, int frames, float*, int) { rendered += frames; });
    router->setInputReceiver([&](uint64_t, int frames, const float*, int) { received += frames; });
    QString error;
    ASSERT_TRUE(router->start(&error)) << error.toStdString();
    expectOnlyRunning(Backend::jack);
    std::vector<float> in(64, 0.1f), out(64);
    fake(Backend::jack)->cycle(0, 64, in.data(), 1, out.data(), 1);
    EXPECT_EQ(rendered.load(), 64);
    EXPECT_EQ(received.load(), 64);

    router->stop();
    AudioDevice::setPreferredOutputDevice("Speakers (hw:0,0)");
    ASSERT_TRUE(router->start(&error)) << error.toStdString();
    expectOnlyRunning(Backend::alsa);
    fake(Backend::alsa)->cycle(0, 32, in.data(), 1, out.data(), 1);
    EXPECT_EQ(rendered.load(), 96);
    EXPECT_EQ(received.load(), 96);
    // The JACK backend, stopped, no longer renders.
    fake(Backend::jack)->cycle(0, 64, in.data(), 1, out.data(), 1);
    EXPECT_EQ(rendered.load(), 96);
}

// The outputs offered: all three systems' names, each once, "default" once; the
// microphones: those of the system the output choice goes to.
TEST_F(DesktopAudioDeviceTest, OffersEveryOutputOnceAndTheChosenSystemsMicrophones)
{
    auto router = makeRouter();
    EXPECT_EQ(router->outputDeviceNames(),
        QStringList({ "default", "pulse", "system", "jack", "Speakers (hw:0,0)", "/dev/dsp" }));
    EXPECT_EQ(router->outputDeviceNames().count("default"), 1);

    struct MicrophoneCase {
        const char* output;
        QStringList microphones;
    };
    for (const MicrophoneCase& c :
        { MicrophoneCase { "", { "default", "pulse" } }, MicrophoneCase { "system", { "system", "micplay" } },
            MicrophoneCase { "Speakers (hw:0,0)", { "default", "hw-mic" } } }) {
        AudioDevice::setPreferredOutputDevice(c.output);
        EXPECT_EQ(router->inputDeviceNames(), c.microphones) << c.output;
    }

    // Without a sound server the default goes to JACK, and so do the microphones offered.
    AudioDevice::setPreferredOutputDevice({});
    auto jackDesktop = makeRouter(false);
    EXPECT_EQ(jackDesktop->inputDeviceNames(), QStringList({ "system", "micplay" }));
    EXPECT_EQ(jackDesktop->outputDeviceNames(),
        QStringList({ "system", "default", "jack", "Speakers (hw:0,0)", "/dev/dsp" }));
}

// The backend in use speaks for the router: its signals (the others' are not heard), its
// getters, and the gaps of every backend.
TEST_F(DesktopAudioDeviceTest, ForwardsTheSignalsAndGettersOfTheBackendInUse)
{
    AudioDevice::setPreferredOutputDevice("system");
    auto router = makeRouter();
    QSignalSpy interrupted(router.get(), &AudioDevice::interrupted);
    QSignalSpy ready(router.get(), &AudioDevice::readyToStart);
    QSignalSpy changed(router.get(), &AudioDevice::deviceChanged);
    QString error;
    ASSERT_TRUE(router->start(&error)) << error.toStdString();

    fake(Backend::jack)->setOutputLatency(0.012);
    fake(Backend::jack)->setHardwareSampleRate(48000.0);
    EXPECT_EQ(router->outputLatency(), 0.012);
    EXPECT_EQ(router->sampleRate(), 48000.0);

    const int changedBefore = static_cast<int>(changed.size());
    emit fake(Backend::alsa)->deviceChanged();
    emit fake(Backend::alsa)->interrupted();
    emit fake(Backend::server)->readyToStart();
    EXPECT_EQ(interrupted.size(), 0);
    EXPECT_EQ(ready.size(), 0);
    EXPECT_EQ(changed.size(), changedBefore);

    fake(Backend::jack)->interruptStream();
    EXPECT_EQ(interrupted.size(), 1);
    EXPECT_FALSE(router->isRunning());
    emit fake(Backend::jack)->readyToStart();
    EXPECT_EQ(ready.size(), 1);
    emit fake(Backend::jack)->deviceChanged();
    EXPECT_EQ(changed.size(), changedBefore + 1);

    // The gaps of every backend, so the count never goes back on a switch.
    const uint64_t before = router->xrunCount();
    fake(Backend::jack)->reportGap();
    fake(Backend::alsa)->reportGap();
    EXPECT_EQ(router->xrunCount(), before + 2);
}

// The JACK client chosen was not on offer at the start (a server slow to answer), so the
// sound server plays; once JACK lists it, the router tells that the stream went to the
// wrong place, and the next start takes it to JACK. Lists that change nothing are not heard.
TEST_F(DesktopAudioDeviceTest, AChoiceListedOnlyAfterTheStartMakesTheRouteOutdated)
{
    AudioDevice::setPreferredOutputDevice("system");
    auto router = makeRouter(true, {});
    QSignalSpy changed(router.get(), &AudioDevice::deviceChanged);
    QString error;
    ASSERT_TRUE(router->start(&error)) << error.toStdString();
    expectOnlyRunning(Backend::server);
    emit fake(Backend::alsa)->deviceChanged();
    EXPECT_EQ(changed.size(), 0);
    EXPECT_FALSE(router->routeOutdated());

    fake(Backend::jack)->setDevices({ "system" }, { "system" });
    emit fake(Backend::jack)->deviceChanged();
    EXPECT_EQ(changed.size(), 1);
    EXPECT_TRUE(router->routeOutdated());
    router->stop();
    EXPECT_TRUE(router->routeOutdated());
    ASSERT_TRUE(router->start(&error)) << error.toStdString();
    expectOnlyRunning(Backend::jack);
    EXPECT_FALSE(router->routeOutdated());
}

// JACK's answer to its look at the server is still to come (a server slow to answer on a busy
// machine): a choice that may be one of its clients is refused for now and goes nowhere else;
// readyToStart() follows the answer, and the start then goes where the answer says: JACK for
// a client it lists, the default for one it does not, or once JACK is taken as not answering
// at all. A choice of another system's never waits for JACK.
TEST_F(DesktopAudioDeviceTest, AChoiceJackMayOfferWaitsForJacksAnswer)
{
    struct AnswerCase {
        const char* what;
        QStringList jackOutputs; // what JACK lists when it answers
        bool told; // its answer comes with deviceChanged, else unannounced (a stuck call)
        Backend expected;
    };
    for (const AnswerCase& c : { AnswerCase { "JACK lists the choice", { "system" }, true, Backend::jack },
             AnswerCase { "JACK lists other clients", { "recorder" }, true, Backend::server },
             AnswerCase { "JACK is taken as not answering", {}, false, Backend::server } }) {
        SCOPED_TRACE(c.what);
        AudioDevice::setPreferredOutputDevice("system");
        auto router = makeRouter(true, {});
        fake(Backend::jack)->setListsAwaited(true);
        QSignalSpy ready(router.get(), &AudioDevice::readyToStart);
        QString error;
        EXPECT_FALSE(router->start(&error));
        EXPECT_TRUE(router->startRefusedForNow());
        EXPECT_TRUE(error.contains("has not answered yet")) << error.toStdString();
        expectOnlyRunning(std::nullopt);
        EXPECT_EQ(fake(Backend::server)->startCount(), 0) << "nothing played elsewhere meanwhile";
        // Asked again before the answer: still refused.
        EXPECT_FALSE(router->start(&error));
        EXPECT_TRUE(router->startRefusedForNow());

        fake(Backend::jack)->setDevices({ "system" }, c.jackOutputs);
        fake(Backend::jack)->setListsAwaited(false);
        if (c.told)
            emit fake(Backend::jack)->deviceChanged();
        ASSERT_EVENTUALLY(ready.size() == 1, 10000);
        ASSERT_TRUE(router->start(&error)) << error.toStdString();
        EXPECT_FALSE(router->startRefusedForNow());
        expectOnlyRunning(c.expected);
        router->stop();
        QTest::qWait(300);
        EXPECT_EQ(ready.size(), 1) << "told once";
    }

    // The sound server's names and ALSA's devices are never JACK's.
    for (const char* output : { "default", "Speakers (hw:0,0)" }) {
        SCOPED_TRACE(output);
        AudioDevice::setPreferredOutputDevice(output);
        auto router = makeRouter(true, {});
        fake(Backend::jack)->setListsAwaited(true);
        QString error;
        ASSERT_TRUE(router->start(&error)) << error.toStdString();
        EXPECT_NE(router->activeBackend(), Backend::jack);
    }
}

// The microphone switch: kept while stopped and handed to the backend at its start; while
// running, the backend's own switch, whose failure the router reports.
TEST_F(DesktopAudioDeviceTest, TheMicrophoneSwitchReachesTheBackendThatStarts)
{
    AudioDevice::setPreferredOutputDevice("system");
    auto router = makeRouter();
    QString error;
    ASSERT_TRUE(router->setInputEnabled(false, &error));
    ASSERT_TRUE(router->start(&error)) << error.toStdString();
    EXPECT_FALSE(fake(Backend::jack)->isInputEnabled());
    EXPECT_FALSE(router->isInputEnabled());

    fake(Backend::jack)->failInputSwitch("no microphone");
    EXPECT_FALSE(router->setInputEnabled(true, &error));
    EXPECT_EQ(error, "no microphone");
    fake(Backend::jack)->failInputSwitch({});
    ASSERT_TRUE(router->setInputEnabled(true, &error));
    EXPECT_TRUE(router->isInputEnabled());

    // Stopped, another backend takes the choice over at its start.
    router->stop();
    ASSERT_TRUE(router->setInputEnabled(false, &error));
    AudioDevice::setPreferredOutputDevice("Speakers (hw:0,0)");
    ASSERT_TRUE(router->start(&error));
    EXPECT_FALSE(fake(Backend::alsa)->isInputEnabled());
}

} // namespace
