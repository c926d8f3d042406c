#pragma once

#include "model/SessionStore.h"

#include <QString>
#include <functional>
#include <optional>

class DatabaseWrite;

// The library changes behind the list's and the session screen's prompts: rename,
// move, delete, delete all recordings of a folder, create a folder. Each changes the
// disk first and then the rows in one write transaction; a failed disk step leaves the
// rows as they were. The screens add their own texts, banners and refreshes.
//
// A row is only acted on when its path lies strictly inside the recordings folder: a
// stored name or folder that would lead elsewhere (or the recordings folder itself) is
// refused with a console line and a non-fatal report, and nothing on disk changes.
//
// A row whose file is being written (a take still recording or being saved, an import
// being converted), or a folder that holds one at any depth, is not renamed, moved or
// deleted until the file is whole: its writer finishes the file by name, and a file
// moved or removed under it would leave the take unfinished, unscored and listed twice.
class SessionOperations {
public:
    explicit SessionOperations(SessionStore& store);

    enum class Outcome {
        done,
        refused, // the row's path is not strictly inside the recordings folder
        notHeld, // another instance holds the recordings (or they cannot be made): why in error
        nameRequired, // rename: nothing left of the name after cleaning
        nameNotAllowed, // rename: the name holds a character a file name cannot
        unchanged, // rename: the new path is the old one
        nameExists, // rename: something is already at the new path
        diskFailed, // the file step failed; rows unchanged
        writeFailed, // the rows could not be written; the disk step was undone where it can be
        inProgress, // the row's file, or one inside the folder, is still being written
    };
    struct Result {
        Outcome outcome = Outcome::done;
        QString error; // the system's description, for diskFailed and writeFailed; why, for notHeld
        QString cleanedName; // rename
        bool ok() const { return outcome == Outcome::done; }
    };

    // The characters a recording's or a folder's name cannot hold: the name is its file
    // name, and these are path separators or are refused by the file systems a recording
    // may be copied to. A name holding one is refused, never changed without a word.
    static QString forbiddenNameCharacters();
    static bool holdsForbiddenCharacter(const QString& name);
    // Rename: whitespace condensed first, then the nine characters removed.
    static QString cleanRenamedName(const QString& text);
    // New folder: the nine characters removed first, then whitespace condensed.
    static QString cleanFolderName(const QString& text);
    // Whether the row's path lies strictly inside the recordings folder.
    static bool isInsideLibrary(const Session& session);

    // Rename to the typed text (none: "Name Required"; a forbidden character: "Name Not
    // Allowed"). A recording keeps its extension.
    Result rename(const SessionRef& session, const std::optional<QString>& text);
    // Into `folder` (a stored folder or the unsaved top); something already there refuses it.
    Result move(const SessionRef& session, const Session& folder);
    // The file or tree and the row, with every row below a folder.
    Result deleteSession(const SessionRef& session);
    // The recordings lying directly in `folder`; rows are deleted only for files that are
    // gone. A file still being written is left alone. Only notHeld is told; other failures
    // are logged and reported.
    Result deleteAllSessions(const Session& folder);
    // The directory `name` in `location` and its folder row; the stored row, or null
    // when the directory or the row could not be made. Why, in *notHeld, when this
    // instance may not write the recordings.
    SessionRef createFolder(const QString& name, const Session& location, QString* notHeld = nullptr);

    // Inside a write: gives the row its place at `newPath` and rewrites the folder
    // paths of every row below it (a folder). Reads the rows below before changing any.
    void updatePaths(DatabaseWrite& write, const Session& session, const QString& newPath);

    // Tests plant a failure in the write transaction of rename, move and delete.
    static void setWriteHookForTesting(std::function<void(DatabaseWrite&)> hook);

    // The banners of the operations ("Success" / "Folder Renamed"), shown with no image.
    static void showBanner(const QString& title, const QString& description);
    // Tests see the banners here instead (an empty sink restores showNotification).
    static void setBannerSinkForTesting(std::function<void(const QString&, const QString&)> sink);

private:
    // Whether the row is not to be acted on: refused, or notHeld with why in *why.
    std::optional<Outcome> refusal(const Session& session, const char* operation, QString* why);
    // Whether the row's file, or any file inside the folder, is still being written
    // (said on the console when `operation` is given).
    static bool holdsFileInProgress(const Session& session, const char* operation = nullptr);
    bool write(const std::function<void(DatabaseWrite&)>& body, QString* error);
    std::vector<SessionRef> rowsBelow(const Session& folder, bool recursive);
    // The recorder keeps a copy of its folder row: hand it the row's new place.
    void refreshRecorderTarget();

    SessionStore& store_;
};
