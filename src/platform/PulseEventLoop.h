#pragma once

struct pa_threaded_mainloop;

// A running libpulse event loop of our own, its thread named `name`; nullptr (and a
// warning that says whose loop, `what`) when it cannot be made or started.
pa_threaded_mainloop* startPulseEventLoop(const char* name, const char* what);
