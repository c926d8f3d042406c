#pragma once

#include <cmath>
#include <optional>

// A number from the patch that counts something (a beat, a subdivision, a running state)
// as a whole number, truncated toward zero as the patch's own [int] does; nothing when it
// is not finite or does not fit an int, since converting such a float is undefined.
inline std::optional<int> wholeBeat(float value)
{
    // The largest float below 2^31; every float of smaller magnitude converts safely.
    if (!std::isfinite(value) || std::fabs(value) >= 2147483520.0f)
        return std::nullopt;
    return static_cast<int>(value);
}
