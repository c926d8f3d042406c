#pragma once

#include <atomic>

// A sound card of the tests' own, as ALSA's `ioplug` plugin (tests/alsa_standin): a PCM that
// keeps the clock's time, a period at a time, and whose state a test sets, as a machine's
// suspend, an overrun or a card pulled out would. Every PCM of the plugin in the process is on
// the one card these controls describe.
//
// The test loads the plugin's module (StandInPcm::controls()) and gives the device a PCM of the
// definition(); ALSA then loads the same module, so both see these controls.
struct StandInPcmControls {
    // What the card goes into next (an snd_pcm_state_t: RUNNING, SUSPENDED, XRUN or
    // DISCONNECTED), taken by each open PCM once at its next call after `change` moved.
    std::atomic<int> wanted { 0 };
    std::atomic<unsigned> change { 0 };
    // Whether the card is there: opens fail with -ENODEV while it is not.
    std::atomic<bool> present { true };
    // How many more resumes say "not yet" (-EAGAIN); a card that cannot resume says -ENOSYS.
    std::atomic<int> resumeRefusals { 0 };
    std::atomic<bool> resumable { true };
    // While set, the output's position is not given: whoever asks waits in the plugin.
    std::atomic<bool> hold { false };
    std::atomic<bool> holding { false };
    // The capture's starts and stops made on the thread that plays the output (which then
    // waits with them, as on a sound server's round trip), since the reset.
    std::atomic<long> captureStartsAndStopsOnTheOutputsThread { 0 };

    // What happened, for the test to read: the playback's and the capture's poll wake-ups
    // (each asking what its descriptors say), resumes asked for, resumes that said -EAGAIN,
    // prepares, opens, closes, and the frames written and read.
    std::atomic<long> playbackWakeUps { 0 };
    std::atomic<long> captureWakeUps { 0 };
    std::atomic<long> resumes { 0 };
    std::atomic<long> refusedResumes { 0 };
    std::atomic<long> prepares { 0 };
    std::atomic<long> opens { 0 };
    std::atomic<long> closes { 0 };
    std::atomic<long> playbackFrames { 0 };
    std::atomic<long> captureFrames { 0 };
    // Capture PCMs open now.
    std::atomic<long> openCaptures { 0 };

    // A card that runs, and counts from nothing (the PCMs still open stay counted as open).
    void reset()
    {
        wanted = 0;
        present = true;
        resumeRefusals = 0;
        resumable = true;
        hold = false;
        for (std::atomic<long>* count : { &playbackWakeUps, &captureWakeUps, &resumes, &refusedResumes, &prepares,
                 &opens, &closes, &playbackFrames, &captureFrames, &captureStartsAndStopsOnTheOutputsThread })
            *count = 0;
    }
};

extern "C" StandInPcmControls* veltoro_standin_controls();
