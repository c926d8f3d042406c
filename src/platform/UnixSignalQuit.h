#pragma once

// Turns SIGTERM, SIGINT and SIGHUP into an orderly quit of the event loop: the handler
// only writes a byte to a pipe the loop watches, and the loop then calls
// QCoreApplication::quit(), so every will-terminate observer runs as on any other quit.
class UnixSignalQuit {
public:
    UnixSignalQuit() = delete;
    // Once, after the QCoreApplication exists. False when the pipe could not be made.
    static bool install();
};
