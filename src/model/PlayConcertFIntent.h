#pragma once

#include "model/Intent.h"

// Sound concert F on the tone generator. It has no parameters.
class PlayConcertFIntent final : public Intent {
public:
    const char* className() const override { return "PlayConcertFIntent"; }
};
