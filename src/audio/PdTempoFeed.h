#pragma once

#include "audio/PatchMessages.h"
#include "model/TempoFeed.h"

// The tempi sent to the patch's "tempoFromApp", heard through PdDispatcher::shared() (the
// dispatcher delivers our own sends to listeners of that name too). Each subscription is a
// listener of its own, which the subscription's Disposable owns: it hears until disposed,
// or until every copy of that Disposable is gone.
class PdTempoFeed : public TempoFeed {
public:
    static constexpr const char* tempoSource = patch::metronome::tempo;

    Observable<float> tempos() const override;
};
