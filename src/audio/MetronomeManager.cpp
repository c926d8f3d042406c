/*
 * Connects the metronome to the patch. Settings and user actions go out through PdSender, while
 * floats the patch sends on the state, downbeat and subdivision receivers come in through one
 * dispatcher listener. Those floats are emitted again as signals on a later turn of the main loop.
 * The on/off state is kept here, and turning it on sends the current tempo before the start
 * message. Screens can add their own listeners through listen; each listener is owned here and
 * dropped when its owner is destroyed.
 */
#include "audio/MetronomeManager.h"

#include "audio/PatchMessages.h"
#include "audio/PdDispatcher.h"
#include "audio/PdNumbers.h"
#include "audio/PdSender.h"
#include "model/Settings.h"

#include <QPointer>
#include <algorithm>
#include <cmath>

MetronomeManager& MetronomeManager::shared()
{
    // Allocated once and never deleted, so its dispatcher listener stays registered for the whole
    // process.
    static MetronomeManager* manager = new MetronomeManager(Settings::shared());
    return *manager;
}

MetronomeManager::MetronomeManager(Settings& settings)
    : settings_(settings)
    , listener_(std::make_unique<PdFunctionListener>())
{
    // A single listener serves all three receivers, and receiveFromPatch tells them apart by
    // source.
    listener_->onFloat = [this](float value, const std::string& source) { receiveFromPatch(value, source); };
    PdDispatcher::shared().addListener(listener_.get(), patch::metronome::metronomeState);
    PdDispatcher::shared().addListener(listener_.get(), patch::metronome::downbeat);
    PdDispatcher::shared().addListener(listener_.get(), patch::metronome::subdivisionFromPatch);
}

// The listener goes first, so no message reaches a manager being destroyed.
MetronomeManager::~MetronomeManager() = default;

void MetronomeManager::receiveFromPatch(float value, const std::string& source)
{
    // Acted on in a later turn of the main loop, outside the dispatcher's delivery.
    if (source == patch::metronome::metronomeState) {
        QMetaObject::invokeMethod(
            this,
            [this, state = stateFromPatch(value)] {
                // setState sends start or stop back to the patch only when the reported state
                // differs from the one kept here; stateReported is emitted either way.
                setState(state);
                emit stateReported(state);
            },
            Qt::QueuedConnection);
    } else if (source == patch::metronome::downbeat) {
        const std::optional<int> beat = wholeBeat(value);
        // A value for which wholeBeat gives nothing is dropped and emits no signal.
        if (!beat)
            return;
        QMetaObject::invokeMethod(
            this, [this, beat = *beat] { emit downbeat(beat); }, Qt::QueuedConnection);
    } else if (source == patch::metronome::subdivisionFromPatch) {
        const std::optional<int> subdivision = wholeBeat(value);
        if (!subdivision)
            return;
        QMetaObject::invokeMethod(
            this, [this, subdivision = *subdivision] { emit subdivisionReported(subdivision); }, Qt::QueuedConnection);
    }
}

void MetronomeManager::sendTempo()
{
    PdSender::current().sendFloat(static_cast<float>(settings_.tempo), patch::metronome::tempo);
}

void MetronomeManager::sendTempoTap() { PdSender::current().sendBang(patch::metronome::tempoTap); }

void MetronomeManager::sendSubdivisionState(int state, const std::string& receiver)
{
    PdSender::current().sendFloat(static_cast<float>(state), receiver);
}

void MetronomeManager::setState(MetronomeState state)
{
    // Repeating the current state sends nothing to the patch and emits nothing.
    if (state == state_)
        return;
    state_ = state;
    if (state == MetronomeState::on) {
        // The patch starts at the tempo it was last sent, so the current one always goes first.
        PdSender::current().sendFloat(static_cast<float>(settings_.tempo), patch::metronome::tempo);
        PdSender::current().sendFloat(1.0f, patch::metronome::start);
    } else {
        PdSender::current().sendFloat(0.0f, patch::metronome::start);
    }
    emit stateChanged(state);
}

MetronomeState MetronomeManager::stateFromPatch(float value)
{
    // Only a value that wholeBeat reads as 1 means on; anything else, including no value at all,
    // means off.
    return wholeBeat(value) == 1 ? MetronomeState::on : MetronomeState::off;
}

void MetronomeManager::listen(
    const std::string& source, QObject* owner, std::function<void(float, const std::string&)> receiver)
{
    auto listener = std::make_unique<PdFunctionListener>();
    // The raw pointer stays usable for removal after ownership moves into screenListeners_.
    PdFunctionListener* raw = listener.get();
    listener->onFloat
        = [owner = QPointer<QObject>(owner), receiver = std::move(receiver)](float value, const std::string& from) {
              if (owner)
                  receiver(value, from);
          };
    PdDispatcher::shared().addListener(raw, source);
    screenListeners_.push_back(std::move(listener));
    // A screen lives for the process; one that goes earlier (in tests) takes its listener along.
    connect(owner, &QObject::destroyed, this, [this, raw] {
        // The listener is unregistered from the dispatcher before it is freed, so the dispatcher
        // never holds a dangling pointer.
        PdDispatcher::shared().removeAllListeners(raw);
        std::erase_if(screenListeners_, [raw](const auto& kept) { return kept.get() == raw; });
    });
}

std::optional<int> MetronomeManager::adoptableTempo(float value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    // Non-finite values give nothing. Other values are clamped to the range from minimumTempo to
    // maximumTempo and then truncated toward zero, so 120.7 becomes 120.
    const double clamped = std::clamp(static_cast<double>(value), double(minimumTempo), double(maximumTempo));
    return static_cast<int>(clamped);
}
