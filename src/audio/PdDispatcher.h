#pragma once

#include "audio/PdListener.h"

#include <QObject>
#include <QTimer>
#include <functional>
#include <map>
#include <string>
#include <vector>

class QSocketNotifier;

// Delivers the patch's queued messages to listeners on the main thread.
//
// Listeners are kept in order per source name: the first listener of a name
// subscribes it in the engine, the last one removed unsubscribes it, and a
// listener registered twice is called twice. While polling, a repeating precise
// 20 ms timer polls the engine's queue as long as messages come; once the queue
// has stayed empty for half a second the timer rests, and the next message the
// engine queues (on the render thread or on this one) wakes it at once, so the
// main thread sleeps while the patch says nothing. (The engine's print lines wake
// nothing: they come with the next message.) poll() can also be called directly.
class PdDispatcher : public QObject {
    Q_OBJECT
public:
    static constexpr int pollIntervalMs = 20;
    // Empty polls in a row after which the timer rests.
    static constexpr int emptyPollsBeforeRest = 25;

    // The process's dispatcher (the engine has one message queue).
    static PdDispatcher& shared();

    void addListener(PdListener* listener, const std::string& source);
    void removeListener(PdListener* listener, const std::string& source);
    // Removes a listener from every source it is registered for.
    void removeAllListeners(PdListener* listener);
    int listenerCount(const std::string& source) const;

    void startPolling();
    void stopPolling();
    bool isPolling() const { return pollingStarted_; }
    // Whether the timer runs now: false before polling starts, after it stops and while
    // it rests.
    bool isAwake() const { return timer_.isActive(); }

    // Delivers every queued message now, in the order the engine sent them.
    void poll();

    // Called by the engine's hooks during poll().
    void deliverBang(const char* source);
    void deliverFloat(const char* source, float value);
    void deliverSymbol(const char* source, const char* symbol);
    void deliverList(const char* source, std::vector<PdAtom> atoms);
    void deliverMessage(const char* source, const char* selector, std::vector<PdAtom> atoms);

private:
    PdDispatcher();
    ~PdDispatcher() override;

    struct Subscription {
        void* binding = nullptr;
        std::vector<PdListener*> listeners;
    };

    void forEachListener(const std::string& source, const std::function<void(PdListener*)>& call);
    // Drains the queue; the number of messages delivered.
    int drain();
    void rest();
    void wake();

    std::map<std::string, Subscription> sources_;
    QTimer timer_;
    QSocketNotifier* wakeNotifier_ = nullptr;
    bool polling_ = false;
    bool pollingStarted_ = false;
    int delivered_ = 0;
    int emptyPolls_ = 0;
};

// A listener made of functions, for code that would rather not subclass.
class PdFunctionListener : public PdListener {
public:
    std::function<void(float, const std::string&)> onFloat;
    std::function<void(const std::vector<float>&, const std::string&)> onList;
    std::function<void(const std::string&)> onBang;
    std::function<void(const std::string&, const std::string&)> onSymbol;
    std::function<void(const std::string&, const std::vector<PdAtom>&, const std::string&)> onMessage;

    void receiveFloat(float value, const std::string& source) override
    {
        if (onFloat)
            onFloat(value, source);
    }
    void receiveList(const std::vector<float>& list, const std::string& source) override
    {
        if (onList)
            onList(list, source);
    }
    void receiveBang(const std::string& source) override
    {
        if (onBang)
            onBang(source);
    }
    void receiveSymbol(const std::string& symbol, const std::string& source) override
    {
        if (onSymbol)
            onSymbol(symbol, source);
    }
    void receiveMessage(
        const std::string& selector, const std::vector<PdAtom>& atoms, const std::string& source) override
    {
        if (onMessage)
            onMessage(selector, atoms, source);
    }
};
