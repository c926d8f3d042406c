// The device controller on a patch deviceHostTime of its own, driven without a sound card:
// how it acts on a format change that a render callback reports.
#include "audio/DeviceController.h"

#include "audio/AudioService.h"
#include "audio/LinkTickContext.h"
#include "audio/PdBase.h"
#include "platform/DesktopAudioDevice.h"
#include "platform/DrivenAudioDevice.h"
#include "platform/JackAudioDevice.h"
#include "support/Eventually.h"
#include "support/FakeTempoSession.h"
#include "support/JackOnlyDesktop.h"
#include "support/JackServer.h"
#include "support/LogCapture.h"
#include "support/RecordingAlertPresenter.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr uint64_t deviceHostTime = 7000000000000ULL;

class DeviceControllerFormatChange : public ::testing::Test {
protected:
    void SetUp() override
    {
        PdBase::shared().initialize();
        auto fake = std::make_unique<FakeTempoSession>();
        session = fake.get();
        patchHost.setTempoSession(std::move(fake), false);
        controller.setDeviceFactory(
            [this](const AudioStreamDescription& description, const AudioDeviceOptions& options) {
                auto made = std::make_unique<DrivenAudioDevice>(description, options);
                made->setMaximumFramesPerCallback(4096);
                device = made.get();
                return made;
            });
        controller.setupAudio(true);
        ASSERT_NE(device, nullptr);
        ASSERT_TRUE(controller.isAudioRunning());
        ASSERT_EQ(patchHost.samplerate(), 44100);
    }

    void TearDown() override
    {
        // This deviceHostTime's session leaves with it; the process's service keeps its own.
        LinkTickContext::setSession(AudioService::sharedInstance().getLinkRef());
    }

    // One callback as a device would bring it at 48000 Hz, also when the device has
    // stopped (a callback already under way when the stop came).
    void callbackAtNewRate()
    {
        device->setHardwareSampleRate(48000);
        patchHost.renderOutput(deviceHostTime, 512, output.data(), 1);
    }

    PatchHost patchHost;
    DeviceController controller { patchHost };
    DrivenAudioDevice* device = nullptr;
    FakeTempoSession* session = nullptr;
    std::vector<float> output = std::vector<float>(512);
};

// Each activation of the application starts audio; before the microphone step (while
// onboarding shows) that opens no device and says nothing of starting.
TEST(DeviceControllerBeforeSetUp, StartingBeforeTheMicrophoneStepOpensNothing)
{
    PdBase::shared().initialize();
    PatchHost host;
    host.setTempoSession(std::make_unique<FakeTempoSession>(), false);
    DeviceController controller(host);
    int made = 0;
    controller.setDeviceFactory([&made](const AudioStreamDescription& description, const AudioDeviceOptions& options) {
        ++made;
        return std::make_unique<DrivenAudioDevice>(description, options);
    });
    {
        LogCapture log;
        controller.startAudio();
        controller.startAudio();
        EXPECT_EQ(made, 0);
        EXPECT_EQ(controller.device(), nullptr);
        EXPECT_FALSE(controller.isAudioRunning());
        EXPECT_EQ(log.count("start audio"), 0) << log.lines().join('\n').toStdString();
    }
    controller.setupAudio(true);
    EXPECT_EQ(made, 1);
    ASSERT_NE(controller.device(), nullptr);
    EXPECT_TRUE(controller.device()->isInputEnabled());
    EXPECT_TRUE(controller.isAudioRunning());
    controller.stopAudio();
    LinkTickContext::setSession(AudioService::sharedInstance().getLinkRef());
}

TEST_F(DeviceControllerFormatChange, AfterTerminationBeganNothingIsReconfigured)
{
    controller.applicationWillTerminate();
    callbackAtNewRate();
    device->deliverPendingMessages();
    EXPECT_EQ(patchHost.samplerate(), 44100);
}

struct RunningCase {
    const char* name;
    bool running;
};

class DeviceControllerRestart : public DeviceControllerFormatChange,
                                public ::testing::WithParamInterface<RunningCase> { };

TEST_P(DeviceControllerRestart, TheTempoSessionComesBackOnlyIfAudioWasRunning)
{
    if (!GetParam().running)
        controller.stopAudio();
    callbackAtNewRate();
    device->deliverPendingMessages();
    EXPECT_EQ(patchHost.samplerate(), 48000);
    EXPECT_EQ(session->isActive(), GetParam().running);
}

INSTANTIATE_TEST_SUITE_P(Cases, DeviceControllerRestart,
    ::testing::Values(RunningCase { "Running", true }, RunningCase { "Stopped", false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceControllerFormatChange, AFullMessageQueueOnlyDelaysTheReconfiguration)
{
    // Whatever else the render thread has posted fills the queue.
    while (device->postToMain([](const void*, std::size_t) {}, nullptr, 0)) { }
    callbackAtNewRate();
    device->deliverPendingMessages();
    EXPECT_EQ(patchHost.samplerate(), 44100) << "the request did not fit";

    patchHost.renderOutput(deviceHostTime + 1000, 512, output.data(), 1);
    device->deliverPendingMessages();
    EXPECT_EQ(patchHost.samplerate(), 48000) << "the next callback asked again";
}

} // namespace

// ---------------------------------------------------------------------------
// A device whose stream ends on its own

class DeviceControllerLoss : public DeviceControllerFormatChange {
protected:
    void SetUp() override
    {
        DeviceControllerFormatChange::SetUp();
        controller.setReopenInterval(reopenMs);
    }
    static constexpr int reopenMs = 20;
};

TEST_F(DeviceControllerLoss, ALostDeviceIsTriedAgainUntilItIsBack)
{
    QSignalSpy lost(&controller, &DeviceController::deviceLost);
    QSignalSpy back(&controller, &DeviceController::deviceReturned);
    ASSERT_TRUE(session->active);
    device->setGone("the sound server went away");
    device->interruptStream();

    ASSERT_EQ(lost.size(), 1);
    EXPECT_EQ(lost[0][0].toBool(), true) << "it will be tried again";
    EXPECT_EQ(controller.lossReason(), "the sound server went away") << "as the device said it";
    EXPECT_TRUE(controller.isDeviceLost());
    EXPECT_FALSE(controller.isAudioRunning());
    EXPECT_FALSE(session->active);
    const int startsBefore = device->startCount();
    QTest::qWait(reopenMs * 8);
    EXPECT_TRUE(controller.isDeviceLost());
    EXPECT_EQ(back.size(), 0);

    device->setGone({});
    ASSERT_TRUE(QTest::qWaitFor([&] { return back.size() == 1; }, 60000));
    EXPECT_EQ(device->startCount(), startsBefore + 1);
    EXPECT_FALSE(controller.isDeviceLost());
    EXPECT_TRUE(controller.isAudioRunning());
    EXPECT_TRUE(device->isRunning());
    EXPECT_TRUE(session->active);
    EXPECT_TRUE(controller.lossReason().isEmpty());
    // Back for good: no more tries.
    QTest::qWait(reopenMs * 5);
    EXPECT_EQ(device->startCount(), startsBefore + 1);
    EXPECT_EQ(lost.size(), 1);
}

TEST_F(DeviceControllerLoss, ADeviceThatCannotReconnectIsNotTriedAgain)
{
    QSignalSpy lost(&controller, &DeviceController::deviceLost);
    device->setGone("the JACK server went away", true);
    device->interruptStream();
    ASSERT_EQ(lost.size(), 1);
    EXPECT_EQ(lost[0][0].toBool(), false);
    const int starts = device->startCount();
    QTest::qWait(reopenMs * 5);
    EXPECT_EQ(device->startCount(), starts);
}

TEST_F(DeviceControllerLoss, AStopOnPurposeIsNoLossAndEndsTheTries)
{
    QSignalSpy lost(&controller, &DeviceController::deviceLost);
    QSignalSpy back(&controller, &DeviceController::deviceReturned);
    controller.stopAudio();
    device->interruptStream(); // a stopped device: nothing to end
    EXPECT_EQ(lost.size(), 0);

    controller.startAudio();
    device->setGone("unplugged");
    device->interruptStream();
    ASSERT_EQ(lost.size(), 1);
    // The window was minimised meanwhile: audio is off on purpose, nothing is tried.
    controller.stopAudio();
    const int starts = device->startCount();
    device->setGone({});
    QTest::qWait(reopenMs * 5);
    EXPECT_EQ(device->startCount(), starts);
    // The return to the window starts it, and the device is back.
    controller.startAudio();
    EXPECT_EQ(back.size(), 1);
    EXPECT_TRUE(controller.isAudioRunning());
}

// A start that finds no output at all (no sound server, no card, no JACK): the musician is
// told why, once, and the sound starts by itself once an output is there, its alert taken back.
TEST_F(DeviceControllerLoss, AStartThatFindsNoOutputIsToldAndStartsOnceOneIsThere)
{
    RecordingAlertPresenter presenter;
    controller.stopAudio();
    device->setGone("no audio output device");
    controller.startAudio();
    EXPECT_FALSE(controller.isAudioRunning());
    ASSERT_EQ(presenter.alerts.size(), 1u);
    EXPECT_EQ(presenter.alerts[0].title, "No Sound Output");
    EXPECT_TRUE(presenter.alerts[0].message.contains("(no audio output device)"))
        << presenter.alerts[0].message.toStdString();
    QTest::qWait(reopenMs * 8); // tried again meanwhile, for the same reason
    controller.startAudio(); // the window shown again
    EXPECT_EQ(presenter.alerts.size(), 1u) << "told once while the reason stays";
    EXPECT_TRUE(presenter.withdrawn.empty());

    device->setGone({}); // a card plugged in
    ASSERT_EVENTUALLY(controller.isAudioRunning(), 60000);
    EXPECT_TRUE(device->isRunning());
    EXPECT_TRUE(session->active);
    ASSERT_EQ(presenter.withdrawn.size(), 1u) << "its alert no longer holds";
    EXPECT_EQ(presenter.withdrawn[0].title, "No Sound Output");
    EXPECT_FALSE(controller.isDeviceLost());
}

// A desktop whose only audio system is JACK, started before its JACK server: nothing to play
// through, told; once the server runs, the sound starts through it by itself.
TEST(DeviceControllerOnAJackOnlyDesktop, NoOutputIsToldAndTheSoundStartsOnceAJackServerComes)
{
    if (!JackServer::available())
        GTEST_SKIP() << "jackd (Debian's jackd2) is not installed";
    PdBase::shared().initialize();
    const QString name = QStringLiteral("veltoro-late-%1").arg(QCoreApplication::applicationPid());
    const QByteArray savedEnvironment = qgetenv("JACK_DEFAULT_SERVER");
    const QString savedServer = JackAudioDevice::serverName();
    qputenv("JACK_DEFAULT_SERVER", name.toLocal8Bit());
    JackAudioDevice::setServerName(name);
    AudioDevice::setPreferredOutputDevice({});
    AudioDevice::setPreferredInputDevice({});
    std::unique_ptr<JackServer> server;
    {
        RecordingAlertPresenter presenter;
        PatchHost host;
        host.setTempoSession(std::make_unique<FakeTempoSession>(), false);
        DeviceController controller(host);
        controller.setReopenInterval(100);
        DesktopAudioDevice* desktop = nullptr;
        controller.setDeviceFactory(
            [&desktop](const AudioStreamDescription& description, const AudioDeviceOptions& options) {
                auto made = std::make_unique<DesktopAudioDevice>(description, options, jackOnlyDesktop());
                desktop = made.get();
                return made;
            });
        controller.setupAudio(true);
        EXPECT_FALSE(controller.isAudioRunning());
        ASSERT_EQ(presenter.alerts.size(), 1u);
        EXPECT_EQ(presenter.alerts[0].title, "No Sound Output");
        EXPECT_TRUE(presenter.alerts[0].message.contains("no audio output device"))
            << presenter.alerts[0].message.toStdString();

        server = std::make_unique<JackServer>(name);
        ASSERT_TRUE(server->isUp()) << server->output().toStdString();
        ASSERT_EVENTUALLY(controller.isAudioRunning(), 60000);
        EXPECT_EQ(desktop->activeBackend(), DesktopAudioDevice::Backend::jack);
        EXPECT_EQ(desktop->currentOutputPort().name, "system");
        ASSERT_EQ(presenter.withdrawn.size(), 1u);
        EXPECT_EQ(presenter.withdrawn[0].title, "No Sound Output");
        controller.stopAudio();
    }
    server->stopOnceClientsClosed();
    qputenv("JACK_DEFAULT_SERVER", savedEnvironment);
    JackAudioDevice::setServerName(savedServer);
    LinkTickContext::setSession(AudioService::sharedInstance().getLinkRef());
}

// ---------------------------------------------------------------------------
// A request of the musician's while the stream's close takes its time

namespace {

const QString stillClosingReason = QStringLiteral("an earlier audio stream is still closing; try again in a moment");

// A device that reopens its stream to switch the microphone, and while a close takes its
// time (a stalled sound server's, JACK's at long periods) refuses every start for the moment;
// readyToStart comes once the close has ended.
class SlowClosingDevice : public DrivenAudioDevice {
public:
    using DrivenAudioDevice::DrivenAudioDevice;

    bool start(QString* error) override
    {
        refusedForNow_ = closing_;
        if (closing_) {
            *error = stillClosingReason;
            return false;
        }
        return DrivenAudioDevice::start(error);
    }
    void stop() override
    {
        if (isRunning() && closesSlowly_)
            closing_ = true;
        DrivenAudioDevice::stop();
    }
    bool startRefusedForNow() const override { return refusedForNow_; }
    bool setInputEnabled(bool enabled, QString* error) override
    {
        if (!isRunning() || enabled == isInputEnabled())
            return DrivenAudioDevice::setInputEnabled(enabled, error);
        stop();
        DrivenAudioDevice::setInputEnabled(enabled, error);
        const bool started = start(error);
        emit deviceChanged();
        return started;
    }

    void closeSlowly(bool slowly) { closesSlowly_ = slowly; }
    bool isClosing() const { return closing_; }
    void endTheClose()
    {
        closing_ = false;
        emit readyToStart();
    }

private:
    bool closesSlowly_ = false;
    bool closing_ = false;
    bool refusedForNow_ = false;
};

// A controller on a patch host of its own, over devices a test makes; its alerts are kept.
class DeviceControllerOnFakes : public ::testing::Test {
protected:
    void TearDown() override
    {
        controller.stopAudio();
        AudioDevice::setPreferredInputDevice({});
        AudioDevice::setPreferredOutputDevice({});
        LinkTickContext::setSession(AudioService::sharedInstance().getLinkRef());
    }

    RecordingAlertPresenter presenter;
    PatchHost host;
    DeviceController controller { host };
};

class DeviceControllerSlowClose : public DeviceControllerOnFakes {
protected:
    void SetUp() override
    {
        PdBase::shared().initialize();
        auto fake = std::make_unique<FakeTempoSession>();
        session = fake.get();
        host.setTempoSession(std::move(fake), false);
        controller.setDeviceFactory(
            [this](const AudioStreamDescription& description, const AudioDeviceOptions& options) {
                auto made = std::make_unique<SlowClosingDevice>(description, options);
                made->setDevices({ "Built-in Microphone", "USB Microphone" }, { "Built-in Speakers", "USB Speakers" });
                device = made.get();
                return made;
            });
        controller.setupAudio(true);
        ASSERT_NE(device, nullptr);
        ASSERT_TRUE(controller.isAudioRunning());
    }

    SlowClosingDevice* device = nullptr;
    FakeTempoSession* session = nullptr;
    QSignalSpy lost { &controller, &DeviceController::deviceLost };
    QSignalSpy back { &controller, &DeviceController::deviceReturned };
};

struct SlowCloseRequest {
    const char* name;
    bool inputBefore; // the microphone on before the request
    std::function<bool(DeviceController&)> request; // false: refused at once
    std::function<void(SlowClosingDevice&)> check; // what runs once the close has ended
};

void PrintTo(const SlowCloseRequest& request, std::ostream* out) { *out << request.name; }

class DeviceControllerSlowCloseRequest : public DeviceControllerSlowClose,
                                         public ::testing::WithParamInterface<SlowCloseRequest> { };

// The request is kept while the close runs and made once it has ended: the sound comes
// back as asked, and a close that was only slow is told as nothing at all.
TEST_P(DeviceControllerSlowCloseRequest, IsMadeOnceTheCloseHasEndedAndTheSoundRunsAsAsked)
{
    if (!GetParam().inputBefore)
        controller.disableInput();
    ASSERT_EQ(device->isInputEnabled(), GetParam().inputBefore);
    device->closeSlowly(true);

    EXPECT_TRUE(GetParam().request(controller)) << "nothing was refused";
    EXPECT_TRUE(device->isClosing());
    EXPECT_FALSE(device->isRunning()) << "no start beside the close";
    EXPECT_FALSE(controller.isAudioRunning());

    device->endTheClose();
    ASSERT_EVENTUALLY(controller.isAudioRunning(), 60000);
    EXPECT_TRUE(device->isRunning());
    EXPECT_TRUE(session->active);
    GetParam().check(*device);
    EXPECT_FALSE(controller.unpairedChoice().has_value());
    EXPECT_TRUE(controller.microphoneDropReason().isEmpty());
    EXPECT_EQ(lost.size(), 0) << "a close that was only slow is no loss";
    EXPECT_TRUE(presenter.alerts.empty()) << presenter.alerts.front().title.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Requests, DeviceControllerSlowCloseRequest,
    ::testing::Values(SlowCloseRequest { "OutputOnlyOn", true,
                          [](DeviceController& controller) {
                              controller.disableInput();
                              return true;
                          },
                          [](SlowClosingDevice& device) { EXPECT_FALSE(device.isInputEnabled()); } },
        SlowCloseRequest { "OutputOnlyOff", false,
            [](DeviceController& controller) {
                QString failure;
                const bool opened = controller.enableInput(&failure);
                EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
                return opened;
            },
            [](SlowClosingDevice& device) { EXPECT_TRUE(device.isInputEnabled()); } },
        SlowCloseRequest { "OutputOnlyOffWithItsAlert", false,
            [](DeviceController& controller) {
                controller.enableInput();
                return true;
            },
            [](SlowClosingDevice& device) { EXPECT_TRUE(device.isInputEnabled()); } },
        SlowCloseRequest { "OutputChosen", true,
            [](DeviceController& controller) { return controller.selectOutputDevice("USB Speakers"); },
            [](SlowClosingDevice& device) {
                EXPECT_EQ(device.currentOutputPort().name, "USB Speakers");
                EXPECT_TRUE(device.isInputEnabled());
            } },
        SlowCloseRequest { "MicrophoneChosen", true,
            [](DeviceController& controller) { return controller.selectInputDevice("USB Microphone"); },
            [](SlowClosingDevice& device) { EXPECT_EQ(device.currentInputPort().name, "USB Microphone"); } },
        SlowCloseRequest { "AudioStoppedAndStartedAgain", true,
            [](DeviceController& controller) {
                controller.stopAudio();
                controller.startAudio();
                return true;
            },
            [](SlowClosingDevice& device) { EXPECT_TRUE(device.isInputEnabled()); } }),
    [](const auto& info) { return std::string(info.param.name); });

// A device whose first start waits for its audio system's first answer (a JACK server slow
// to answer on a busy machine): every start is refused for the moment until the answer comes.
class FirstAnswerAwaitedDevice : public DrivenAudioDevice {
public:
    using DrivenAudioDevice::DrivenAudioDevice;

    bool start(QString* error) override
    {
        ++starts;
        if (awaited) {
            *error = QStringLiteral("the JACK server \"default\" has not answered yet");
            return false;
        }
        if (!outputThere) {
            *error = QStringLiteral("no audio output device");
            return false;
        }
        return DrivenAudioDevice::start(error);
    }
    bool startRefusedForNow() const override { return awaited; }
    void answer(bool withOutput)
    {
        awaited = false;
        outputThere = withOutput;
        emit readyToStart();
    }

    int starts = 0;
    bool awaited = true;
    bool outputThere = true;
};

class DeviceControllerFirstAnswer : public DeviceControllerOnFakes, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        PdBase::shared().initialize();
        controller.setDeviceFactory(
            [this](const AudioStreamDescription& description, const AudioDeviceOptions& options) {
                auto made = std::make_unique<FirstAnswerAwaitedDevice>(description, options);
                made->setDevices({ "system" }, { "system" });
                device = made.get();
                return made;
            });
        controller.setReopenInterval(20);
    }

    FirstAnswerAwaitedDevice* device = nullptr;
    QSignalSpy lost { &controller, &DeviceController::deviceLost };
};

// Nothing played yet, so a first start that waits longer than a moment lost nothing: no
// "stopped" and "back" around a sound that never was. The sound starts once the answer comes;
// an answer with no output in it is told as a start without one, and never as a loss.
TEST_P(DeviceControllerFirstAnswer, AFirstStartThatWaitsIsNoLoss)
{
    const bool outputComes = GetParam();
    controller.setupAudio(true);
    ASSERT_NE(device, nullptr);
    EXPECT_FALSE(controller.isAudioRunning());
    // Tried again and again, well past the quiet moment a reopen gets.
    ASSERT_EVENTUALLY(device->starts * 20 > 3 * DeviceController::quietReopenMs, 60000);
    EXPECT_EQ(lost.size(), 0) << "a first start that waits is no loss";
    EXPECT_TRUE(presenter.alerts.empty()) << presenter.alerts.front().title.toStdString();

    device->answer(outputComes);
    if (outputComes) {
        ASSERT_EVENTUALLY(controller.isAudioRunning(), 60000);
        EXPECT_TRUE(presenter.alerts.empty()) << presenter.alerts.front().title.toStdString();
    } else {
        ASSERT_EVENTUALLY(!presenter.alerts.empty(), 60000);
        EXPECT_EQ(presenter.alerts.front().title, "No Sound Output");
        EXPECT_EQ(controller.outputFailure(), "no audio output device");
        // Tried again: the sound starts once an output is there.
        device->outputThere = true;
        ASSERT_EVENTUALLY(controller.isAudioRunning(), 60000);
    }
    EXPECT_EQ(lost.size(), 0);
    EXPECT_FALSE(controller.isDeviceLost());
}

INSTANTIATE_TEST_SUITE_P(Answers, DeviceControllerFirstAnswer, ::testing::Bool(),
    [](const auto& info) { return std::string(info.param ? "WithAnOutput" : "WithNoOutput"); });

// Output Only switched on while the close hangs for longer than a moment (a stalled sound
// server): the sound is really gone meanwhile, so that is told once, as a loss that is
// tried again, and its return; the output then runs alone, as asked.
TEST_F(DeviceControllerSlowClose, OutputOnlyDuringALongCloseIsToldAsALossAndItsReturn)
{
    device->closeSlowly(true);
    controller.disableInput();
    ASSERT_EVENTUALLY(lost.size() == 1, 60000);
    EXPECT_TRUE(lost[0][0].toBool()) << "tried again until it is back";
    EXPECT_TRUE(controller.isDeviceLost());
    EXPECT_FALSE(session->active);
    EXPECT_TRUE(controller.microphoneDropReason().isEmpty()) << "the microphone is off by choice, not lost";

    device->endTheClose();
    ASSERT_EVENTUALLY(back.size() == 1, 60000);
    EXPECT_TRUE(controller.isAudioRunning());
    EXPECT_FALSE(device->isInputEnabled());
    EXPECT_EQ(lost.size(), 1);
    EXPECT_TRUE(presenter.alerts.empty()) << "the loss is the application's to word";
}

// The microphone switched on, and the stream that closed for it does not start at all, with
// or without the microphone: that is the output's failure, told as such, never as a
// microphone that could not be opened.
TEST_F(DeviceControllerSlowClose, AStreamThatCannotStartIsToldAsTheOutputsFailure)
{
    controller.disableInput();
    ASSERT_TRUE(controller.isAudioRunning());
    device->setGone("cannot open the audio stream: Device unavailable");
    controller.enableInput();
    EXPECT_FALSE(device->isRunning());
    EXPECT_FALSE(controller.isAudioRunning()) << "what is reported matches what runs";
    ASSERT_EQ(presenter.alerts.size(), 1u);
    EXPECT_EQ(presenter.alerts[0].title, "Sound Output Unavailable");
    EXPECT_TRUE(presenter.alerts[0].message.startsWith("The sound output could not start (cannot open the audio "
                                                       "stream: Device unavailable)"))
        << presenter.alerts[0].message.toStdString();
    EXPECT_FALSE(presenter.alerts[0].message.contains("icrophone")) << presenter.alerts[0].message.toStdString();
    EXPECT_TRUE(controller.microphoneDropReason().isEmpty()) << "the tuner blames no microphone";

    device->setGone({});
    controller.startAudio();
    EXPECT_TRUE(controller.isAudioRunning());
}

// A stored microphone that is not there: the device runs the default one, and the musician
// is told once which, in their words; once it is back a look for devices uses it again.
TEST_F(DeviceControllerSlowClose, AStoredMicrophoneThatIsNotThereIsToldOnceWithTheDefaultUsed)
{
    AudioDevice::setPreferredInputDevice("Studio Microphone");
    controller.stopAudio();
    controller.startAudio();
    ASSERT_TRUE(controller.isAudioRunning());
    EXPECT_EQ(device->currentInputPort().name, "Built-in Microphone");
    EXPECT_TRUE(presenter.alerts.empty()) << "told once the route has settled";
    ASSERT_EVENTUALLY(presenter.alerts.size() == 1u, 10000);
    EXPECT_EQ(presenter.alerts[0].title, "Microphone Not Found");
    EXPECT_TRUE(presenter.alerts[0].message.startsWith(
        "The chosen microphone \u201CStudio Microphone\u201D is not there, so the tuner listens through the default "
        "microphone, \u201CBuilt-in Microphone\u201D."))
        << presenter.alerts[0].message.toStdString();

    // Started again, the microphone switched off and on, devices looked for: told once.
    controller.stopAudio();
    controller.startAudio();
    controller.disableInput();
    controller.enableInput();
    controller.rescanDevices();
    EXPECT_TRUE(device->isInputEnabled());
    EXPECT_EQ(presenter.alerts.size(), 1u);

    device->setDevicesFoundByRescan({ "Built-in Microphone", "Studio Microphone" }, { "Built-in Speakers" });
    controller.rescanDevices();
    EXPECT_EQ(device->currentInputPort().name, "Studio Microphone");
    EXPECT_EQ(presenter.alerts.size(), 1u);
    // Its alert no longer holds: taken back, also when the musician has not answered it yet.
    ASSERT_EVENTUALLY(presenter.withdrawn.size() == 1u, 10000);
    EXPECT_EQ(presenter.withdrawn[0].title, "Microphone Not Found");
}

// The musician chooses another microphone while the one told missing is still away: the alert
// about the one they left no longer holds, and goes.
TEST_F(DeviceControllerSlowClose, AMissingMicrophonesAlertGoesWhenAnotherIsChosen)
{
    AudioDevice::setPreferredInputDevice("Studio Microphone");
    controller.stopAudio();
    controller.startAudio();
    ASSERT_EVENTUALLY(presenter.alerts.size() == 1u, 10000);
    ASSERT_EQ(presenter.alerts[0].title, "Microphone Not Found");

    QString failure;
    ASSERT_TRUE(controller.selectInputDevice("Built-in Microphone", &failure)) << failure.toStdString();
    ASSERT_EVENTUALLY(presenter.withdrawn.size() == 1u, 10000);
    EXPECT_EQ(presenter.withdrawn[0].title, "Microphone Not Found");
    EXPECT_EQ(presenter.alerts.size(), 1u);
}

// A device whose own ports stand for a stored name (JACK takes "jack", ALSA's JACK device,
// for the server's own): the microphone in use is the one chosen, and nothing is told.
class JackLikeDevice : public DrivenAudioDevice {
public:
    using DrivenAudioDevice::DrivenAudioDevice;
    bool choiceMeansDefault(const QString& name) const override { return name.isEmpty() || name == "jack"; }
};

TEST_F(DeviceControllerOnFakes, AStoredChoiceTheDeviceTakesForItsOwnPortsIsNoMissingMicrophone)
{
    PdBase::shared().initialize();
    host.setTempoSession(std::make_unique<FakeTempoSession>(), false);
    AudioDevice::setPreferredInputDevice("jack");
    controller.setDeviceFactory([](const AudioStreamDescription& description, const AudioDeviceOptions& options) {
        auto made = std::make_unique<JackLikeDevice>(description, options);
        made->setDevices({ "system", "micplay" }, { "system" });
        return made;
    });
    controller.setupAudio(true);
    ASSERT_TRUE(controller.isAudioRunning());
    EXPECT_TRUE(controller.microphoneCheckPending()) << "checked once the route has settled";
    ASSERT_EVENTUALLY(!controller.microphoneCheckPending(), 30000);
    EXPECT_TRUE(presenter.alerts.empty()) << presenter.alerts.front().message.toStdString();
}

// A JACK backend whose server does not answer (stalled, or its store locked): it lists nothing.
class UnansweringJack : public DrivenAudioDevice {
public:
    using DrivenAudioDevice::DrivenAudioDevice;
    QString unansweredReason() const override { return QStringLiteral("the JACK server \"default\" does not answer"); }
};

// "system" and a JACK microphone stored, and JACK does not answer: the sound plays on the
// sound server meanwhile, and the musician hears that JACK does not answer, not that the
// microphone is missing.
TEST_F(DeviceControllerOnFakes, AMicrophoneOnAJackThatDoesNotAnswerIsToldAsJacksSilence)
{
    PdBase::shared().initialize();
    host.setTempoSession(std::make_unique<FakeTempoSession>(), false);
    AudioDevice::setPreferredOutputDevice("system");
    AudioDevice::setPreferredInputDevice("micplay");
    controller.setDeviceFactory([](const AudioStreamDescription& description, const AudioDeviceOptions& options) {
        DesktopAudioDevice::Backends backends;
        backends.server = [](const AudioStreamDescription& d, const AudioDeviceOptions& o) {
            auto server = std::make_unique<DrivenAudioDevice>(d, o);
            server->setDevices({ "default" }, { "default" });
            return std::unique_ptr<AudioDevice>(std::move(server));
        };
        backends.jack = [](const AudioStreamDescription& d, const AudioDeviceOptions& o) {
            auto jack = std::make_unique<UnansweringJack>(d, o);
            jack->setDevices({}, {});
            return std::unique_ptr<AudioDevice>(std::move(jack));
        };
        backends.serverExpected = [] { return true; };
        return std::make_unique<DesktopAudioDevice>(description, options, std::move(backends));
    });
    controller.setupAudio(true);
    ASSERT_TRUE(controller.isAudioRunning());
    ASSERT_EVENTUALLY(!presenter.alerts.empty(), 30000);
    ASSERT_EQ(presenter.alerts.size(), 1u);
    EXPECT_NE(presenter.alerts[0].title, "Microphone Not Found");
    EXPECT_EQ(presenter.alerts[0].title, "Microphone Out of Reach");
    EXPECT_TRUE(presenter.alerts[0].message.startsWith("The JACK server \"default\" does not answer, so the chosen "
                                                       "microphone \u201Cmicplay\u201D cannot be reached"))
        << presenter.alerts[0].message.toStdString();
    EXPECT_TRUE(presenter.alerts[0].message.contains("\u201Cdefault\u201D")) << "what the tuner hears meanwhile";
}

// ---------------------------------------------------------------------------
// The desktop's router under the controller: the stored output is a JACK client, and JACK
// answers only after the start (its list comes late), so the start goes to the sound server.

struct LateListCase {
    const char* name;
    QString serverFailure; // the first start, on the sound server, fails with this
    QString jackFailure; // JACK's start fails with this; empty: it starts
};

void PrintTo(const LateListCase& c, std::ostream* out) { *out << c.name; }

class DeviceControllerLateList : public DeviceControllerOnFakes, public ::testing::WithParamInterface<LateListCase> {
protected:
    void SetUp() override
    {
        PdBase::shared().initialize();
        host.setTempoSession(std::make_unique<FakeTempoSession>(), false);
        AudioDevice::setPreferredOutputDevice("system");
        auto fake = [](DrivenAudioDevice** made, const QStringList& names, const QString& failure = {}) {
            return [made, names, failure](const AudioStreamDescription& d, const AudioDeviceOptions& o) {
                auto device = std::make_unique<DrivenAudioDevice>(d, o);
                device->setDevices(names, names);
                if (!failure.isEmpty())
                    device->failNextStart(failure);
                *made = device.get();
                return std::unique_ptr<AudioDevice>(std::move(device));
            };
        };
        controller.setDeviceFactory(
            [this, fake](const AudioStreamDescription& description, const AudioDeviceOptions& options) {
                DesktopAudioDevice::Backends backends;
                backends.server = fake(&server, { "default" }, GetParam().serverFailure);
                backends.jack = fake(&jack, {});
                backends.serverExpected = [] { return true; };
                return std::make_unique<DesktopAudioDevice>(description, options, std::move(backends));
            });
        controller.setupAudio(true);
        const bool serverPlays = GetParam().serverFailure.isEmpty();
        ASSERT_EQ(controller.isAudioRunning(), serverPlays);
        ASSERT_EQ(server->isRunning(), serverPlays);
    }

    DrivenAudioDevice* server = nullptr;
    DrivenAudioDevice* jack = nullptr;
};

// Once JACK lists the client, the sound moves there (or starts there, when the start on
// the sound server failed), as a start would have taken it; a JACK that then does not
// start is told, and the choice stays stored either way.
TEST_P(DeviceControllerLateList, TheSoundMovesToTheChosenOutputOnceItIsListed)
{
    const LateListCase& c = GetParam();
    QSignalSpy routes(&controller, &DeviceController::routeChanged);
    if (!c.jackFailure.isEmpty())
        jack->failNextStart(c.jackFailure);
    jack->setDevices({ "system" }, { "system" });
    emit jack->deviceChanged();

    const bool plays = c.jackFailure.isEmpty();
    EXPECT_FALSE(server->isRunning());
    EXPECT_EQ(jack->isRunning(), plays);
    EXPECT_EQ(controller.isAudioRunning(), plays) << "what is reported matches what runs";
    EXPECT_EQ(routes.size(), 1);
    EXPECT_EQ(AudioDevice::preferredOutputDevice(), "system");
    // A first start that found no output was told, and is taken back once the sound plays.
    const std::size_t toldAtStart = c.serverFailure.isEmpty() ? 0u : 1u;
    ASSERT_GE(presenter.alerts.size(), toldAtStart);
    if (toldAtStart == 1u) {
        EXPECT_EQ(presenter.alerts[0].title, "No Sound Output");
    }
    if (plays) {
        EXPECT_EQ(presenter.alerts.size(), toldAtStart);
        EXPECT_EQ(presenter.withdrawn.size(), toldAtStart);
    } else {
        ASSERT_EQ(presenter.alerts.size(), toldAtStart + 1u);
        EXPECT_EQ(presenter.alerts.back().title, "Sound Output Unavailable");
        EXPECT_TRUE(presenter.alerts.back().message.contains(c.jackFailure))
            << presenter.alerts.back().message.toStdString();
    }

    // A later list that changes nothing moves nothing.
    const int starts = jack->startCount();
    emit jack->deviceChanged();
    emit server->deviceChanged();
    EXPECT_EQ(jack->startCount(), starts);
}

// The stored microphone is a JACK client, and JACK lists it only after the start went to the
// sound server: no "Microphone Not Found" for the moment the sound played there; where JACK
// never lists it, the musician hears of it once the route has settled.
TEST_P(DeviceControllerLateList, AJackMicrophoneThatComesWithTheLateListIsNotToldAsMissing)
{
    if (!GetParam().serverFailure.isEmpty() || !GetParam().jackFailure.isEmpty())
        GTEST_SKIP() << "the sound plays on the sound server, then on JACK";
    AudioDevice::setPreferredInputDevice("micplay");
    controller.stopAudio();
    controller.startAudio();
    ASSERT_TRUE(server->isRunning());
    jack->setDevices({ "system", "micplay" }, { "system" });
    emit jack->deviceChanged();
    ASSERT_TRUE(jack->isRunning());
    EXPECT_EQ(jack->currentInputPort().name, "micplay");
    ASSERT_EVENTUALLY(!controller.microphoneCheckPending(), 30000);
    EXPECT_TRUE(presenter.alerts.empty()) << presenter.alerts.front().title.toStdString();

    AudioDevice::setPreferredInputDevice("studio-mic");
    controller.stopAudio();
    controller.startAudio();
    ASSERT_EVENTUALLY(presenter.alerts.size() == 1u, 10000);
    EXPECT_EQ(presenter.alerts[0].title, "Microphone Not Found");
}

INSTANTIATE_TEST_SUITE_P(Jack, DeviceControllerLateList,
    ::testing::Values(LateListCase { "starts", {}, {} },
        LateListCase { "refuses", {}, QStringLiteral("the JACK server refused our ports") },
        LateListCase { "startsWhereNothingPlayed", QStringLiteral("no audio output device"), {} }));

} // namespace
