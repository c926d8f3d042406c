#pragma once

#include <QDateTime>
#include <QString>

// One practice day of the practice tracker.
struct PracticeTracker {
    QString id;
    QDateTime date = QDateTime::currentDateTime();
    qint64 duration = 0;
    qint64 goal = 1800;

    bool isManaged = false;

    // A new, unstored day with these values and a primary key not in use.
    static PracticeTracker make(const QDateTime& date, qint64 duration, qint64 goal);

    bool operator==(const PracticeTracker& other) const
    {
        return id == other.id && date == other.date && duration == other.duration && goal == other.goal;
    }
};
