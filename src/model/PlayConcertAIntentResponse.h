#pragma once

#include "model/IntentResponse.h"

using PlayConcertAIntentResponseCode = IntentResponseCode;

// The response to PlayConcertAIntent.
class PlayConcertAIntentResponse final : public IntentResponse {
public:
    using IntentResponse::IntentResponse;
};
