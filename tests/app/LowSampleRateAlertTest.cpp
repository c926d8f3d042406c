// The warning about a low-rate microphone, as the user sees it after a route change.
#include "app/LowSampleRateAlert.h"

#include "audio/LowSampleRateMonitor.h"
#include "platform/DrivenAudioDevice.h"
#include "support/RecordingAlertPresenter.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <vector>

namespace {

TEST(LowSampleRateAlert, LowRateMicrophonesRaiseOneAlertPerPort)
{
    using Type = AudioPortDescription::Type;
    DrivenAudioDevice device(AudioStreamDescription {}, AudioDeviceOptions {});
    // Wired as the audio service wires its monitor: checked after the route change.
    LowSampleRateMonitor monitor;
    // Queued, so check runs only when the event loop runs, in the processEvents call after each
    // route change. Without that call no alert would appear.
    QObject::connect(
        &device, &AudioDevice::deviceChanged, &monitor, [&] { monitor.check(&device); }, Qt::QueuedConnection);
    // Yes runs this lambda, which turns the device's input off.
    const LowSampleRateAlert wording(monitor, [&device] { device.setInputEnabled(false, nullptr); });
    RecordingAlertPresenter presenter;

    struct Step {
        AudioPortDescription port;
        double rate;
        const char* expectedTitle; // "" for no alert
        std::size_t actions;
    };
    // The first headset route at 16000 raises a two-action alert. The same port again raises none.
    // The USB mic at 16001 raises none, so the limit lies between 16000 and 16001. The same mic at
    // 8000 later raises a one-action alert, so a port that once passed can still warn.
    const Step steps[] = {
        { { "Headset", Type::BluetoothHandsFree }, 16000, "Lower Quality Microphone Detected (Samplerate 16000)", 2 },
        { { "Headset", Type::BluetoothHandsFree }, 16000, "", 0 }, // same port again
        { { "USB Mic", Type::Wired }, 16001, "", 0 },
        { { "USB Mic", Type::Wired }, 8000, "Lower Quality Microphone Detected (Samplerate 8000)", 1 },
    };
    for (const Step& step : steps) {
        // Cleared so each step counts only the alerts its own route change raised.
        presenter.alerts.clear();
        device.setInputRoute(step.port, step.rate); // posts a route change
        QCoreApplication::processEvents();
        // An empty expected title means no alert is expected; only its first character is checked.
        if (!*step.expectedTitle) {
            EXPECT_TRUE(presenter.alerts.empty()) << step.port.name.toStdString() << " " << step.rate;
            continue;
        }
        ASSERT_EQ(presenter.alerts.size(), 1u) << step.port.name.toStdString() << " " << step.rate;
        const Alert& alert = presenter.alerts[0];
        EXPECT_EQ(alert.title.toStdString(), step.expectedTitle);
        ASSERT_EQ(alert.actions.size(), step.actions);
        if (step.actions == 2) {
            EXPECT_EQ(alert.message.toStdString(),
                "Would you like to disable microphone input to allow for better "
                "audio output? This will disable the tuner.");
            EXPECT_EQ(alert.actions[0].title, "No");
            EXPECT_EQ(alert.actions[0].style, Alert::ActionStyle::Cancel);
            EXPECT_EQ(alert.actions[1].title, "Yes");
            // Calls the Yes handler directly; it runs the lambda passed to the alert's wording.
            alert.actions[1].handler();
            EXPECT_FALSE(device.isInputEnabled()) << "Yes turns the microphone off";
        } else {
            EXPECT_EQ(alert.message.toStdString(), "Tuning quality and accuracy may suffer.");
            EXPECT_EQ(alert.actions[0].title, "Ok");
            EXPECT_EQ(alert.actions[0].style, Alert::ActionStyle::Cancel);
        }
    }
}

} // namespace
