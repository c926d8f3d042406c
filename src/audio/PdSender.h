#pragma once

#include <string>
#include <vector>

// Everything the application sends to the patch goes through a PdSender. The
// real one is the engine (PdBase); tests install a recording one.
class PdSender {
public:
    virtual ~PdSender() = default;

    // Each returns false when the engine has no receiver of that name (the message is dropped).
    virtual bool sendBang(const std::string& receiver) = 0;
    virtual bool sendFloat(float value, const std::string& receiver) = 0;
    virtual bool sendSymbol(const std::string& symbol, const std::string& receiver) = 0;
    virtual bool sendList(const std::vector<float>& list, const std::string& receiver) = 0;
    // Copies samples into a named array at an offset; writes nothing when they do not fit.
    virtual bool copyArray(const float* samples, int count, const std::string& arrayName, int offset) = 0;

    // The process's current sender: the engine, unless a test installed another.
    static PdSender& current();
    // Installs a sender (main thread only); nullptr restores the engine.
    static void setCurrent(PdSender* sender);
};
