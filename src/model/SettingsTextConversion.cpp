/*
 * Parses stored setting texts strictly and independently, with no shared state. integer and real
 * check every character against their grammar before converting, and return nothing rather than a
 * partial or clamped value. boolean always gives an answer, judged by the first significant
 * character.
 */
#include "model/SettingsTextConversion.h"

#include <charconv>
#include <cmath>
#include <limits>

std::optional<int> SettingsTextConversion::integer(const QString& text)
{
    qsizetype i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    // Empty text, or a lone sign such as "-", has no digits and gives none.
    if (i == text.size())
        return std::nullopt;
    // Only digits may follow the sign, so text such as " 12" or "1_000" is rejected before
    // toLongLong ever sees it.
    for (qsizetype j = i; j < text.size(); ++j) {
        if (text[j] < '0' || text[j] > '9')
            return std::nullopt;
    }
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok, 10);
    // Converting through qlonglong keeps out-of-range values detectable: "3000000000" converts but
    // fails the int range test and gives none.
    if (!ok || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

std::optional<float> SettingsTextConversion::real(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    // Only plain decimal notation: digits, one sign, a point and an exponent.
    for (const QChar c : text) {
        if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E'))
            return std::nullopt;
    }
    // The character check above admits only ASCII, so toLatin1 loses nothing.
    QByteArray bytes = text.toLatin1();
    // from_chars takes no leading "+".
    if (bytes.startsWith('+')) {
        bytes.remove(0, 1);
        // After one "+" is dropped, a second sign such as "+-1" is rejected rather than read as
        // negative.
        if (bytes.startsWith('-') || bytes.startsWith('+'))
            return std::nullopt;
    }
    float value = 0;
    const auto [end, error] = std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), value);
    // The whole text must be consumed, so "1.5.2" stops at the second point and gives none;
    // overflow such as "1e99" gives an error, and any non-finite result is refused too.
    if (error != std::errc() || end != bytes.constData() + bytes.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

bool SettingsTextConversion::boolean(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    while (i < text.size() && text[i] == '0')
        ++i;
    // Empty, blank, sign-only or zeros-only text gives false, e.g. "-000".
    if (i == text.size())
        return false;
    const QChar first = text[i];
    // Only the first significant character counts: "yes", "True" and "0012" give true, while "no"
    // gives false.
    return first == 'Y' || first == 'y' || first == 'T' || first == 't' || (first >= '1' && first <= '9');
}
