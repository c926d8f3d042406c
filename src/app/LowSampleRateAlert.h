#pragma once

#include "platform/AlertPresenter.h"
#include "platform/AudioDevice.h"

#include <QMetaObject>
#include <functional>

class LowSampleRateMonitor;

// Warns the user about a microphone the audio side reports as too slow for good
// tuning. A Bluetooth headset gets the choice to switch the microphone off (the
// stored input setting stays as it is); any other microphone gets a plain warning.
class LowSampleRateAlert {
public:
    // `disableInput` is what "Yes" does.
    LowSampleRateAlert(LowSampleRateMonitor& monitor, std::function<void()> disableInput);
    ~LowSampleRateAlert();
    LowSampleRateAlert(const LowSampleRateAlert&) = delete;
    LowSampleRateAlert& operator=(const LowSampleRateAlert&) = delete;

    // The alert for a microphone on `port` at `sampleRate`.
    static Alert alert(double sampleRate, const AudioPortDescription& port, std::function<void()> disableInput);

private:
    std::function<void()> disableInput_;
    QMetaObject::Connection connection_;
};
