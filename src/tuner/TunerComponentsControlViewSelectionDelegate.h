#pragma once

#include "model/TunerComponent.h"

// How the strip asks for a keyboard: the switcher shows it, silencing what sounds.
class TunerComponentsControlViewSelectionDelegate {
public:
    virtual ~TunerComponentsControlViewSelectionDelegate() = default;
    virtual void tunerComponentsControlViewDidSelect(TunerComponent component, bool animated) = 0;
};
