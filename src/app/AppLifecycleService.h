#pragma once

#include "audio/MetronomeState.h"
#include "audio/RecordService.h"
#include "audio/ToneGeneratorState.h"

#include <functional>

class ApplicationEvents;
class WallClock;

// Follows the application's lifecycle for the whole system: stops audio when the
// application resigns active with nothing sounding or recording and starts it again on
// activation, lets the store prompts check at each return to the foreground, counts opens
// and days of use, and runs the microphone step that builds the audio controller.
//
// Main thread only.
class AppLifecycleService {
public:
    AppLifecycleService() = delete;

    // Posts each of the window's lifecycle events on NotificationCenter under its
    // NotificationName (did-become-active, will-resign-active, did-enter-background,
    // will-enter-foreground, will-terminate), for as long as `events` lives.
    static void postNotifications(ApplicationEvents& events);
    // Registers the will-resign-active, will-enter-foreground and did-become-active
    // observers on NotificationCenter, for the whole run. Once per process.
    static void startObserving();
    // The microphone step: input by the record permission and bAudioIn, then audio set up.
    static void requestMicrophonePermission();
    // Starts audio again on the next turn of the main loop, as every return to the
    // window does; a request from another start (a quick action, a voice request, an
    // opened file) does it too, since its window may have been minimised with audio off.
    static void resumeAudio();
    // On the main queue: stores the decision in bAudioIn, then builds the audio controller
    // with input on or off and starts audio.
    static void setupAudio(bool enableInput);
    // One more open; a new day of use when the local day differs from that of the last
    // counted open (or none was counted yet).
    static void updateAppOpenCounters();

    // Only a resignation with all three off stops audio (a paused recording is not off).
    static bool shouldStopAudio(ToneGeneratorState tone, MetronomeState metronome, RecordState recorder);

    // What the observers touch, replaceable by tests; an empty member keeps the real one.
    struct Services {
        std::function<ToneGeneratorState()> toneState;
        std::function<MetronomeState()> metronomeState;
        std::function<RecordState()> recordState;
        std::function<void()> startAudio;
        std::function<void()> stopAudio;
        std::function<void(bool enableInput)> setupAudioController;
        // The store prompts' foreground check.
        std::function<void()> foregroundCheck;
        const WallClock* clock = nullptr;
    };
    static void setServicesForTesting(Services services);
};
