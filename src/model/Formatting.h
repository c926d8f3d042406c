#pragma once

#include <QString>
#include <QtGlobal>
#include <cstdint>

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
