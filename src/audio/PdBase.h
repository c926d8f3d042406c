#pragma once

#include "audio/PdSender.h"

#include <atomic>
#include <string>

// The embedded Pure Data engine (libpd, one instance per process).
//
// Every send takes the engine's one global lock, so it lands between two audio
// blocks, in call order. Messages from the patch are queued by the engine and
// delivered on the main thread by PdDispatcher. openAudio and computeAudio also run on
// the thread that drives the audio device.
class PdBase : public PdSender {
public:
    static PdBase& shared();

    // Starts the engine once (queued messages, print output to the log); later calls do nothing.
    void initialize();
    bool isInitialized() const { return initialized_; }

    bool sendBang(const std::string& receiver) override;
    bool sendFloat(float value, const std::string& receiver) override;
    bool sendSymbol(const std::string& symbol, const std::string& receiver) override;
    bool sendList(const std::vector<float>& list, const std::string& receiver) override;
    bool copyArray(const float* samples, int count, const std::string& arrayName, int offset) override;

    // Size of a named array, or a negative number when there is none.
    int arraySize(const std::string& arrayName);
    bool readArray(float* destination, int count, const std::string& arrayName, int offset);
    bool receiverExists(const std::string& receiver);

    // Opens a patch file; returns a handle for closePatch, or nullptr on failure.
    void* openPatch(const std::string& fileName, const std::string& directory);
    void closePatch(void* handle);

    static int blockSize();
    bool openAudio(int inputChannels, int outputChannels, int sampleRate);
    void computeAudio(bool on);
    // Runs ticks of blockSize() frames; interleaved float buffers. Real-time safe.
    bool processFloat(int ticks, const float* input, float* output);

private:
    PdBase() = default;
    bool fitsArray(const std::string& arrayName, int count, int offset);
    // Set once on the main thread; the device's thread reads it when it switches processing.
    std::atomic<bool> initialized_ { false };
};
