#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <functional>
#include <optional>

// An older practice record the settings store only loads and writes back.
struct PracticeTrackerDB {
    QDateTime date;
    int lastDuration = 0;

    bool operator==(const PracticeTrackerDB&) const = default;

    // The value used when the stored one is missing or does not decode: 1970-01-01 UTC, 0.
    static PracticeTrackerDB fallback();

    // Stored form: {"date": seconds since 2001-01-01 00:00:00 UTC, "lastDuration": integer};
    // decoding needs both.
    QJsonObject toJson() const;
    // Anything but an object gives none.
    static std::optional<PracticeTrackerDB> fromJson(const QJsonValue& value);

    // The reference date of the stored form.
    static QDateTime referenceDate();
};

template <> struct std::hash<PracticeTrackerDB> {
    size_t operator()(const PracticeTrackerDB& record) const noexcept
    {
        return std::hash<qint64>()(record.date.toMSecsSinceEpoch()) ^ (std::hash<int>()(record.lastDuration) << 1);
    }
};
