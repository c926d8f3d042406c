/*
 * Colour helpers: brightening each channel of a colour by a fixed amount, and reading an opaque
 * colour from six hexadecimal digits.
 */
#include "platform/gui/ColorUtilities.h"

#include <cmath>

std::optional<QColor> lightenedColor(const QColor& color, double amount)
{
    if (!color.isValid())
        return std::nullopt;
    float red = 0, green = 0, blue = 0, alpha = 0;
    color.getRgbF(&red, &green, &blue, &alpha);
    // This is 1 only when alpha is 0, otherwise 0. So an opaque colour gets c + amount, a
    // half-transparent one 0.5 × c + amount, and a fully transparent one c + amount.
    const double keep = std::floor(1.0 - alpha);
    const auto lighten
        = [&](float component) { return static_cast<float>(alpha * component + keep * component + amount); };
    return QColor::fromRgbF(lighten(red), lighten(green), lighten(blue), 1.0f);
}

std::optional<QColor> colorFromHex(const QString& text)
{
    QString digits = text.trimmed().toUpper();
    if (digits.startsWith('#'))
        digits.remove(0, 1);
    if (digits.size() != 6)
        return std::nullopt;
    // Like a hexadecimal scanner: the leading hexadecimal digits, 0 when there are none.
    quint32 value = 0;
    for (const QChar character : digits) {
        const int digit = QStringLiteral("0123456789ABCDEF").indexOf(character);
        // Parsing stops at the first non-hex character and keeps the digits read so far. "FF80ZZ"
        // gives 0xFF80, which is red 0, green 255 and blue 128.
        if (digit < 0)
            break;
        value = value * 16 + static_cast<quint32>(digit);
    }
    return QColor::fromRgbF(
        ((value >> 16) & 0xFF) / 255.0f, ((value >> 8) & 0xFF) / 255.0f, (value & 0xFF) / 255.0f, 1.0f);
}
