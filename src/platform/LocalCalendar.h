#pragma once

#include <QDate>
#include <QDateTime>

// Calendar days in the system's time zone, read afresh at every call, so a change of
// the zone is followed. A day starts at QDate::startOfDay() and may last 23 or 25 hours;
// moments are kept as instants and only mapped to days here.
namespace LocalCalendar {

// The local calendar day a moment falls on.
QDate day(const QDateTime& moment);
// The first moment of that day.
QDateTime startOfDay(const QDateTime& moment);
bool isSameDay(const QDateTime& a, const QDateTime& b);
// Whole calendar days from the day of `from` to the day of `to` (negative when `to` lies
// on an earlier day), whatever the length of the days between.
qint64 daysBetween(const QDateTime& from, const QDateTime& to);

} // namespace LocalCalendar
