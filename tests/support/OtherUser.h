#pragma once

#include <QFile>
#include <sys/types.h>
#include <unistd.h>

namespace otheruser {

// The ordinary user the tests give files to and start programs as.
constexpr uid_t id = 65534; // nobody

// Whether this process can give files to that user and start programs as them: root of the
// machine, or of a user namespace that maps that user. Root of a namespace that maps only
// its creator's own id (unshare --map-root-user, as a test made by an ordinary user runs in
// a mount namespace of its own) cannot; an ordinary user cannot either.
inline bool canActAs()
{
    if (::geteuid() != 0)
        return false;
    QFile map(QStringLiteral("/proc/self/uid_map"));
    if (!map.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : map.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() == 3 && fields[0].toULongLong() <= id
            && id - fields[0].toULongLong() < fields[2].toULongLong())
            return true;
    }
    return false;
}

} // namespace otheruser
