#pragma once

#include "model/IntentResponse.h"

using PlayConcertBFlatIntentResponseCode = IntentResponseCode;

// The response to PlayConcertBFlatIntent.
class PlayConcertBFlatIntentResponse final : public IntentResponse {
public:
    using IntentResponse::IntentResponse;
};
