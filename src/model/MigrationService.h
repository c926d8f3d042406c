#pragma once

#include "platform/ObservableValue.h"

#include <QString>
#include <functional>
#include <optional>

// Keeps the recordings folder and the Session rows in step: takes over the older
// "recordings" folder, creates "Sessions" when missing, gives every recording and
// folder on disk without a row a new one, and removes rows without statistics
// whose file is gone. Main thread only; never fails to its caller.
//
// A scan lists the folder once and compares it with the stored places (folder and
// file name) in one read; only what has no row is looked up again (one look-up in the
// place index each, as it is stored) and probed for its length.
class MigrationService {
public:
    MigrationService() = delete;

    // The length in seconds of the audio file at a path, or nothing when it cannot be read
    // as audio. The audio side supplies it; the model reads no audio itself. A background
    // scan calls it on a thread of its own.
    using AudioDurationProbe = std::function<std::optional<double>(const QString& path)>;

    // The whole scan; returns when every item has its row. A newly registered recording
    // gets the probe's duration (0 without one).
    static void migrate(const AudioDurationProbe& durationOf);
    // The scan at launch: everything but the new recordings' probes happens now (folders
    // get their rows at once); the new recordings are probed on a worker thread and get
    // their rows on the main thread as they come, a batch every quarter of a second in one
    // transaction. Items a background scan still has in hand are left to it by any other
    // scan. When it ends, the memory it used goes back to the system.
    static void migrateInBackground(const AudioDurationProbe& durationOf);
    // True while a background scan has recordings still to register.
    static bool isScanning();
    // Ends a background scan early (the application quits): the recordings not yet
    // registered get their rows at the next scan. Waits for the worker.
    static void stopBackgroundScan();

    // Rows that scans of this process have registered so far; it grows after each stored
    // batch (on the main thread), so a list on screen can show them.
    static const ObservableValue<qint64>& registeredRows();
};
