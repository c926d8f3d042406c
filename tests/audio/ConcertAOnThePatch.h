#pragma once

#include "audio/AudioService.h"
#include "audio/PatchMessages.h"
#include "audio/PdBase.h"
#include "support/FakeTempoSession.h"

#include <gtest/gtest.h>
#include <memory>

// For tests of a real stream: the process's audio service with a fake tempo session and the
// application's own patch open (no stream yet).
inline void openTheApplicationsPatch()
{
    AudioService& service = AudioService::sharedInstance();
    service.setTempoSession(std::make_unique<FakeTempoSession>());
    service.setupPd();
    ASSERT_TRUE(service.isPatchOpen());
}

// The tone generator holds concert A, a sine at half volume.
inline void holdConcertA()
{
    PdBase& pd = PdBase::shared();
    pd.sendSymbol("sine", patch::tones::waveformType);
    pd.sendFloat(0.5f, patch::tones::toneVolume);
    pd.sendList({ 69, 1 }, patch::tones::playList);
}
