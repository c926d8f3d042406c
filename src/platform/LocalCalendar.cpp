/*
 * Maps instants to calendar days by first converting each to local time, so comparisons and counts
 * work on dates. For example, 23:30 and 00:10 the next night are one day apart.
 */
#include "platform/LocalCalendar.h"

namespace LocalCalendar {

QDate day(const QDateTime& moment) { return moment.toLocalTime().date(); }

QDateTime startOfDay(const QDateTime& moment) { return day(moment).startOfDay(); }

bool isSameDay(const QDateTime& a, const QDateTime& b) { return day(a) == day(b); }

qint64 daysBetween(const QDateTime& from, const QDateTime& to) { return day(from).daysTo(day(to)); }

} // namespace LocalCalendar
