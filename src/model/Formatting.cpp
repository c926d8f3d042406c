/*
 * Turns durations, byte counts and text into display strings. Each function clamps its input, or
 * takes its magnitude, before the integer arithmetic, so non-finite, negative or huge values never
 * reach a cast that overflows. DateComponentsFormatter walks a table of hours, minutes and
 * seconds, largest first. In the abbreviated style it hands over to formatAbbreviatedDuration.
 */
#include "model/Formatting.h"

#include <QStringList>
#include <cmath>

QString formatDuration(double seconds)
{
    // 9e15 lies below both the int64 range and 2^53, so the cast is defined. NaN, infinities and
    // negatives all fall to 0.
    const double clamped = std::isfinite(seconds) && seconds > 0 ? std::min(seconds, 9.0e15) : 0.0;
    const auto total = static_cast<std::int64_t>(clamped);
    // Minutes are taken modulo an hour because the hours go in front: 3725 s gives 1:02:05.
    const std::int64_t minutes = (total % 3600) / 60;
    const std::int64_t rest = total % 60;
    const QString minutesAndSeconds
        = QStringLiteral("%1:%2").arg(minutes, 2, 10, QLatin1Char('0')).arg(rest, 2, 10, QLatin1Char('0'));
    if (total < 3600)
        return minutesAndSeconds;
    return QString::number(total / 3600) + ':' + minutesAndSeconds;
}

QString formatAbbreviatedDuration(qint64 seconds, bool includeSeconds)
{
    // Computed on the magnitude as unsigned, so that the most negative value has one too.
    const quint64 magnitude = seconds < 0 ? 0 - static_cast<quint64>(seconds) : static_cast<quint64>(seconds);
    const quint64 hours = magnitude / 3600;
    const quint64 minutes = (magnitude % 3600) / 60;
    const quint64 rest = magnitude % 60;
    QStringList parts;
    if (hours > 0)
        parts.append(QString::number(hours) + 'h');
    if (minutes > 0)
        parts.append(QString::number(minutes) + 'm');
    if (includeSeconds && rest > 0)
        parts.append(QString::number(rest) + 's');
    // Nothing is left when every shown unit is zero. For example, 45 s with includeSeconds false
    // reads "0m".
    if (parts.isEmpty())
        return includeSeconds ? QStringLiteral("0s") : QStringLiteral("0m");
    // The sign comes from the input, not the magnitude: -65 gives "-1m 5s".
    return (seconds < 0 ? QStringLiteral("-") : QString()) + parts.join(' ');
}

QString formatFileSize(std::uint64_t bytes)
{
    // Each unit starts at its exact power of 1024: 1024 bytes reads "1.00kb" and 1048576 reads
    // "1.00mb".
    if (bytes <= 1023)
        return QString::number(bytes) + " bytes";
    double size = static_cast<double>(bytes) / 1024.0;
    const char* unit = "kb";
    if (bytes > 1048575ULL) {
        size /= 1024.0;
        unit = "mb";
    }
    if (bytes > 1073741823ULL) {
        size /= 1024.0;
        unit = "gb";
    }
    return QString::asprintf("%.2f", size) + QLatin1String(unit);
}

QString condenseWhitespace(const QString& text)
{
    QStringList words;
    QString word;
    for (const QChar character : text) {
        if (character.isSpace()) {
            if (!word.isEmpty())
                words << std::exchange(word, QString());
        } else {
            word += character;
        }
    }
    if (!word.isEmpty())
        words << word;
    return words.join(' ');
}

// ---- Date-components formatting ------------------------------------------------------

namespace {

struct ComponentUnit {
    DateComponentsFormatter::Unit unit;
    std::int64_t seconds;
    const char* singular;
    const char* plural;
};

constexpr ComponentUnit componentUnits[] = {
    { DateComponentsFormatter::Unit::hour, 3600, "hour", "hours" },
    { DateComponentsFormatter::Unit::minute, 60, "minute", "minutes" },
    { DateComponentsFormatter::Unit::second, 1, "second", "seconds" },
};

QString componentText(std::int64_t count, const ComponentUnit& unit, DateComponentsFormatter::UnitsStyle style)
{
    // Both styles produce the same words here. The abbreviated style never reaches this point,
    // because string() returns for it earlier.
    switch (style) {
    case DateComponentsFormatter::UnitsStyle::full:
    case DateComponentsFormatter::UnitsStyle::abbreviated:
        break;
    }
    return QString::number(count) + ' ' + QLatin1String(count == 1 ? unit.singular : unit.plural);
}

} // namespace

std::optional<QString> DateComponentsFormatter::string(double seconds) const
{
    if (!std::isfinite(seconds) || seconds < 0)
        return std::nullopt;
    // The table runs largest first, so the last allowed unit the loop finds is the smallest one.
    const ComponentUnit* smallest = nullptr;
    for (const ComponentUnit& unit : componentUnits) {
        if (allowedUnits & unsigned(unit.unit))
            smallest = &unit;
    }
    if (!smallest)
        return std::nullopt;
    if (unitsStyle == UnitsStyle::abbreviated)
        return formatAbbreviatedDuration(
            static_cast<qint64>(std::min(seconds, 9.0e15)), (allowedUnits & unsigned(Unit::second)) != 0);
    // Beyond this many seconds a count no longer fits; such a duration is not a session's.
    const double whole = std::floor(std::min(seconds, 9.0e15) / double(smallest->seconds));
    // The duration is cut to a whole number of the smallest allowed unit before it is split. With
    // only hours and minutes allowed, 3725 s becomes 3720, which reads "1 hour, 2 minutes".
    std::int64_t rest = static_cast<std::int64_t>(whole) * smallest->seconds;
    QStringList parts;
    for (const ComponentUnit& unit : componentUnits) {
        // A unit that is not allowed is skipped, and the next allowed unit absorbs its share: with
        // only minutes and seconds allowed, 3725 s reads "62 minutes, 5 seconds".
        if (!(allowedUnits & unsigned(unit.unit)))
            continue;
        const std::int64_t count = rest / unit.seconds;
        rest -= count * unit.seconds;
        if (count != 0)
            parts << componentText(count, unit, unitsStyle);
    }
    if (parts.isEmpty())
        return componentText(0, *smallest, unitsStyle);
    return parts.join(QStringLiteral(", "));
}
