#pragma once

#include "model/Intent.h"

// Sound concert B flat on the tone generator. It has no parameters.
class PlayConcertBFlatIntent final : public Intent {
public:
    const char* className() const override { return "PlayConcertBFlatIntent"; }
};
