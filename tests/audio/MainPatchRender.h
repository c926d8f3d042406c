#pragma once

#include "audio/PdDispatcher.h"
#include "support/RenderedAudio.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

// Opens the application's own patch (resources/MAIN_TUNER.pd) with our Pd objects
// registered and renders it offline: a silent microphone unless one is given, stereo output, 48 kHz, one
// 64-frame block at a time, delivering the patch's messages after every block.
// Every float that the watched sources send is kept with the frame it arrived at.
class TempoSessionState;

class MainPatchRender : public ::testing::Test {
public:
    static constexpr int sampleRate = 48000;

protected:
    struct Event {
        long long frame; // frames rendered when it was delivered (end of the block that sent it)
        float value;
    };

    void SetUp() override;
    void TearDown() override;

    // Sources whose floats are kept in `events`.
    void watch(const std::string& source);

    // Renders and returns the left output channel.
    std::vector<float> render(double seconds);
    std::vector<float> renderFrames(long long frames);

    void send(const std::string& receiver, float value);
    void sendList(const std::string& receiver, const std::vector<float>& values);
    void sendBang(const std::string& receiver);
    void sendSymbol(const std::string& receiver, const std::string& symbol);

    long long framesRendered() const { return frames_; }
    std::vector<float> valuesFrom(const std::string& source) const;

    std::map<std::string, std::vector<Event>> events;

    // The microphone: played round and round into the patch's input while set (silence
    // otherwise).
    std::vector<float> microphone;

    // A tempo session for abl_link~: when set, its state and each block's host time
    // (nanoseconds, from the frames rendered) are published before every block.
    TempoSessionState* tempoSession = nullptr;
    uint64_t hostTimeNow() const;

private:
    void* patch_ = nullptr;
    PdFunctionListener listener_;
    long long frames_ = 0;
};
