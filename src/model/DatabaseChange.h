#pragma once

#include <QString>
#include <QStringList>

// What one committed write did to one stored object.
struct DatabaseChange {
    QString type; // the stored type's name, e.g. "Session"
    QString key; // its primary key
    bool deleted = false;
    QStringList changedFields; // empty for an insertion or a deletion
    bool inserted = false;
};
