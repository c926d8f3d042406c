#pragma once

#include "platform/AudioDevice.h"

#include <QObject>

// Watches the microphone's sample rate after route changes and reports a rate too
// low for good tuning, once per microphone port. The audio side only reports; the
// application words the warning and offers the choices.
//
// Main thread.
class LowSampleRateMonitor : public QObject {
    Q_OBJECT
public:
    // Rates up to this one are reported.
    static constexpr double highestLowRate = 16000.0;

    explicit LowSampleRateMonitor(QObject* parent = nullptr);

    // Checks the device's current microphone. A port that has been reported once is
    // not reported again, whatever its rate later (a reconnected headset).
    void check(const AudioDevice* device);
    // The same, from what the device reported: its microphone's rate and port.
    void check(double inputSampleRate, const AudioPortDescription& port);

    // The port of the last report (empty before the first).
    const AudioPortDescription& lastInputPortDescription() const { return lastInputPortDescription_; }

signals:
    // The microphone in use runs at `sampleRate`, too low for good tuning.
    void lowSampleRate(double sampleRate, const AudioPortDescription& port);

private:
    AudioPortDescription lastInputPortDescription_;
};
