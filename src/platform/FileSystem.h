#pragma once

#include <QDateTime>
#include <QFile>
#include <QString>
#include <optional>
#include <sys/types.h>

// The library's file operations on plain paths, synchronous, with the system's own
// error texts. Nothing here follows a symbolic link it is asked to remove or move: the
// link itself is what changes.
class FileSystem {
public:
    // Anything at the path, a dangling symbolic link included.
    static bool exists(const QString& path);
    // Whether the item could be removed: its parent folder is writable.
    static bool isDeletable(const QString& path);

    // Removes a file, a link or a whole directory tree. False with the reason otherwise.
    static bool remove(const QString& path, QString* error = nullptr);
    // Moves a file or directory to a path that names nothing yet. An existing
    // destination (even an empty directory) is refused, unlike rename(2).
    static bool move(const QString& from, const QString& to, QString* error = nullptr);
    // One rename that never replaces an item at the target; errno tells why it failed
    // (EEXIST: the target is taken).
    static bool renameNoReplace(const QString& from, const QString& to);
    // Creates the directory and any missing parents; an existing directory is fine.
    static bool createDirectory(const QString& path, QString* error = nullptr);
    // When the item was made (the birth time where the file system keeps one, else
    // the last modification); none when the path cannot be read.
    static std::optional<QDateTime> creationDate(const QString& path);

    // Absolute, with "." and ".." and doubled slashes resolved (links are not).
    static QString standardizedPath(const QString& path);
    static bool pathsEqual(const QString& first, const QString& second);
    // Whether `path` lies below `folder` at any depth, compared component by
    // component ("A/B 2" is not below "A/B"); a folder does not lie below itself.
    static bool liesBelow(const QString& path, const QString& folder);
    // Whether `path` lies directly in `folder`.
    static bool isDirectChild(const QString& path, const QString& folder);

    // Whether the path (a link followed) names a regular file: not a folder, a named pipe,
    // a socket or a device, whose reading could block or never end. Looked at without
    // opening it, so that nothing (a device, say) is woken by the look. False, with the
    // texts of openRegularFile ("“take.wav” cannot be read: No such file or directory",
    // "“Takes” is a folder, not a file."), when it is not.
    static bool isRegularFile(const QString& path, QString* error = nullptr);
    // Opens a regular file for reading without ever blocking on what it is: the path is
    // opened non-blocking and checked before the file is handed to `file` (whose name is
    // the path). False, with a text naming the cause ("“take.wav” cannot be read:
    // Permission denied", "“fifo.wav” is not a regular file"), when it cannot be read.
    static bool openRegularFile(QFile& file, QString* error = nullptr);
    // The same check alone: the file opens for reading and is a regular file.
    static bool canReadRegularFile(const QString& path, QString* error = nullptr);

    // What an item that is no regular file is, for a message ("a named pipe", "a folder"),
    // from its stat mode.
    static QString kindOfItem(mode_t mode);

    // The system's text for an errno value ("No such file or directory").
    static QString errorDescription(int code);

    // A test makes one operation fail with `code` (for every path, or only for
    // `path` when one is given) until clearFailuresForTesting().
    enum class Operation { remove, move, createDirectory };
    static void failForTesting(Operation operation, int code, const QString& path = {});
    static void clearFailuresForTesting();
};
