/*
 * Moves the messages the patch sends from the engine's queue to registered listeners on the main
 * thread, and lets the polling timer sleep while the patch is quiet. The constructor points the
 * queued layer's delivery hooks at this dispatcher, then wraps the engine-side hooks so that each
 * queued message also writes to an eventfd while the dispatcher rests. poll() drains the queue;
 * the engine calls onBang and its siblings, which go through the deliver methods and
 * forEachListener to the listeners bound to that source. After a run of empty polls the timer
 * stops, and the eventfd's notifier restarts it through wake().
 */
#include "audio/PdDispatcher.h"

#include "audio/PdBase.h"
#include "platform/Log.h"

#include <QSocketNotifier>
#include <algorithm>
#include <atomic>
#include <sys/eventfd.h>
#include <unistd.h>
#include <z_libpd.h>
#include <z_queued.h>

// The engine's hooks for messages the patch sends: after libpd_queued_init they are the
// queued layer's own, which write each message into its queue (z_hooks.h, not installed).
extern "C" {
// Read once in the constructor, after initialization, to keep the queued layer's writers before
// the wrappers replace them.
extern t_libpd_banghook libpd_banghook;
extern t_libpd_floathook libpd_floathook;
extern t_libpd_symbolhook libpd_symbolhook;
extern t_libpd_listhook libpd_listhook;
extern t_libpd_messagehook libpd_messagehook;
}

namespace {

// The rest and its wake-up, shared with whichever thread runs the patch.
std::atomic<bool> dispatcherResting { false };
// Stays -1 when eventfd fails; wakeDispatcher then never writes, because rest() raises the flag
// only when a notifier exists.
int wakeDescriptor = -1;

// The relaxed load lets the usual awake case skip the read-modify-write, and the exchange lets
// only one of several callers see true and write.
void wakeDispatcher()
{
    // Once per rest: an atomic test and one write to an event descriptor, which never
    // blocks and allocates nothing, so the render thread may do it.
    if (dispatcherResting.load(std::memory_order_relaxed) && dispatcherResting.exchange(false)) {
        const uint64_t one = 1;
        // The value written does not matter: wake() reads and discards the counter, and the write
        // only makes the descriptor readable.
        [[maybe_unused]] const ssize_t written = ::write(wakeDescriptor, &one, sizeof one);
    }
}

// The queued layer's own hooks, saved so the wrappers below can call them first.
t_libpd_banghook queueBang = nullptr;
t_libpd_floathook queueFloat = nullptr;
t_libpd_symbolhook queueSymbol = nullptr;
t_libpd_listhook queueList = nullptr;
t_libpd_messagehook queueMessage = nullptr;

// Each queues the message as the engine would, then wakes a resting dispatcher.
void queueAndWakeBang(const char* source)
{
    // Queued before waking, so the drain that the wake-up starts already finds the message.
    queueBang(source);
    wakeDispatcher();
}
void queueAndWakeFloat(const char* source, float value)
{
    queueFloat(source, value);
    wakeDispatcher();
}
void queueAndWakeSymbol(const char* source, const char* symbol)
{
    queueSymbol(source, symbol);
    wakeDispatcher();
}
void queueAndWakeList(const char* source, int argc, t_atom* argv)
{
    queueList(source, argc, argv);
    wakeDispatcher();
}
void queueAndWakeMessage(const char* source, const char* selector, int argc, t_atom* argv)
{
    queueMessage(source, selector, argc, argv);
    wakeDispatcher();
}

// Turns engine atoms into PdAtom values: a symbol sets isSymbol and symbol, a float sets number,
// and an atom of any other type becomes the number 0.
std::vector<PdAtom> atomsOf(int argc, t_atom* argv)
{
    std::vector<PdAtom> atoms;
    atoms.reserve(static_cast<size_t>(argc));
    for (int i = 0; i < argc; ++i) {
        t_atom* a = argv + i;
        PdAtom atom;
        if (libpd_is_symbol(a)) {
            atom.isSymbol = true;
            atom.symbol = libpd_get_symbol(a);
        } else {
            atom.number = libpd_is_float(a) ? libpd_get_float(a) : 0.0f;
        }
        atoms.push_back(std::move(atom));
    }
    return atoms;
}

// Called on the main thread from inside libpd_queued_receive_pd_messages, during drain(); each
// forwards to the shared dispatcher.
void onBang(const char* source) { PdDispatcher::shared().deliverBang(source); }
void onFloat(const char* source, float value) { PdDispatcher::shared().deliverFloat(source, value); }
void onSymbol(const char* source, const char* symbol) { PdDispatcher::shared().deliverSymbol(source, symbol); }
void onList(const char* source, int argc, t_atom* argv)
{
    PdDispatcher::shared().deliverList(source, atomsOf(argc, argv));
}
void onMessage(const char* source, const char* selector, int argc, t_atom* argv)
{
    PdDispatcher::shared().deliverMessage(source, selector, atomsOf(argc, argv));
}

} // namespace

namespace {
PdDispatcher* theDispatcher = nullptr;
}

// A listener destroyed before any dispatcher exists has nothing to unregister, and no dispatcher
// is created just for it.
PdListener::~PdListener()
{
    if (theDispatcher)
        theDispatcher->removeAllListeners(this);
}

PdDispatcher& PdDispatcher::shared()
{
    // Never destroyed: listeners with static lifetime may unregister at exit.
    if (!theDispatcher)
        theDispatcher = new PdDispatcher;
    return *theDispatcher;
}

PdDispatcher::PdDispatcher()
{
    // initialize() runs libpd_queued_init, so the engine-side hooks read below already point at
    // the queued layer's writers.
    PdBase::shared().initialize();
    libpd_set_queued_banghook(onBang);
    libpd_set_queued_floathook(onFloat);
    libpd_set_queued_symbolhook(onSymbol);
    libpd_set_queued_listhook(onList);
    libpd_set_queued_messagehook(onMessage);
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(pollIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &PdDispatcher::poll);

    // Non-blocking, so a write from the render thread never waits and the read in wake() never
    // stalls.
    wakeDescriptor = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeDescriptor < 0) {
        // Without a way to be woken the timer never rests.
        qCWarning(lcAudio) << "PdDispatcher: no event descriptor, polling without rest";
        return;
    }
    wakeNotifier_ = new QSocketNotifier(wakeDescriptor, QSocketNotifier::Read, this);
    connect(wakeNotifier_, &QSocketNotifier::activated, this, &PdDispatcher::wake);
    // The wrappers are installed only once the notifier exists; otherwise the engine writes
    // straight to the queue and the timer never rests.
    queueBang = libpd_banghook;
    queueFloat = libpd_floathook;
    queueSymbol = libpd_symbolhook;
    queueList = libpd_listhook;
    queueMessage = libpd_messagehook;
    libpd_set_banghook(queueAndWakeBang);
    libpd_set_floathook(queueAndWakeFloat);
    libpd_set_symbolhook(queueAndWakeSymbol);
    libpd_set_listhook(queueAndWakeList);
    libpd_set_messagehook(queueAndWakeMessage);
}

PdDispatcher::~PdDispatcher() = default;

// A null listener or an empty name is ignored. The engine binding is made only when the source has
// none yet, so if libpd_bind returned null, the next add for that name tries again.
void PdDispatcher::addListener(PdListener* listener, const std::string& source)
{
    if (!listener || source.empty())
        return;
    Subscription& subscription = sources_[source];
    if (!subscription.binding)
        subscription.binding = libpd_bind(source.c_str());
    subscription.listeners.push_back(listener);
}

// Removes the earliest registration only. A source left with no listener releases its binding and
// drops its entry, so a later add binds afresh.
void PdDispatcher::removeListener(PdListener* listener, const std::string& source)
{
    auto it = sources_.find(source);
    if (it == sources_.end())
        return;
    auto& listeners = it->second.listeners;
    auto found = std::find(listeners.begin(), listeners.end(), listener);
    if (found == listeners.end())
        return;
    listeners.erase(found);
    if (listeners.empty()) {
        if (it->second.binding)
            libpd_unbind(it->second.binding);
        sources_.erase(it);
    }
}

// Drops every registration of the listener, duplicates included, and erases sources left empty
// through the iterator that erase returns.
void PdDispatcher::removeAllListeners(PdListener* listener)
{
    for (auto it = sources_.begin(); it != sources_.end();) {
        auto& listeners = it->second.listeners;
        listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
        if (listeners.empty()) {
            if (it->second.binding)
                libpd_unbind(it->second.binding);
            it = sources_.erase(it);
        } else {
            ++it;
        }
    }
}

int PdDispatcher::listenerCount(const std::string& source) const
{
    auto it = sources_.find(source);
    return it == sources_.end() ? 0 : static_cast<int>(it->second.listeners.size());
}

// A restart begins awake, with the empty count at zero. Clearing the flag here and in stopPolling
// means the render thread writes nothing while stopped.
void PdDispatcher::startPolling()
{
    pollingStarted_ = true;
    emptyPolls_ = 0;
    dispatcherResting = false;
    timer_.start();
}

void PdDispatcher::stopPolling()
{
    pollingStarted_ = false;
    dispatcherResting = false;
    timer_.stop();
}

void PdDispatcher::poll()
{
    // Any message delivered resets the run of empty polls; the 25th empty poll in a row calls
    // rest().
    if (drain() > 0)
        emptyPolls_ = 0;
    else if (++emptyPolls_ >= emptyPollsBeforeRest)
        rest();
}

int PdDispatcher::drain()
{
    // The engine reads its queue into one static buffer: a nested poll (a listener
    // that spins an event loop) would overwrite the messages still being delivered.
    if (polling_)
        return 0;
    // delivered_ is counted by the deliver methods, which the engine calls from inside
    // libpd_queued_receive_pd_messages.
    polling_ = true;
    delivered_ = 0;
    libpd_queued_receive_pd_messages();
    polling_ = false;
    return delivered_;
}

void PdDispatcher::rest()
{
    // Resting needs a started dispatcher, a notifier to wake it and a running timer; otherwise
    // polling goes on as before.
    if (!pollingStarted_ || !wakeNotifier_ || !timer_.isActive())
        return;
    // The timer stops before the flag goes up, so a wake-up that follows finds the timer stopped
    // and restarts it.
    timer_.stop();
    dispatcherResting = true;
    // A message queued before the flag was up woke nobody: look once more.
    if (drain() > 0) {
        dispatcherResting = false;
        emptyPolls_ = 0;
        timer_.start();
    }
}

void PdDispatcher::wake()
{
    uint64_t count = 0;
    // Reading clears the eventfd counter, so the notifier does not fire again for the same
    // wake-ups.
    [[maybe_unused]] const ssize_t read = ::read(wakeDescriptor, &count, sizeof count);
    // When polling has stopped or the timer already runs, the wake-up is only consumed; otherwise
    // the timer restarts and the queue is drained at once rather than one interval later.
    if (!pollingStarted_ || timer_.isActive())
        return;
    emptyPolls_ = 0;
    timer_.start();
    poll();
}

void PdDispatcher::forEachListener(const std::string& source, const std::function<void(PdListener*)>& call)
{
    auto it = sources_.find(source);
    if (it == sources_.end())
        return;
    // Listeners may add or remove listeners while we deliver: walk a copy and
    // skip any that has been removed meanwhile.
    const std::vector<PdListener*> snapshot = it->second.listeners;
    for (PdListener* listener : snapshot) {
        // Looked up again on each step, because a listener may have removed the whole entry while
        // it was being called.
        auto current = sources_.find(source);
        if (current == sources_.end())
            return;
        const auto& now = current->second.listeners;
        if (std::find(now.begin(), now.end(), listener) == now.end())
            continue;
        call(listener);
    }
}

void PdDispatcher::deliverBang(const char* source)
{
    // Counted even when no listener hears the source, because drain's count only tells whether the
    // queue was empty.
    ++delivered_;
    const std::string name(source);
    forEachListener(name, [&](PdListener* l) { l->receiveBang(name); });
}

void PdDispatcher::deliverFloat(const char* source, float value)
{
    ++delivered_;
    const std::string name(source);
    forEachListener(name, [&](PdListener* l) { l->receiveFloat(value, name); });
}

void PdDispatcher::deliverSymbol(const char* source, const char* symbol)
{
    ++delivered_;
    const std::string name(source);
    const std::string text(symbol);
    forEachListener(name, [&](PdListener* l) { l->receiveSymbol(text, name); });
}

void PdDispatcher::deliverList(const char* source, std::vector<PdAtom> atoms)
{
    ++delivered_;
    const std::string name(source);
    // Example: [1 2 3] arrives as receiveList({1, 2, 3}) and [1 a] as receiveMessage("list",
    // atoms); an empty list has no symbol and goes to receiveList empty.
    const bool allNumbers = std::none_of(atoms.begin(), atoms.end(), [](const PdAtom& a) { return a.isSymbol; });
    if (!allNumbers) {
        forEachListener(name, [&](PdListener* l) { l->receiveMessage("list", atoms, name); });
        return;
    }
    std::vector<float> numbers;
    numbers.reserve(atoms.size());
    for (const PdAtom& atom : atoms)
        numbers.push_back(atom.number);
    forEachListener(name, [&](PdListener* l) { l->receiveList(numbers, name); });
}

void PdDispatcher::deliverMessage(const char* source, const char* selector, std::vector<PdAtom> atoms)
{
    ++delivered_;
    const std::string name(source);
    const std::string sel(selector);
    // The atoms pass unchanged, with the engine's selector, to every listener still registered for
    // the source.
    forEachListener(name, [&](PdListener* l) { l->receiveMessage(sel, atoms, name); });
}
