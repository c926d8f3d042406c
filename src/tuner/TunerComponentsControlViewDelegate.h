#pragma once

#include "tuner/TunerComponentsControlViewState.h"

// Told when the strip folds or unfolds (the tuner screen, which makes room for the keyboard).
class TunerComponentsControlViewDelegate {
public:
    virtual ~TunerComponentsControlViewDelegate() = default;
    virtual void tunerComponentsControlViewDidChange(TunerComponentsControlViewState state) = 0;
};
