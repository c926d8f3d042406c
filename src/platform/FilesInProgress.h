#pragma once

#include <QString>

// The files this process is writing (a take being recorded, an import being converted):
// the recordings scan leaves them alone until they are complete, so a half-written file
// never becomes a session. Each name has one writer at a time: a name another writer
// holds is taken, whether or not its file is on the disk yet. Any thread.
class FilesInProgress {
public:
    FilesInProgress() = delete;

    // Claims the path for the caller. False, claiming nothing, when another writer holds
    // it: the caller then writes somewhere else, and never removes it.
    [[nodiscard]] static bool add(const QString& path);
    // Gives back a path the caller claimed.
    static void remove(const QString& path);
    static bool contains(const QString& path);
    // Whether a file being written is `path` itself or lies below it at any depth: a
    // folder that holds one must keep its place until the file is whole, since its
    // writer finishes it by name. Spellings and linked folders on the way to either
    // path are seen through; a link itself is not what it points to.
    static bool anyAtOrBelow(const QString& path);
};
