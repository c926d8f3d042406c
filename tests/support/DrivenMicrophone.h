#pragma once

#include "audio/AudioService.h"
#include "audio/PdDispatcher.h"
#include "platform/DrivenAudioDevice.h"
#include "support/FakeTempoSession.h"
#include "support/SettledAudio.h"

#include <QtGlobal>
#include <gtest/gtest.h>
#include <memory>

// The process's audio service on a driven device with the application's own patch: the
// test plays into the microphone that the tuner and the recorder hear.
struct DrivenMicrophone {
    // Call with ASSERT_NO_FATAL_FAILURE.
    void start()
    {
        qputenv("VELTORO_RESOURCES", VELTORO_SOURCE_RESOURCES);
        audio.setDeviceFactory([this](const AudioStreamDescription& description, const AudioDeviceOptions& options) {
            auto made = std::make_unique<DrivenAudioDevice>(description, options);
            made->setMaximumFramesPerCallback(8192);
            device = made.get();
            return made;
        });
        audio.setTempoSession(std::make_unique<FakeTempoSession>());
        audio.setupPd();
        ASSERT_TRUE(audio.isPatchOpen());
        audio.setupAudio(true);
        ASSERT_NO_FATAL_FAILURE(settleAudio());
        ASSERT_NE(device, nullptr);
    }
    // The factory pointed into this object: later devices are driven ones of their own.
    void stop()
    {
        audio.stopAudio();
        audio.setDeviceFactory([](const AudioStreamDescription& description, const AudioDeviceOptions& options) {
            return std::make_unique<DrivenAudioDevice>(description, options);
        });
        settleAudio();
        PdDispatcher::shared().poll();
        qunsetenv("VELTORO_RESOURCES");
    }

    AudioService& audio = AudioService::sharedInstance();
    DrivenAudioDevice* device = nullptr;
};
