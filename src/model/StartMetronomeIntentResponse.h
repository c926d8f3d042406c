#pragma once

#include "model/IntentResponse.h"

using StartMetronomeIntentResponseCode = IntentResponseCode;

// The response to StartMetronomeIntent.
class StartMetronomeIntentResponse final : public IntentResponse {
public:
    using IntentResponse::IntentResponse;
};
