/*
 * Holds the practice tracker's streak, duration, average and count statistics in one record with a
 * string id.
 */
#pragma once

#include <QString>

// The practice tracker's single statistics row (key "practiceTrackerStreak").
struct PracticeTrackerStreak {
    QString id;
    qint64 currentStreak = 0;
    qint64 longestStreak = 0;
    qint64 longestDuration = 0;
    qint64 averageDay7 = 0;
    qint64 practiceCount = 0;

    bool isManaged = false;

    // Compares the stored fields only; two copies that differ just in isManaged are equal.
    bool operator==(const PracticeTrackerStreak& other) const
    {
        return id == other.id && currentStreak == other.currentStreak && longestStreak == other.longestStreak
            && longestDuration == other.longestDuration && averageDay7 == other.averageDay7
            && practiceCount == other.practiceCount;
    }
};
