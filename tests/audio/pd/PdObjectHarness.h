#pragma once

#include "audio/PdDispatcher.h"
#include "support/PdTestPatch.h"

#include <string>
#include <vector>

// Runs one of our Pd objects inside a small host patch through libpd, the way the
// application does: the test creates the object with its creation arguments, wires
// it, feeds audio block by block and reads what the object sends back.
//
// Host patch objects by index: 0 [adc~ 1 2], 1 [tabsend~ $0-capture] (what render()
// returns), 2 [r $0-ctl], 3 [list prepend 1] and 5 [list prepend 2] (both into
// 4 [s $0-out]), 6 [r $0-ctl1], 7 [r $0-ctl2], 8 [array define $0-capture 64]. The
// object under test gets index 9. The output is captured in the patch's own array, not
// read from the engine's output, which other open patches may add to.
class PdObjectHarness {
public:
    enum Host { adc = 0, capture = 1, control = 2, outletA = 3, outletB = 5, control1 = 6, control2 = 7 };
    static constexpr int object = 9;

    explicit PdObjectHarness(int sampleRate = 44100);
    ~PdObjectHarness();

    bool isOpen() const { return patch_.isOpen(); }
    int sampleRate() const { return sampleRate_; }

    // Creates the object under test from its box text ("helmholtz~ 2048 2"); false when the
    // engine refused to create it.
    bool create(const std::string& boxText);
    void connect(int source, int outlet, int sink, int inlet);

    // Sends to the host's receivers: "ctl" (left inlet), "ctl1", "ctl2".
    void sendFloat(const std::string& control, float value);
    void sendMessage(const std::string& control, const std::string& selector, const std::vector<float>& args = {});
    void sendSymbolMessage(const std::string& control, const std::string& selector, const std::string& symbol);

    // Runs the patch over the input (two channels; the second may be empty), one 64-frame block
    // at a time, delivering the patch's messages after every block. Returns what reached the
    // capture array.
    std::vector<float> render(const std::vector<float>& left, const std::vector<float>& right = {});
    std::vector<float> renderSilence(int frames);

    struct Message {
        int tick; // blocks rendered when it arrived
        std::vector<float> values; // the outlet number (1 or 2) first, then the values
    };
    // Everything that reached [s $0-out], in order.
    std::vector<Message> messages;
    // The values sent from one host outlet wrapper (1 or 2), in order.
    std::vector<float> valuesFrom(int outletWrapper) const;

    int ticksRendered() const { return ticks_; }

private:
    std::string local(const std::string& name) const;

    int sampleRate_;
    PdTestPatch patch_ { "audio/pd/patches/object_host.pd" };
    PdFunctionListener listener_;
    std::string canvas_;
    int ticks_ = 0;
};

// Console lines of the engine (posts and errors) while one of these exists.
class PdConsoleCapture {
public:
    PdConsoleCapture();
    ~PdConsoleCapture();
    // Delivers pending output first.
    std::vector<std::string> lines();
    bool contains(const std::string& line);
    void append(std::string line) { lines_.push_back(std::move(line)); }

private:
    std::vector<std::string> lines_;
};
