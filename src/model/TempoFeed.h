#pragma once

#include "platform/Observable.h"

// The tempi the system sends to the metronome, as the model hears them. The audio side
// implements it (it sees every tempo sent to the patch); start-up hands one to the model
// classes that follow the tempo.
class TempoFeed {
public:
    virtual ~TempoFeed() = default;

    // Every tempo sent from the time of subscribing on, delivered on the main thread after
    // the send (never during it).
    virtual Observable<float> tempos() const = 0;
};
