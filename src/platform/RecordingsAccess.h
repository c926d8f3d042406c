#pragma once

#include <QString>

class LibraryLock;

// Whether this process may write into the documents folder, where the recordings, the
// imported files and the custom temperaments live: only while it holds that folder's lock
// (a LibraryLock of kind recordings), so that of the instances that share the folder one
// alone writes there. A start whose documents folder cannot be made (a read-only file
// system, no permission) runs on without it; every writer asks again (claim), so a folder
// that can be made by then is made, locked and written to, and one that another instance
// holds by then is left to it. A held folder that was renamed or moved meanwhile (in a
// file manager) is let go and claimed again at its name, so that nothing is written into
// a folder of that name that another instance could take.
//
// Main thread only.
class RecordingsAccess {
public:
    // The recordings' lock as the start left it, taken or not. None (tests, or recordings
    // inside the library the start holds): writers need no lock of their own.
    static void setLock(LibraryLock* lock);
    // Whether this process may write there now, without trying anything.
    static bool isHeld();
    // Holds the folder when it can: true when held, already or now. False with why not in
    // *why, for the musician ("Veltoro cannot make its recordings folder …: Read-only file
    // system."); the system's own reason alone in *cause when given.
    static bool claim(QString* why, QString* cause = nullptr);
};
