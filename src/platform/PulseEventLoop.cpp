/*
 * Creates, names and starts a libpulse threaded main loop, logging and returning nullptr if either
 * step fails.
 */
#include "platform/PulseEventLoop.h"

#include "platform/Log.h"

#include <pulse/pulseaudio.h>

pa_threaded_mainloop* startPulseEventLoop(const char* name, const char* what)
{
    pa_threaded_mainloop* loop = pa_threaded_mainloop_new();
    if (!loop) {
        qCWarning(lcAudio) << what << ": no event loop";
        return nullptr;
    }
    pa_threaded_mainloop_set_name(loop, name);
    if (pa_threaded_mainloop_start(loop) < 0) {
        qCWarning(lcAudio) << what << ": the event loop did not start";
        // A loop that was made but did not start is freed here, so the caller has nothing to clean
        // up.
        pa_threaded_mainloop_free(loop);
        return nullptr;
    }
    return loop;
}
