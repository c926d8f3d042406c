#pragma once

#include "audio/PdSender.h"

#include <mutex>
#include <string>
#include <vector>

// Records every message sent to the patch, in order. Installing it (install())
// makes it the process's current sender until it is destroyed. The file player hands a
// file over on a worker thread: senders may record from any thread, and a test reads
// `messages` once the file player is done.
class RecordingPdSender : public PdSender {
public:
    enum class Kind { Bang, Float, Symbol, List, Array };
    struct Message {
        Kind kind;
        std::string receiver;
        std::vector<float> values; // the float, the list or the array samples
        std::string symbol;
        int offset = 0;
    };

    RecordingPdSender() = default;
    ~RecordingPdSender() override;
    void install();

    bool sendBang(const std::string& receiver) override;
    bool sendFloat(float value, const std::string& receiver) override;
    bool sendSymbol(const std::string& symbol, const std::string& receiver) override;
    bool sendList(const std::vector<float>& list, const std::string& receiver) override;
    bool copyArray(const float* samples, int count, const std::string& arrayName, int offset) override;

    std::vector<Message> messages;
    // Array writes after this many are refused, as an array that could not grow refuses
    // them (-1: every one is taken). Set before a file is handed over.
    int arrayWritesTaken = -1;

    // The receivers in the order they were sent to.
    std::vector<std::string> receivers() const;
    // The messages sent to one receiver, in order.
    std::vector<Message> to(const std::string& receiver) const;
    void clear() { messages.clear(); }

private:
    void record(Message message);

    bool installed_ = false;
    int arrayWrites_ = 0;
    std::mutex mutex_;
};
