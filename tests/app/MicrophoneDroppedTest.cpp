// A microphone that will not open beside the output: the stream runs output only, and the
// musician is told where they look: an alert over the window, and the tuner says why it
// hears nothing. Switching the microphone on once it opens brings the tuner back.
#include "audio/AudioService.h"
#include "model/Settings.h"
#include "platform/DrivenAudioDevice.h"
#include "support/MicrophoneStepAudio.h"
#include "support/RecordingAlertPresenter.h"
#include "support/ScreenshotPath.h"
#include "support/SettledAudio.h"
#include "tuner/TunerToneGeneratorViewController.h"

#include <QCoreApplication>
#include <QLabel>
#include <gtest/gtest.h>
#include <memory>

namespace {

const QString refusal = QStringLiteral("Invalid number of channels");

class MicrophoneDroppedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        made = setUpAudioByTheMicrophoneStep([](DrivenAudioDevice& device) { device.dropInputOnStart(refusal); });
        ASSERT_NE(*made, nullptr);
    }
    void TearDown() override
    {
        // The process's audio service is left with its microphone on.
        if (*made) {
            (*made)->dropInputOnStart({});
            audio.enableInput();
            settleAudio();
        }
        EXPECT_TRUE(audio.microphoneDropReason().isEmpty());
        audio.stopAudio();
        settleAudio();
    }

    AudioService& audio = AudioService::sharedInstance();
    std::shared_ptr<DrivenAudioDevice*> made;
    RecordingAlertPresenter presenter;
};

TEST_F(MicrophoneDroppedTest, TheAlertAndTheTunerSayWhyAndTheTunerComesBackWithTheMicrophone)
{
    DrivenAudioDevice* device = *made;
    EXPECT_TRUE(audio.isAudioRunning()) << "the output runs alone";
    EXPECT_FALSE(device->isInputEnabled());
    ASSERT_EQ(presenter.alerts.size(), 1u);
    EXPECT_EQ(presenter.alerts[0].title, "Microphone Unavailable");
    EXPECT_TRUE(presenter.alerts[0].message.contains(refusal)) << presenter.alerts[0].message.toStdString();
    EXPECT_TRUE(Settings::shared().bAudioIn.value()) << "the musician's choice stays";

    TunerToneGeneratorViewController tuner;
    tuner.resize(400, 700);
    tuner.show();
    QCoreApplication::processEvents();
    settleAudio();
    ASSERT_TRUE(tuner.microphoneStateLabel->isVisible());
    EXPECT_TRUE(tuner.microphoneStateLabel->text().contains(refusal))
        << tuner.microphoneStateLabel->text().toStdString();
    tuner.grab().save(screenshotPath(QStringLiteral("tuner"), QStringLiteral("microphone-dropped")));

    // Started again (the application active again): no second alert for the same reason.
    audio.stopAudio();
    settleAudio();
    audio.startAudio();
    settleAudio();
    QCoreApplication::processEvents();
    settleAudio();
    EXPECT_EQ(presenter.alerts.size(), 1u);
    EXPECT_TRUE(tuner.microphoneStateLabel->isVisible());

    // The musician turns the microphone off: their choice, nothing to explain.
    audio.disableInput();
    settleAudio();
    Settings::shared().bAudioIn.setValue(false);
    EXPECT_FALSE(tuner.microphoneStateLabel->isVisible());
    Settings::shared().bAudioIn.setValue(true);

    // Once the microphone opens, switching it on brings the tuner back.
    device->dropInputOnStart({});
    audio.enableInput();
    settleAudio();
    EXPECT_TRUE(device->isInputEnabled());
    EXPECT_FALSE(tuner.microphoneStateLabel->isVisible());
    EXPECT_EQ(presenter.alerts.size(), 1u);
}

} // namespace
