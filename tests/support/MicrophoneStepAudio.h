#pragma once

#include "app/AppLifecycleService.h"
#include "audio/AudioService.h"
#include "model/Settings.h"
#include "platform/DrivenAudioDevice.h"
#include "support/FakeTempoSession.h"
#include "support/SettledAudio.h"

#include <QCoreApplication>
#include <functional>
#include <memory>

// The process's audio service set up by the microphone step (the stand-in permission is
// "granted"), with the microphone switched on, on driven devices: `prepare` readies each
// one made before it starts. Returns where the last device made is kept. The factory
// outlives the test in the process's audio service: it keeps no reference to the test's
// own variables.
inline std::shared_ptr<DrivenAudioDevice*> setUpAudioByTheMicrophoneStep(
    std::function<void(DrivenAudioDevice&)> prepare = {})
{
    auto made = std::make_shared<DrivenAudioDevice*>(nullptr);
    AudioService& audio = AudioService::sharedInstance();
    audio.setDeviceFactory(
        [made, prepare](const AudioStreamDescription& description, const AudioDeviceOptions& options) {
            auto device = std::make_unique<DrivenAudioDevice>(description, options);
            if (prepare)
                prepare(*device);
            *made = device.get();
            return device;
        });
    audio.setTempoSession(std::make_unique<FakeTempoSession>());
    audio.setupPd();
    Settings::shared().bAudioIn.setValue(true);
    // The microphone step sets audio up on the loop.
    AppLifecycleService::requestMicrophonePermission();
    QCoreApplication::processEvents();
    // The device is made on the audio service's control thread.
    settleAudio();
    return made;
}
