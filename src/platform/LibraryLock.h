#pragma once

#include "platform/FileDescriptor.h"

#include <QString>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <utility>

class SingleInstance;

// One running instance per library (the application's data folder: the database, the
// take journal) and per recordings folder, whatever runtime folder each start has: the
// recordings live in the documents folder, which starts with other data folders (another
// XDG_DATA_HOME, another user) may share, so that folder is held the same way. The
// first start locks the folder itself (flock, which the kernel lets go when the process
// ends, so no lock is ever stale) before anything there is read or written, and keeps it
// for its whole life. The folder is locked rather than a file in it, so that a run that
// may not write there (a read-only library) is guarded all the same and a run leaves no
// lock file behind.
//
// While it runs, the holder writes where later starts reach it into ".veltoro.running" in
// the locked folder (a dot name, which file dialogs and file managers hide: the recordings
// folder is the user's): its process id and its hand-over socket, or why it listens on
// none. It removes the file before it lets the lock go. Versions before kept the note as
// "veltoro.running": a later start reads that name too, so it still reaches an older
// instance holding the folder, and a holder removes a note of that name, which is stale
// once the folder is held. A later start that finds the lock held
// reads that file as untrusted input (a regular file of ours, bounded, never through a
// link), connects only to a socket file of ours whose listener is that very process, and
// never waits on it longer than it is given.
//
// Main thread only.
class LibraryLock {
public:
    static constexpr const char* noteName = ".veltoro.running";
    // Where versions before kept the note.
    static constexpr const char* olderNoteName = "veltoro.running";
    // Longer notes are not the holder's writing.
    static constexpr qsizetype maximumNoteBytes = 4096;

    // What the holder wrote: its process and either its socket or why it has none.
    struct Note {
        pid_t pid = 0;
        QString socketPath;
        QString unreachable;
    };
    // cannotMake: the folder is missing and cannot be made (a read-only file system, no
    // permission); failed: it exists and cannot be locked.
    enum class Outcome { taken, heldByAnother, cannotMake, failed };
    // A start that finds the lock held: the running instance it connected to, ready for
    // SingleInstance::handOver, or else what to tell the user.
    struct Reached {
        std::unique_ptr<SingleInstance> holder;
        QString error;
    };

    // What is locked, as the messages name it.
    enum class Kind { library, recordings };

    explicit LibraryLock(QString folder, Kind kind = Kind::library);
    ~LibraryLock();
    LibraryLock(const LibraryLock&) = delete;
    LibraryLock& operator=(const LibraryLock&) = delete;

    QString folder() const { return folder_; }
    // Whether this lock holds the folder `path` names (under whatever name).
    bool holds(const QString& path) const;
    QString notePath() const;

    // Takes the lock without waiting; the folder is made when it is missing. cannotMake and
    // failed come with the whole message for the user in `error`, and the system's own
    // reason in cause(). May be tried again (a folder that can be made by then).
    Outcome take(QString* error);
    bool isHeld() const { return held_; }
    // Removes the note and lets the lock go (also when the process ends without destroying it).
    void release();
    // Held, but the folder's name no longer leads to the folder locked (it was renamed or
    // moved in a file manager, or something else took the name).
    bool heldElsewhere() const { return held_ && !holds(folder_); }
    // Lets go of a folder held elsewhere (its note goes with it) and takes the folder at
    // its name again, as take() does (making it when it is missing). What take() gives.
    Outcome takeAtItsName(QString* error);
    // Why the last take() did not take the lock, in the system's words ("Read-only file
    // system"); empty after it did.
    QString cause() const { return cause_; }
    // Later starts reach this instance on `socketPath`, or cannot (`socketPath` empty) for
    // `unreachable`. Before the lock is held, kept and written once a take() succeeds.
    // False when the note cannot be written (a read-only library; not held yet): later
    // starts then wait for it and end unanswered.
    bool announce(const QString& socketPath, const QString& unreachable);
    // Another instance holds the lock: what it wrote, when that is a well-formed note.
    std::optional<Note> holderNote() const;
    // Another instance holds the lock: connects to it through its note, asking again for
    // `timeoutMs` while it is starting (no note yet) or busy.
    Reached reachHolder(int timeoutMs) const;

private:
    // "library" or "recordings folder".
    QString noun() const;
    // Why a note found in the locked folder cannot be trusted, when it is another user's
    // (they share the folder); empty otherwise.
    QString noteOfAnotherUser() const;
    bool writeNote();
    // A note an older version left: stale once the folder is held. Only a well-formed
    // note of ours goes.
    void removeOlderNote();

    QString folder_;
    Kind kind_;
    FileDescriptor folderDescriptor_; // the locked folder, locked when held_
    bool held_ = false;
    QString cause_;
    // What announce() was given, written whenever the lock is held.
    std::optional<std::pair<QString, QString>> announced_;
};
