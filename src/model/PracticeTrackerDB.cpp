/*
 * Converts the older practice record to and from its JSON form, where the date is fractional
 * seconds since the 2001 reference date. Decoding gives none for a missing or out-of-range field
 * and never half a record.
 */
#include "model/PracticeTrackerDB.h"

#include "model/JsonNumbers.h"

#include <QTimeZone>
#include <cmath>

QDateTime PracticeTrackerDB::referenceDate() { return QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc()); }

PracticeTrackerDB PracticeTrackerDB::fallback()
{
    return PracticeTrackerDB { QDateTime::fromMSecsSinceEpoch(0, QTimeZone::utc()), 0 };
}

QJsonObject PracticeTrackerDB::toJson() const
{
    // msecsTo keeps millisecond precision, so 1 500 ms after the reference date is stored as 1.5.
    const double seconds = static_cast<double>(referenceDate().msecsTo(date)) / 1000.0;
    return QJsonObject {
        { QStringLiteral("date"), seconds },
        { QStringLiteral("lastDuration"), lastDuration },
    };
}

std::optional<PracticeTrackerDB> PracticeTrackerDB::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject json = value.toObject();
    const std::optional<double> seconds = jsonNumber(json.value(QStringLiteral("date")));
    const std::optional<int> lastDuration = jsonInteger(json.value(QStringLiteral("lastDuration")));
    // Beyond about 300 000 years from the reference date no real practice date lies.
    if (!seconds || !lastDuration || !std::isfinite(*seconds) || std::fabs(*seconds) > 1e13)
        return std::nullopt;
    // The 1e13-second bound keeps the milliseconds (at most 1e16) well inside qint64, so llround
    // cannot overflow; it rounds halves away from zero, so 1.2345 s becomes 1 235 ms.
    const QDateTime date = referenceDate().addMSecs(static_cast<qint64>(std::llround(*seconds * 1000.0)));
    return PracticeTrackerDB { date, *lastDuration };
}
