#pragma once

// abl_link~: the patch's view of the network tempo session. Once per block it reads
// the session state and block host time published in LinkTickContext, applies the
// tempo, play and beat requests received since the last block, and outputs step,
// phase, beat, tempo and playing state. Registered once by the audio service.
extern "C" void abl_link_tilde_setup(void);
