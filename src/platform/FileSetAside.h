#pragma once

#include <QString>
#include <QStringList>

// Moves a file that cannot be read out of the way, so that a fresh one can take its
// place without the user's data in the old one being lost. The copy is named
// "<file>.unreadable-<yyyyMMdd-HHmmss>", with "-2", "-3", ... added when that name is
// taken: an earlier copy is never replaced, so a file that breaks again keeps both.
class FileSetAside {
public:
    FileSetAside() = delete;

    // Renames `path` (and each `path + suffix` in `companions` that exists, such as a
    // database's "-wal" and "-shm") to the next free set-aside name, each with one
    // rename, and logs where the copy went. The companions move first, so that no
    // journal of the broken file is ever left beside a new file of the same name.
    // Gives the new path, or an empty text (after logging why) when the file stays.
    static QString setAside(const QString& path, const QStringList& companions = {});
};
