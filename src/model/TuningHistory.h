#pragma once

#include <QDateTime>

// One tuning reading. Declared in the database schema like the stored types,
// but never stored.
struct TuningHistory {
    float centsOffset = 0;
    float volume = 0;
    QDateTime date = QDateTime::currentDateTime();
    qint64 note = 0;
};
