#pragma once

#include <string>
#include <vector>

// One atom of a message from the patch: a number or a symbol.
struct PdAtom {
    bool isSymbol = false;
    float number = 0.0f;
    std::string symbol;
};

// Receives the patch's messages from the sources it is registered for with
// PdDispatcher::addListener. Calls come on the main thread. A listener that is
// destroyed while registered unregisters itself and is never called again.
class PdListener {
public:
    PdListener() = default;
    PdListener(const PdListener&) = delete;
    PdListener& operator=(const PdListener&) = delete;
    virtual ~PdListener();

    virtual void receiveBang(const std::string& source) { (void)source; }
    virtual void receiveFloat(float value, const std::string& source) { (void)value, (void)source; }
    virtual void receiveSymbol(const std::string& symbol, const std::string& source) { (void)symbol, (void)source; }
    // Lists whose atoms are all numbers.
    virtual void receiveList(const std::vector<float>& list, const std::string& source) { (void)list, (void)source; }
    // Any other message, and lists holding symbols (selector "list").
    virtual void receiveMessage(
        const std::string& selector, const std::vector<PdAtom>& atoms, const std::string& source)
    {
        (void)selector, (void)atoms, (void)source;
    }
};
