/*
 * Formats and reads the cents offsets of the temperament editor on top of NumberFormatter. Both
 * directions go through the static read, which keeps only digits, minus signs and decimal points
 * and parses them in the C locale.
 */
#include "settings/TemperamentFormatter.h"

#include <cmath>

TemperamentFormatter::TemperamentFormatter(const QLocale& locale)
    : NumberFormatter(locale)
{
    minimumFractionDigits = 0;
    maximumFractionDigits = 5;
}

QString TemperamentFormatter::string(double value) const
{
    const QString text = NumberFormatter::string(value);
    // Example: -0.000001 shown with five fraction digits reads back as 0, so the base's plain zero
    // is shown rather than a signed one.
    return read(text, locale()) == 0.0 ? NumberFormatter::string(0.0) : text;
}

std::optional<double> TemperamentFormatter::value(const QString& text) const { return read(text, locale()); }

std::optional<double> TemperamentFormatter::read(const QString& text, const QLocale& locale)
{
    if (text.isEmpty())
        return std::nullopt;
    const QString decimalPoint = locale.decimalPoint();
    const QString negativeSign = locale.negativeSign();
    QString kept;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isDigit()) {
            // Digits of other scripts count as the digits they stand for.
            kept.append(QChar(u'0' + c.digitValue()));
        } else if (c == u'.' || text.mid(i, decimalPoint.size()) == decimalPoint) {
            kept.append(u'.');
            i += c == u'.' ? 0 : decimalPoint.size() - 1;
        } else if (c == u'-' || text.mid(i, negativeSign.size()) == negativeSign) {
            kept.append(u'-');
            i += c == u'-' ? 0 : negativeSign.size() - 1;
        }
    }
    bool ok = false;
    // Under a German locale "1,5" keeps "1.5" and gives 1.5; "1.2.3", "1-2" and infinities fail or
    // are not finite here and read as 0.
    const double number = QLocale::c().toDouble(kept, &ok);
    if (!ok || !std::isfinite(number))
        return 0.0;
    return number;
}

int TemperamentFormatter::cursorPosition(const QString& typed, int cursor, const QString& formatted) const
{
    // Example: typed "1,5" under an English locale with cursor 3, formatted "15", moves to 2; at
    // cursor 0 the result would be -1, so it stays 0.
    const qsizetype moved = cursor + (formatted.size() - typed.size());
    if (moved < 0 || moved > formatted.size())
        return cursor;
    return int(moved);
}
