#pragma once

#include <QString>

// The files this process is writing (a take being recorded, an import being converted):
// the recordings scan leaves them alone until they are complete, so a half-written file
// never becomes a session. Any thread.
class FilesInProgress {
public:
    FilesInProgress() = delete;

    static void add(const QString& path);
    static void remove(const QString& path);
    static bool contains(const QString& path);
};
