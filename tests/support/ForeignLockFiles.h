#pragma once

#include <QFile>
#include <QString>

// The lock files a start as another user leaves in a user's runtime folder (root's, with
// that user's environment): readable by their owner only, or by all.
namespace foreignlock {

struct Mode {
    const char* name;
    QFile::Permissions permissions;
};

inline const Mode modes[] = {
    { "0600", QFile::ReadOwner | QFile::WriteOwner },
    { "0644", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther },
};

// Leaves one at `path`, owned by the user the tests run as (root, for it to be another
// user's), in place of whatever was there; false when it could not.
inline bool plant(const QString& path, const Mode& mode)
{
    QFile::remove(path);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.setPermissions(mode.permissions);
}

} // namespace foreignlock
