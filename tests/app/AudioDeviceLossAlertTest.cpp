// The musician hears of an audio device that stopped on its own, through what the
// microphone step wires up: one alert, worded for whether the device is tried again, and
// when a take was running, only the recorder's word on it; and a notice when it is back.
#include "app/AppLifecycleService.h"
#include "audio/AudioService.h"
#include "audio/RecordService.h"
#include "model/Settings.h"
#include "platform/DrivenAudioDevice.h"
#include "platform/VirtualScheduler.h"
#include "platform/gui/AlertController.h"
#include "support/DeferredDeletes.h"
#include "support/MicrophoneStepAudio.h"
#include "support/RecordingAlertPresenter.h"
#include "support/SettledAudio.h"
#include "tuner/TunerToneGeneratorViewController.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace {

class AudioDeviceLossAlertTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        made = setUpAudioByTheMicrophoneStep();
        ASSERT_NE(*made, nullptr);
        ASSERT_TRUE(audio.isAudioRunning());
    }
    void TearDown() override
    {
        // The process's audio service is left with its device back: a device left lost
        // would dim the tuner of every later test.
        if (audio.isDeviceLost()) {
            device()->setGone({});
            audio.startAudio();
            settleAudio();
        }
        EXPECT_FALSE(audio.isDeviceLost());
        audio.stopAudio();
        settleAudio();
        // The return's notice, queued, lands with this test's presenter, not a later one's.
        QCoreApplication::processEvents();
        settleAudio();
    }

    DrivenAudioDevice* device() const { return *made; }
    // The device goes away; the alert, queued, is presented on the next turn of the loop.
    void loseTheDevice(bool forGood)
    {
        device()->setGone("unplugged", forGood);
        device()->interruptStream();
        settleAudio();
        QCoreApplication::processEvents();
        settleAudio();
    }

    AudioService& audio = AudioService::sharedInstance();
    std::shared_ptr<DrivenAudioDevice*> made;
    RecordingAlertPresenter presenter;
};

// While the device is away the tuner hears nothing: it says so over its dimmed last
// reading, and reads on as before once the device is back.
TEST_F(AudioDeviceLossAlertTest, TheTunerSaysItHearsNothingWhileTheDeviceIsAway)
{
    TunerToneGeneratorViewController tuner;
    tuner.resize(400, 700);
    tuner.show();
    QCoreApplication::processEvents();
    settleAudio();
    EXPECT_FALSE(tuner.microphoneStateLabel->isVisible());

    loseTheDevice(false);
    ASSERT_TRUE(audio.isDeviceLost());
    ASSERT_TRUE(tuner.microphoneStateLabel->isVisible());
    EXPECT_EQ(
        tuner.microphoneStateLabel->text(), "The audio device stopped: the tuner cannot hear you until it is back.");

    device()->setGone({});
    audio.startAudio();
    settleAudio();
    QCoreApplication::processEvents();
    settleAudio();
    ASSERT_FALSE(audio.isDeviceLost());
    EXPECT_FALSE(tuner.microphoneStateLabel->isVisible());
}

TEST_F(AudioDeviceLossAlertTest, ALostDeviceIsToldOnceAndHowItComesBack)
{
    loseTheDevice(false);
    ASSERT_EQ(presenter.alerts.size(), 1u);
    EXPECT_EQ(presenter.alerts[0].title, "Audio Device Stopped");
    EXPECT_TRUE(presenter.alerts[0].message.startsWith("The audio device stopped (unplugged)."))
        << presenter.alerts[0].message.toStdString();
    EXPECT_TRUE(presenter.alerts[0].message.contains("as soon as it is back"));
    ASSERT_EQ(presenter.alerts[0].actions.size(), 1u);
    EXPECT_EQ(presenter.alerts[0].actions[0].title, "Ok");

    // Back: told too, once.
    device()->setGone({});
    audio.startAudio();
    settleAudio();
    QCoreApplication::processEvents();
    settleAudio();
    ASSERT_EQ(presenter.alerts.size(), 2u);
    EXPECT_EQ(presenter.alerts[1].title, "Audio Device Back");
    EXPECT_TRUE(presenter.alerts[1].message.contains("runs again"));
    audio.startAudio();
    settleAudio();
    QCoreApplication::processEvents();
    settleAudio();
    EXPECT_EQ(presenter.alerts.size(), 2u) << "a start of a device that runs is no return";

    // Gone for good: the musician must start the application again.
    loseTheDevice(true);
    ASSERT_EQ(presenter.alerts.size(), 3u);
    EXPECT_TRUE(presenter.alerts[2].message.contains("start Veltoro again"));
}

TEST_F(AudioDeviceLossAlertTest, ATakeTheLossEndedIsToldOfByTheRecorderAlone)
{
    RecordService& recorder = RecordService::shared();
    ASSERT_TRUE(recorder.toggleRecording());
    std::vector<float> input(4410, 0.25f), output(4410);
    for (int cycle = 0; cycle < 10; ++cycle)
        device()->cycle(0, 4410, input.data(), 1, output.data(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.currentSessionHistory().has_value(); }, 60000));

    loseTheDevice(false);
    EXPECT_EQ(recorder.state(), RecordState::off);
    // The recorder tells of it with the session, once the file is whole.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder.isFinishing(); }, 60000));
    ASSERT_EQ(presenter.alerts.size(), 1u);
    EXPECT_EQ(presenter.alerts[0].title, "Recording Stopped");
    EXPECT_TRUE(presenter.alerts[0].message.startsWith("The audio device stopped"))
        << presenter.alerts[0].message.toStdString();
}

// The window's alerts over a screen of their own, current while it lives (the test's
// recording presenter again after it).
class AlertsOnAScreen {
public:
    explicit AlertsOnAScreen(AlertPresenter& after)
        : after_(after)
    {
        window_.resize(390, 780);
        auto* layout = new QVBoxLayout(&window_);
        layout->setContentsMargins(0, 0, 0, 0);
        screen_ = new ViewController;
        screen_->setTransitionScheduler(clock_);
        layout->addWidget(screen_);
        window_.show();
        AlertPresenter::setCurrent(&alerts_);
    }
    ~AlertsOnAScreen() { AlertPresenter::setCurrent(&after_); }

    AlertControllerPresenter& alerts() { return alerts_; }
    // Lets presentations, dismissals and the queue's next turn finish.
    void settle()
    {
        for (int turn = 0; turn < 3; ++turn) {
            QCoreApplication::processEvents();
            clock_.advance(300ms);
            flushDeletions();
        }
        QCoreApplication::processEvents();
    }
    // The alerts with that title on screen, not counting one going away.
    QList<AlertController*> shown(const QString& title) const
    {
        QList<AlertController*> found;
        for (AlertController* alert : window_.findChildren<AlertController*>())
            if (!alert->isBeingDismissed() && alert->alert().title == title)
                found << alert;
        return found;
    }
    void answer(const QString& title)
    {
        const QList<AlertController*> up = shown(title);
        ASSERT_EQ(up.size(), 1) << title.toStdString();
        up.front()->buttonForAction(0)->click();
        settle();
    }

private:
    AlertPresenter& after_;
    VirtualScheduler clock_;
    QWidget window_;
    ViewController* screen_ = nullptr;
    AlertControllerPresenter alerts_ { [this] { return screen_; } };
};

// A device that comes and goes sixteen times while the musician has another alert up: one
// word of the device at a time waits behind it, and once the device is back no "stopped"
// is left to show over a working tuner. A loss alert already on screen goes away when the
// device is back, and its return is told.
TEST_F(AudioDeviceLossAlertTest, SixteenLossesAndReturnsLeaveOneWordAtATimeAndNoneThatIsNoLongerTrue)
{
    AlertsOnAScreen window(presenter);
    window.alerts().present(Alert::notice("Session Saved", "Your practice session was saved."));
    window.settle();
    ASSERT_EQ(window.shown("Session Saved").size(), 1);
    for (int fault = 1; fault <= 16; ++fault) {
        loseTheDevice(false);
        window.settle();
        ASSERT_TRUE(audio.isDeviceLost());
        EXPECT_EQ(window.alerts().waitingCount(), 1u) << "after loss " << fault;
        device()->setGone({});
        audio.startAudio();
        settleAudio();
        window.settle();
        ASSERT_FALSE(audio.isDeviceLost());
        EXPECT_EQ(window.alerts().waitingCount(), 1u) << "after return " << fault;
    }
    window.answer("Session Saved");
    EXPECT_EQ(window.shown("Audio Device Stopped").size(), 0) << "the device is back";
    EXPECT_EQ(window.shown("Audio Device Back").size(), 1);
    EXPECT_EQ(window.alerts().waitingCount(), 0u);
    window.answer("Audio Device Back");

    // Up over the tuner while the device is away; gone once it is back.
    loseTheDevice(false);
    window.settle();
    ASSERT_EQ(window.shown("Audio Device Stopped").size(), 1);
    device()->setGone({});
    audio.startAudio();
    settleAudio();
    window.settle();
    EXPECT_EQ(window.shown("Audio Device Stopped").size(), 0) << "no longer true";
    EXPECT_EQ(window.shown("Audio Device Back").size(), 1);
    EXPECT_EQ(window.alerts().waitingCount(), 0u);
    window.answer("Audio Device Back");
}

} // namespace
