#pragma once

#include "audio/DeviceController.h"
#include "platform/AudioDevice.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>

// What the audio devices do, as the audio-control thread last published it: after every
// request, route change, loss and return. The window reads this, never the device, so it
// never waits on a device or a sound server.
struct AudioSnapshot {
    bool hasDevice = false; // a device is set up
    bool audioRunning = false;
    // The device's stream ended on its own and has not come back yet, and why, in the
    // musician's words (empty when the device did not say).
    bool deviceLost = false;
    QString deviceLossReason;
    // The lost stream is tried again until it is back.
    bool deviceReopening = false;
    // Why the output is off though audio was asked for (see DeviceController::outputFailure).
    QString outputFailure;
    bool inputEnabled = false;
    // Why the microphone is off though the musician has it on (see DeviceController).
    QString microphoneDropReason;
    std::optional<DeviceController::UnpairedChoice> unpairedChoice;
    // The devices on offer, as the device layer last looked.
    QStringList inputDeviceNames;
    QStringList outputDeviceNames;
    AudioPortDescription currentInputPort;
    AudioPortDescription currentOutputPort;
    double sampleRate = 0.0;
    double inputSampleRate = 0.0;
    double outputLatency = 0.0;
    double inputLatency = 0.0;
    // The number of the last request the control thread has made (see AudioService).
    quint64 requestsDone = 0;
};
