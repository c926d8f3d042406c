#pragma once

#include "model/Intent.h"

// Sound concert A on the tone generator. It has no parameters.
class PlayConcertAIntent final : public Intent {
public:
    const char* className() const override { return "PlayConcertAIntent"; }
};
