#pragma once

#include "audio/PdDispatcher.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

// Runs the application's own patch (resources/MAIN_TUNER.pd) through libpd with our Pd
// objects registered, one microphone channel in, at 48 kHz. Tests feed it signals block by
// block and read the readings it sends on "tuningDataFromPd".
class MainTunerPatchFixture : public ::testing::Test {
protected:
    static constexpr int sampleRate = 48000; // until restartAudio()

    struct Reading {
        double seconds; // input time when it arrived (end of the block that produced it)
        float cents;
        float level;
        float statisticsNote;
        float displayNote;
        float frequency;
    };

    void SetUp() override;
    void TearDown() override;

    // Feeds the microphone input, block by block, delivering the patch's messages after each block.
    void feed(const std::vector<float>& microphone);
    void feedSilence(double seconds);
    void restartAudio(int rate);

    void send(const std::string& receiver, float value);
    void sendList(const std::string& receiver, const std::vector<float>& values);
    void sendBang(const std::string& receiver);

    double secondsFed() const { return static_cast<double>(framesFed_) / rate_; }
    // Readings that arrived after the given input time.
    std::vector<Reading> readingsAfter(double seconds) const;
    // The last reading; fails the test when there is none.
    Reading lastReading() const;

    std::vector<Reading> readings;
    std::vector<std::vector<float>> malformed; // lists that were not five numbers

private:
    void* patch_ = nullptr;
    PdFunctionListener listener_;
    long long framesFed_ = 0;
    int rate_ = sampleRate;
};
