#include "platform/gui/FormFormatter.h"

#include <algorithm>

int FormFormatter::cursorPosition(const QString& typed, int cursor, const QString& formatted) const
{
    // Keeps the cursor as far from the end as it was: formatting changes the
    // front of a number (signs, leading zeros) more often than what follows the
    // cursor.
    const int fromEnd = int(typed.size()) - cursor;
    return std::clamp(int(formatted.size()) - fromEnd, 0, int(formatted.size()));
}

NumberFormatter::NumberFormatter(const QLocale& locale)
    : locale_(locale)
{
    locale_.setNumberOptions(QLocale::OmitGroupSeparator);
}

QString NumberFormatter::string(double value) const
{
    QString text = locale_.toString(value, 'f', maximumFractionDigits);
    const QString point = locale_.decimalPoint();
    const qsizetype separator = text.indexOf(point);
    if (separator < 0)
        return text;
    // Trailing zeros go, down to the minimum number of fraction digits.
    qsizetype end = text.size();
    const qsizetype keep = separator + point.size() + minimumFractionDigits;
    while (end > keep && text[end - 1] == QLatin1Char('0'))
        --end;
    if (end == separator + point.size())
        end = separator;
    return text.left(end);
}

std::optional<double> NumberFormatter::value(const QString& text) const
{
    QString normalized = text.trimmed();
    if (normalized.isEmpty())
        return std::nullopt;
    normalized.replace(locale_.decimalPoint(), QStringLiteral("."));
    normalized.replace(locale_.negativeSign(), QStringLiteral("-"));
    bool ok = false;
    const double number = QLocale::c().toDouble(normalized, &ok);
    if (!ok)
        return std::nullopt;
    return number;
}
