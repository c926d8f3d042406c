#pragma once

#include "model/Settings.h"

// The in-tune tolerance in cents: the tuning width, plus the vibrato width when the tuning
// width is 2. Each display states its own comparison against it.
inline float inTuneTolerance(const Settings& settings)
{
    const int width = settings.tuningWidth.value();
    return float(width) + (width == 2 ? settings.vibratoWidth.value() : 0.0f);
}
