/*
 * Turns each low-sample-rate report from the monitor into an alert that the current presenter
 * shows. The destructor drops the connection, so no later report reaches a destroyed object.
 */
#include "app/LowSampleRateAlert.h"

#include "audio/LowSampleRateMonitor.h"

LowSampleRateAlert::LowSampleRateAlert(LowSampleRateMonitor& monitor, std::function<void()> disableInput)
    : disableInput_(std::move(disableInput))
{
    connection_ = QObject::connect(
        &monitor, &LowSampleRateMonitor::lowSampleRate, [this](double sampleRate, const AudioPortDescription& port) {
            // disableInput_ is passed as a copy, so the stored action is still there for any later
            // report.
            AlertPresenter::current().present(alert(sampleRate, port, disableInput_));
        });
}

LowSampleRateAlert::~LowSampleRateAlert() { QObject::disconnect(connection_); }

Alert LowSampleRateAlert::alert(double sampleRate, const AudioPortDescription& port, std::function<void()> disableInput)
{
    Alert alert;
    // %.0f rounds to a whole number: a rate of 15999.6 gives "Samplerate 16000".
    alert.title = QString::asprintf("Lower Quality Microphone Detected (Samplerate %.0f)", sampleRate);
    if (port.isBluetooth()) {
        alert.message = QStringLiteral("Would you like to disable microphone input to allow for better audio output? "
                                       "This will disable the tuner.");
        alert.actions.push_back({ QStringLiteral("No"), Alert::ActionStyle::Cancel, {} });
        // Only "Yes" carries the action; "No" has an empty one and just closes the alert.
        alert.actions.push_back({ QStringLiteral("Yes"), Alert::ActionStyle::Default, std::move(disableInput) });
    } else {
        alert.message = QStringLiteral("Tuning quality and accuracy may suffer.");
        alert.actions.push_back({ QStringLiteral("Ok"), Alert::ActionStyle::Cancel, {} });
    }
    return alert;
}
