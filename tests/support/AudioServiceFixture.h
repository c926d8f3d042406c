#pragma once

#include "audio/AudioService.h"
#include "platform/DrivenAudioDevice.h"
#include "support/FakeTempoSession.h"
#include "support/SettledAudio.h"

#include <gtest/gtest.h>
#include <vector>

// The process's AudioService on a driven device and a fake tempo session, with the
// test stand-in of the main patch (tests/audio/resources/MAIN_TUNER.pd), whose
// microphone goes straight to the output and whose playback array exists only during
// the test. The device lives on the service's control thread: a test changes it only
// while that thread is idle (after settleAudio), and drives its cycles from its own thread.
class AudioServiceFixture : public ::testing::Test {
protected:
    static constexpr double latencySeconds = 0.01;

    void SetUp() override;
    void TearDown() override;

    // One render cycle with `frames` frames of input; returns the output.
    std::vector<float> cycle(
        const std::vector<float>& input, uint64_t hostTime, int inputChannels = 1, int outputChannels = 1);
    // A rising ramp, continuing from `from`, that never repeats within a test.
    static std::vector<float> ramp(int frames, int from);

    AudioService& service = AudioService::sharedInstance();
    DrivenAudioDevice* device = nullptr;
    FakeTempoSession* session = nullptr;
    int maximumFrames = 8192;
};
