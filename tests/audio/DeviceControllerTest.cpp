// The device controller on a patch deviceHostTime of its own, driven without a sound card:
// how it acts on a format change that a render callback reports.
#include "audio/DeviceController.h"

#include "audio/AudioService.h"
#include "audio/LinkTickContext.h"
#include "audio/PdBase.h"
#include "platform/DrivenAudioDevice.h"
#include "support/Eventually.h"
#include "support/FakeTempoSession.h"
#include "support/LogCapture.h"
#include "support/RecordingAlertPresenter.h"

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

// A rescan of the devices (the Audio settings' device list) that cannot restart the audio
// system while an earlier stream still closes, a stalled server's: the stream it stopped is
// not left silent for good. The rescan and the stream are tried again until they go, the
// musician is told of the loss once the first try fails, and the tuner's device counts as
// lost meanwhile; once the close has ended, both go through and the sound is back.
TEST_F(DeviceControllerLoss, ARescanRefusedWhileAStreamStillClosesIsTriedAgainUntilTheSoundIsBack)
{
    QSignalSpy lost(&controller, &DeviceController::deviceLost);
    QSignalSpy back(&controller, &DeviceController::deviceReturned);
    device->setGone("an earlier audio stream is still closing; try again in a moment");
    const int rescans = device->rescanCount();
    controller.rescanDevices();
    EXPECT_FALSE(device->isRunning());
    EXPECT_FALSE(controller.isAudioRunning());
    EXPECT_TRUE(controller.isDeviceLost()) << "the stream is to come back";
    ASSERT_EVENTUALLY(lost.size() == 1, 60000);
    EXPECT_EQ(lost[0][0].toBool(), true);
    EXPECT_FALSE(session->active);
    QTest::qWait(reopenMs * 5);
    EXPECT_EQ(device->rescanCount(), rescans + 2) << "the rescan is owed until it goes, and done once then";

    device->setGone({});
    ASSERT_EVENTUALLY(back.size() == 1, 60000);
    EXPECT_TRUE(controller.isAudioRunning());
    EXPECT_TRUE(device->isRunning());
    EXPECT_TRUE(session->active);
    const int rescansWhenBack = device->rescanCount();
    QTest::qWait(reopenMs * 5);
    EXPECT_EQ(device->rescanCount(), rescansWhenBack) << "nothing is owed once it ran";
    EXPECT_EQ(lost.size(), 1);
}

// A close that was only slow: the stream is back at the next try, and no loss is told.
TEST_F(DeviceControllerLoss, ARescanThatWaitedAMomentForACloseIsNoLoss)
{
    QSignalSpy lost(&controller, &DeviceController::deviceLost);
    QSignalSpy back(&controller, &DeviceController::deviceReturned);
    device->setGone("an earlier audio stream is still closing; try again in a moment");
    controller.rescanDevices();
    EXPECT_FALSE(device->isRunning());
    device->setGone({});
    ASSERT_EVENTUALLY(controller.isAudioRunning(), 60000);
    EXPECT_TRUE(device->isRunning());
    EXPECT_EQ(lost.size(), 0);
}

namespace {

// A device whose audio system cannot look for devices again in this run (a close that
// never returned): its rescan leaves the stream running as it was.
class UnrescannableDevice : public DrivenAudioDevice {
public:
    using DrivenAudioDevice::DrivenAudioDevice;
    bool rescanDevices(QString* error) override
    {
        ++refusedRescans;
        *error = QStringLiteral("an audio stream of a sound server that went away never finished closing, and new "
                                "devices can be looked for only after Veltoro starts again");
        return false;
    }
    int refusedRescans = 0;
};

} // namespace

TEST(DeviceControllerRescan, ARescanRefusedForTheRunKeepsTheStreamAndIsToldOnce)
{
    PdBase::shared().initialize();
    PatchHost host;
    host.setTempoSession(std::make_unique<FakeTempoSession>(), false);
    DeviceController controller(host);
    UnrescannableDevice* device = nullptr;
    controller.setDeviceFactory(
        [&device](const AudioStreamDescription& description, const AudioDeviceOptions& options) {
            auto made = std::make_unique<UnrescannableDevice>(description, options);
            device = made.get();
            return made;
        });
    controller.setupAudio(true);
    ASSERT_TRUE(controller.isAudioRunning());
    RecordingAlertPresenter presenter;
    QSignalSpy lost(&controller, &DeviceController::deviceLost);
    controller.rescanDevices();
    controller.rescanDevices();
    EXPECT_EQ(device->refusedRescans, 2);
    EXPECT_TRUE(device->isRunning());
    EXPECT_TRUE(controller.isAudioRunning());
    EXPECT_FALSE(controller.isDeviceLost());
    EXPECT_EQ(lost.size(), 0);
    ASSERT_EQ(presenter.alerts.size(), 1u) << "told once, not at each look at the device list";
    EXPECT_EQ(presenter.alerts[0].title, "Audio Devices Not Refreshed");
    EXPECT_TRUE(presenter.alerts[0].message.contains("never finished closing"));
    EXPECT_TRUE(presenter.alerts[0].message.contains("after Veltoro starts again")) << "the way out";
    EXPECT_TRUE(presenter.alerts[0].message.contains("found before still work"));
    controller.stopAudio();
    LinkTickContext::setSession(AudioService::sharedInstance().getLinkRef());
}
