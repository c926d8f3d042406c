#pragma once

#include <QString>
#include <QtGlobal>
#include <cstdint>
#include <optional>

// "mm:ss" below an hour, "h:mm:ss" from an hour on; seconds are truncated.
// Negative and non-finite durations read as 0.
QString formatDuration(double seconds);

// Abbreviated units, "1h 2m 5s": units that are zero are left out, and zero itself reads
// "0s" (or "0m" without seconds). Without seconds the seconds are dropped, not rounded.
// The letters are the same in every language. Negative durations get a leading "-".
QString formatAbbreviatedDuration(qint64 seconds, bool includeSeconds = true);

// "512 bytes", "1.50kb", "2.00mb", "1.00gb" (binary units, two decimals, no space).
QString formatFileSize(std::uint64_t bytes);

// Splits at every white-space and line-break character, drops empty pieces and
// joins the rest with single spaces.
QString condenseWhitespace(const QString& text);

// ---- Date-components formatting ------------------------------------------------------
// A duration written as its hours, minutes and seconds in words ("2 minutes, 5 seconds"),
// as the score card's sentence shows it. The largest allowed unit takes up what the
// larger units would have held; units that come out 0 are left out.
class DateComponentsFormatter {
public:
    enum class Unit : unsigned { hour = 1u << 0, minute = 1u << 1, second = 1u << 2 };
    // How the units are written: full words ("1 hour, 5 seconds") or the letters of
    // formatAbbreviatedDuration ("1h 5s"; hours and minutes are always allowed then).
    enum class UnitsStyle { full, abbreviated };

    unsigned allowedUnits = unsigned(Unit::hour) | unsigned(Unit::minute) | unsigned(Unit::second);
    UnitsStyle unitsStyle = UnitsStyle::full;

    // Nothing for a negative or non-finite duration, or when no unit is allowed. The
    // fraction of the smallest allowed unit is dropped; a duration with no whole unit
    // reads as 0 of the smallest allowed unit ("0 seconds").
    std::optional<QString> string(double seconds) const;
};
