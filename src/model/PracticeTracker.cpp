/*
 * Builds a new, unstored practice day from the given values, with a fresh primary key from
 * newUniqueId.
 */
#include "model/PracticeTracker.h"

#include "model/DatabaseService.h"

PracticeTracker PracticeTracker::make(const QDateTime& date, qint64 duration, qint64 goal)
{
    PracticeTracker day;
    day.id = newUniqueId<PracticeTracker>();
    day.date = date;
    day.duration = duration;
    day.goal = goal;
    return day;
}
