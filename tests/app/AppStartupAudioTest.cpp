// What the start of audio wires up beside the device: the warning about low-rate
// microphones reaches the user, and its "Yes" switches the audio service's input off.
#include "app/AppLifecycleService.h"
#include "app/VeltoroAppDelegate.h"
#include "audio/AudioService.h"
#include "model/Settings.h"
#include "platform/AlertPresenter.h"
#include "platform/DrivenAudioDevice.h"
#include "support/MicrophoneStepAudio.h"
#include "support/RecordingAlertPresenter.h"
#include "support/SettledAudio.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <gtest/gtest.h>
#include <memory>

namespace {

TEST(AppStartupAudio, ALowRateHeadsetIsOfferedTheMicrophoneSwitch)
{
    // The musician's choice of input, whatever an earlier test of the process left.
    const bool audioInBefore = Settings::shared().bAudioIn.value();
    Settings::shared().bAudioIn.setValue(true);
    const auto restore = qScopeGuard([audioInBefore] { Settings::shared().bAudioIn.setValue(audioInBefore); });

    const auto device = setUpAudioByTheMicrophoneStep();
    ASSERT_NE(*device, nullptr);
    ASSERT_TRUE((*device)->isInputEnabled());

    RecordingAlertPresenter presenter;
    (*device)->setInputRoute({ "Startup Headset", AudioPortDescription::Type::BluetoothA2DP }, 8000);
    QCoreApplication::processEvents();
    settleAudio();
    ASSERT_EQ(presenter.alerts.size(), 1u);
    EXPECT_EQ(presenter.alerts[0].title, "Lower Quality Microphone Detected (Samplerate 8000)");
    ASSERT_EQ(presenter.alerts[0].actions.size(), 2u);
    presenter.alerts[0].actions[1].handler();
    settleAudio();
    EXPECT_FALSE((*device)->isInputEnabled());
    AudioService::sharedInstance().stopAudio();
    settleAudio();
}

} // namespace
