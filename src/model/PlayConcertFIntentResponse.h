#pragma once

#include "model/IntentResponse.h"

using PlayConcertFIntentResponseCode = IntentResponseCode;

// The response to PlayConcertFIntent.
class PlayConcertFIntentResponse final : public IntentResponse {
public:
    using IntentResponse::IntentResponse;
};
