#include "audio/MetronomeManager.h"

#include "audio/PdSender.h"
#include "model/Settings.h"

#include <algorithm>
#include <cmath>

MetronomeManager& MetronomeManager::shared()
{
    static MetronomeManager* manager = new MetronomeManager(Settings::shared());
    return *manager;
}

MetronomeManager::MetronomeManager(Settings& settings)
    : settings_(settings)
{
}

void MetronomeManager::setState(MetronomeState state)
{
    if (state == state_)
        return;
    state_ = state;
    if (state == MetronomeState::on) {
        // The patch starts at the tempo it was last sent, so the current one always goes first.
        PdSender::current().sendFloat(static_cast<float>(settings_.tempo), "tempoFromApp");
        PdSender::current().sendFloat(1.0f, "startMetroFromApp");
    } else {
        PdSender::current().sendFloat(0.0f, "startMetroFromApp");
    }
    emit stateChanged(state);
}

MetronomeState MetronomeManager::stateFromPatch(float value)
{
    return value == 1.0f ? MetronomeState::on : MetronomeState::off;
}

std::optional<int> MetronomeManager::adoptableTempo(float value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    const double clamped = std::clamp(static_cast<double>(value), double(minimumTempo), double(maximumTempo));
    return static_cast<int>(std::lround(clamped));
}
