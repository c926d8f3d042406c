/*
 * Declares why a spoken tempo was rejected, and a resolution result that wraps a
 * StringResolutionResult. The reason travels as its int raw value, which
 * startMetronomeTempoUnsupportedReasonFromRawValue turns back into the enum.
 */
#pragma once

#include "model/StringResolutionResult.h"

#include <optional>

// Why a spoken tempo could not be used.
enum class StartMetronomeTempoUnsupportedReason : int {
    // Raw value 1; 0 is what StringResolutionResult reports when no reason was given.
    notATempo = 1,
};

std::optional<StartMetronomeTempoUnsupportedReason> startMetronomeTempoUnsupportedReasonFromRawValue(int rawValue);

// The resolution of StartMetronomeIntent's tempo.
class StartMetronomeTempoResolutionResult final : public StringResolutionResult {
public:
    explicit StartMetronomeTempoResolutionResult(const StringResolutionResult& result)
        : StringResolutionResult(result)
    {
    }

    static StartMetronomeTempoResolutionResult unsupportedForReason(StartMetronomeTempoUnsupportedReason reason)
    {
        // The reason is stored only as its integer, so reading it back needs the raw-value lookup.
        return StartMetronomeTempoResolutionResult(unsupportedWithReason(static_cast<int>(reason)));
    }
};
