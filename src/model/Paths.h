#pragma once

#include <QString>

// The application's fixed folders. The documents folder is "Veltoro" in the
// user's documents folder (where recordings are kept, visible to the user); the
// library and application-support folders are both the application's data
// folder. The constants only name folders: whoever writes into one creates it.
class Paths {
public:
    static QString documents();
    static QString library();
    static QString applicationSupport();

    static QString sessions(); // "Sessions"
    static QString importedSessions(); // "Sessions/Imported"
    static QString customTemperaments(); // "Custom Temperaments"
    static QString legacyRecordings(); // "recordings"

    // The application's own temporary folder, readable only by the user (mode 0700):
    // under the user's runtime folder, else under the cache folder. Shared copies and
    // rendered videos go here. Returns the folder, creating it when it is missing.
    static QString temporary();
    // Claims the temporary folder for this process (a lock file inside it, held until
    // the process ends) and empties it. A folder another running instance holds is left
    // as it is: false then.
    static bool claimTemporary();

    // Moves every folder above under new roots, for tests that need a private
    // file tree; an empty documents folder restores the standard roots, read
    // afresh at the next use (so a test that changed HOME sees its own folders).
    static void setRootsForTesting(const QString& documents, const QString& library);
};
