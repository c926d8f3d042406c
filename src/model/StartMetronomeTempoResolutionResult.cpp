/*
 * Turns a stored raw integer back into a tempo unsupported reason; only 1 is recognised, and any
 * other value, 0 included, gives none.
 */
#include "model/StartMetronomeTempoResolutionResult.h"

std::optional<StartMetronomeTempoUnsupportedReason> startMetronomeTempoUnsupportedReasonFromRawValue(int rawValue)
{
    if (rawValue != static_cast<int>(StartMetronomeTempoUnsupportedReason::notATempo))
        return std::nullopt;
    return StartMetronomeTempoUnsupportedReason::notATempo;
}
