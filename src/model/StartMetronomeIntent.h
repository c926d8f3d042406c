#pragma once

#include "model/Intent.h"

#include <QString>
#include <optional>

// Start the metronome, optionally at a spoken tempo (text; the handler takes its digits).
class StartMetronomeIntent final : public Intent {
public:
    const char* className() const override { return "StartMetronomeIntent"; }

    std::optional<QString> tempo;
};
