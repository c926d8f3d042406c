#pragma once

#include <QString>

// Whether a process runs, not stopped, that serves the JACK server of that name: the one
// listening on the server's socket (jackd's own path under /dev/shm), looked up through
// /proc. A call into libjack that waits on such a server is slow; one that waits on a
// stopped server, or where no server runs (on JACK's store, left locked), does not return
// before something else changes. Reads every process's descriptors: not for a hot path.
bool jackServerProcessRuns(const QString& server);
