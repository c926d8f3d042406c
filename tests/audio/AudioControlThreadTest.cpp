// The audio-control thread: every device call the application makes through the audio
// service runs there, never on the window's thread, and the window goes on while a device
// call hangs (a sound server that does not answer), its later requests kept.
#include "audio/AudioService.h"
#include "support/Eventually.h"
#include "support/FakeTempoSession.h"
#include "support/SettledAudio.h"
#include "support/ThreadRecordingDevice.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

const QStringList controlInputs { "Mic A", "Mic B" };
const QStringList controlOutputs { "Speaker A", "Speaker B" };

class AudioControlThread : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("VELTORO_RESOURCES", VELTORO_TEST_SOURCE_DIR "/audio/resources");
        AudioDevice::setPreferredInputDevice({});
        AudioDevice::setPreferredOutputDevice({});
        // The factory outlives the test in the process's service: it holds nothing of the test.
        service.setDeviceFactory(
            [log = log, made = made](const AudioStreamDescription& description, const AudioDeviceOptions& options) {
                auto device = std::make_unique<ThreadRecordingDevice>(description, options, log);
                device->setDevices(controlInputs, controlOutputs);
                *made = device.get();
                return device;
            });
        service.setTempoSession(std::make_unique<FakeTempoSession>());
        service.setupPd();
        ASSERT_TRUE(service.isPatchOpen());
    }
    void TearDown() override
    {
        if (ThreadRecordingDevice* device = *made)
            device->release();
        service.stopAudio();
        service.setDeviceFactory([](const AudioStreamDescription& description, const AudioDeviceOptions& options) {
            return std::make_unique<DrivenAudioDevice>(description, options);
        });
        settleAudio();
        AudioDevice::setPreferredInputDevice({});
        AudioDevice::setPreferredOutputDevice({});
        qunsetenv("VELTORO_RESOURCES");
    }

    // Audio set up and stopped again, on a device of this test.
    void setUpStopped(ThreadRecordingDevice*& device)
    {
        service.setupAudio(true);
        ASSERT_NO_FATAL_FAILURE(settleAudio());
        device = *made;
        ASSERT_NE(device, nullptr);
        service.stopAudio();
        ASSERT_NO_FATAL_FAILURE(settleAudio());
    }
    // More requests than the bound allows wait behind a held call: a rescan and a refresh
    // in turn. The last one's number.
    quint64 fillBeyondTheBound()
    {
        quint64 last = 0;
        for (int i = 0; i < 3 * AudioService::maximumWaitingRequests; ++i) {
            service.rescanDevices();
            last = service.refreshSnapshot();
        }
        return last;
    }
    // The main thread's loop turns: a timer of its own fires.
    static void mainLoopTurns()
    {
        bool fired = false;
        QTimer::singleShot(0, qApp, [&fired] { fired = true; });
        ASSERT_EVENTUALLY(fired, 10000);
    }

    AudioService& service = AudioService::sharedInstance();
    std::shared_ptr<ThreadRecordingDevice::Log> log = std::make_shared<ThreadRecordingDevice::Log>();
    std::shared_ptr<ThreadRecordingDevice*> made = std::make_shared<ThreadRecordingDevice*>(nullptr);
};

// The application's paths, one after the other: none makes a device call on the main
// thread, and every call is made on the one control thread.
TEST_F(AudioControlThread, EveryDeviceCallRunsOnTheControlThread)
{
    QSignalSpy lost(&service, &AudioService::deviceLost);
    QSignalSpy returned(&service, &AudioService::deviceReturned);
    QSignalSpy selected(&service, &AudioService::deviceSelected);

    service.setupAudio(true);
    ASSERT_NO_FATAL_FAILURE(settleAudio());
    ASSERT_NE(*made, nullptr);
    ThreadRecordingDevice* device = *made;
    EXPECT_TRUE(service.isAudioRunning());
    QThread* control = service.controlThread();
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->objectName(), "audio-control");
    EXPECT_NE(control, qApp->thread());

    service.stopAudio();
    service.startAudio();
    service.disableInput();
    service.enableInput();
    service.selectInputDevice("Mic B");
    service.selectOutputDevice("Speaker B");
    service.rescanDevices();
    ASSERT_NO_FATAL_FAILURE(settleAudio());
    EXPECT_EQ(selected.count(), 2);
    EXPECT_EQ(service.snapshot().currentInputPort.name, "Mic B");
    EXPECT_EQ(service.snapshot().currentOutputPort.name, "Speaker B");
    EXPECT_EQ(service.snapshot().outputDeviceNames, controlOutputs);
    EXPECT_TRUE(service.snapshot().inputEnabled);

    // The stream ends on its own, as a device's own thread tells it, and comes back.
    QMetaObject::invokeMethod(
        device, [device] { device->interruptStream(); }, Qt::QueuedConnection);
    ASSERT_EVENTUALLY(lost.count() == 1, 10000);
    EXPECT_TRUE(service.isDeviceLost());
    QMetaObject::invokeMethod(
        device, [device] { emit device->readyToStart(); }, Qt::QueuedConnection);
    ASSERT_EVENTUALLY(returned.count() == 1, 10000);
    EXPECT_TRUE(service.isAudioRunning());

    service.applicationWillTerminate();
    EXPECT_TRUE(control->isFinished()) << "the control thread ended with the application";
    ASSERT_NO_FATAL_FAILURE(settleAudio());
    EXPECT_FALSE(service.snapshot().hasDevice);
    EXPECT_FALSE(service.isAudioRunning());

    EXPECT_EQ(log->callsOn(qApp->thread()), QStringList()) << "device calls on the main thread";
    QStringList elsewhere;
    for (const ThreadRecordingDevice::Call& call : log->calls())
        if (call.thread != control)
            elsewhere << call.member;
    EXPECT_EQ(elsewhere, QStringList()) << "device calls off the control thread";
    EXPECT_GT(log->calls().size(), 20u);
    EXPECT_EQ(log->calls().back().member, "~ThreadRecordingDevice");
    *made = nullptr;
}

// A start that does not return (a sound server that does not answer) holds the control
// thread, not the window: the main loop turns, the snapshot still answers, and a device
// chosen meanwhile waits and is made once the start returns.
TEST_F(AudioControlThread, TheWindowGoesOnWhileAStartHangsAndALaterRequestIsKept)
{
    ThreadRecordingDevice* device = nullptr;
    ASSERT_NO_FATAL_FAILURE(setUpStopped(device));
    QSignalSpy selected(&service, &AudioService::deviceSelected);

    device->holdStarts();
    const quint64 start = service.startAudio();
    ASSERT_EVENTUALLY(device->isHoldingAStart(), 10000);
    ASSERT_NO_FATAL_FAILURE(mainLoopTurns());
    const quint64 choice = service.selectOutputDevice("Speaker B");
    ASSERT_NO_FATAL_FAILURE(mainLoopTurns());
    EXPECT_TRUE(device->isHoldingAStart());
    EXPECT_TRUE(service.hasPendingRequests());
    EXPECT_LT(service.snapshot().requestsDone, start);
    EXPECT_FALSE(service.isAudioRunning());
    EXPECT_EQ(service.snapshot().outputDeviceNames, controlOutputs) << "the device lists still answer";
    EXPECT_EQ(selected.count(), 0);

    device->release();
    ASSERT_EVENTUALLY(service.snapshot().requestsDone >= choice, 10000);
    EXPECT_TRUE(service.isAudioRunning());
    EXPECT_EQ(service.snapshot().currentOutputPort.name, "Speaker B");
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected[0][0].toULongLong(), choice);
    EXPECT_TRUE(selected[0][3].toBool()) << "the chosen device runs";
}

// Requests that pile up behind a call that does not return are kept within a bound: the
// same request again takes the waiting one's place, and the oldest go beyond the limit.
TEST_F(AudioControlThread, RequestsWaitingBehindAHangingCallAreBounded)
{
    ThreadRecordingDevice* device = nullptr;
    ASSERT_NO_FATAL_FAILURE(setUpStopped(device));

    device->holdStarts();
    service.startAudio();
    ASSERT_EVENTUALLY(device->isHoldingAStart(), 10000);
    const int rescansBefore = device->rescanCount();
    for (int i = 0; i < 50; ++i)
        service.rescanDevices();
    const quint64 last = fillBeyondTheBound();
    device->release();
    ASSERT_EVENTUALLY(service.snapshot().requestsDone >= last, 10000);
    EXPECT_LE(device->rescanCount() - rescansBefore, AudioService::maximumWaitingRequests / 2);
    EXPECT_GT(device->rescanCount(), rescansBefore) << "the latest requests were made";
    EXPECT_TRUE(service.isAudioRunning());
}

// Choices made while the control thread is held each get their answer, also those a later
// one of the same kind took the place of: two outputs chosen, the microphone switched on,
// off and on again with a report each time it went on. Only the last of each is made.
TEST_F(AudioControlThread, EveryChoiceMadeWhileTheThreadIsHeldIsAnswered)
{
    ThreadRecordingDevice* device = nullptr;
    ASSERT_NO_FATAL_FAILURE(setUpStopped(device));
    QSignalSpy selected(&service, &AudioService::deviceSelected);
    QSignalSpy switched(&service, &AudioService::inputEnableFinished);

    device->holdStarts();
    service.startAudio();
    ASSERT_EVENTUALLY(device->isHoldingAStart(), 10000);
    const quint64 firstChoice = service.selectOutputDevice("Speaker A");
    const quint64 secondChoice = service.selectOutputDevice("Speaker B");
    const quint64 firstSwitch = service.enableInputAndReport();
    service.disableInput();
    const quint64 secondSwitch = service.enableInputAndReport();
    device->release();
    ASSERT_EVENTUALLY(service.snapshot().requestsDone >= secondSwitch, 10000);

    ASSERT_EVENTUALLY(selected.count() == 2, 10000);
    EXPECT_EQ(selected[0][0].toULongLong(), firstChoice);
    EXPECT_EQ(selected[1][0].toULongLong(), secondChoice);
    for (const QList<QVariant>& answer : selected) {
        EXPECT_EQ(answer[2].toString(), "Speaker B") << "the choice made last is the one that runs";
        EXPECT_TRUE(answer[3].toBool());
    }
    EXPECT_EQ(service.snapshot().currentOutputPort.name, "Speaker B");
    ASSERT_EVENTUALLY(switched.count() == 2, 10000);
    EXPECT_EQ(switched[0][0].toULongLong(), firstSwitch);
    EXPECT_EQ(switched[1][0].toULongLong(), secondSwitch);
    EXPECT_TRUE(switched[0][1].toBool());
    EXPECT_TRUE(switched[1][1].toBool());
    EXPECT_TRUE(service.snapshot().inputEnabled);
}

// A set-up waiting behind a call that does not return is never the request that goes when
// more wait than the bound allows: the new device is made once the call returns.
TEST_F(AudioControlThread, ASetUpWaitingBehindAHangingCallIsKeptBeyondTheBound)
{
    ThreadRecordingDevice* device = nullptr;
    ASSERT_NO_FATAL_FAILURE(setUpStopped(device));

    auto devicesMade = [this] {
        const auto calls = log->calls();
        return std::count_if(calls.begin(), calls.end(),
            [](const ThreadRecordingDevice::Call& call) { return call.member == "ThreadRecordingDevice"; });
    };
    const auto madeBefore = devicesMade();
    device->holdStarts();
    service.startAudio();
    ASSERT_EVENTUALLY(device->isHoldingAStart(), 10000);
    service.setupAudio(true);
    const quint64 last = fillBeyondTheBound();
    device->release();
    ASSERT_EVENTUALLY(service.snapshot().requestsDone >= last, 10000);
    EXPECT_EQ(devicesMade(), madeBefore + 1) << "the set-up made a new device";
    EXPECT_TRUE(service.isAudioRunning());
}

// The end of the application stops the device on the control thread, but does not wait
// for good on a device call that does not return: the thread is let go, and ends once the
// call returns.
TEST_F(AudioControlThread, TheEndLetsGoOfADeviceCallThatDoesNotReturn)
{
    ThreadRecordingDevice* device = nullptr;
    ASSERT_NO_FATAL_FAILURE(setUpStopped(device));
    QThread* control = service.controlThread();
    device->holdStarts();
    service.startAudio();
    ASSERT_EVENTUALLY(device->isHoldingAStart(), 10000);

    service.applicationWillTerminate();
    EXPECT_TRUE(device->isHoldingAStart()) << "the end went on without the call";
    EXPECT_FALSE(control->isFinished());
    EXPECT_NE(service.controlThread(), control);

    device->release();
    ASSERT_TRUE(control->wait(QDeadlineTimer(10000))) << "the thread ends once the call returns";
    *made = nullptr; // gone with its controller
    delete control;
    ASSERT_NO_FATAL_FAILURE(settleAudio());
    EXPECT_FALSE(service.snapshot().hasDevice);
    EXPECT_EQ(log->calls().back().member, "~ThreadRecordingDevice") << "the device was stopped and let go";
}

} // namespace
