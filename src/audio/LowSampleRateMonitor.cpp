/*
 * Reports a microphone rate at or below highestLowRate through lowSampleRate, and remembers the
 * reported port so that the same port is not reported twice in a row.
 */
#include "audio/LowSampleRateMonitor.h"

LowSampleRateMonitor::LowSampleRateMonitor(QObject* parent)
    : QObject(parent)
{
}

void LowSampleRateMonitor::check(const AudioDevice* device)
{
    if (!device)
        return;
    const double rate = device->inputSampleRate();
    if (rate > highestLowRate)
        return;
    check(rate, device->currentInputPort());
}

void LowSampleRateMonitor::check(double inputSampleRate, const AudioPortDescription& port)
{
    if (inputSampleRate > highestLowRate)
        return;
    // Only the last reported port's name is compared, and an invalid port is never reported.
    if (!port.isValid() || port.name == lastInputPortDescription_.name)
        return;
    lastInputPortDescription_ = port;
    emit lowSampleRate(inputSampleRate, port);
}
