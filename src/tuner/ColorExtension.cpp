/*
 * Colour helpers: black or white text chosen from a colour's Rec. 709 luma (with pattern and
 * texture brushes skipping the colour test), and an additive shift of red, green and blue clamped
 * to 0…1 that `lighter` and `darker` apply with a fixed sign.
 */
#include "tuner/ColorExtension.h"

#include "tuner/TunerLog.h"

#include <cmath>

QColor contrastingTextColor(const QColor& color)
{
    float red = 0, green = 0, blue = 0;
    if (color.isValid())
        color.getRgbF(&red, &green, &blue);
    // A mid grey of 0.5 gives luma 0.5 and white text; pure green gives 0.7152 and black text.
    const qreal luma = 0.2126 * red + 0.7152 * green + 0.0722 * blue;
    // Components come back as floats, so a grey of exactly 0.6 reads a hair above it.
    constexpr qreal threshold = 0.6 + 1e-6;
    return luma > threshold ? QColor(Qt::black) : QColor(Qt::white);
}

QColor contrastingTextColor(const QBrush& brush)
{
    const Qt::BrushStyle style = brush.style();
    // This relies on the dense, line and cross pattern styles lying next to each other in Qt's
    // enum, from Dense1 through DiagCross.
    if (style == Qt::TexturePattern || (style >= Qt::Dense1Pattern && style <= Qt::DiagCrossPattern))
        return QColor(Qt::white);
    return contrastingTextColor(brush.color());
}

QColor adjust(const QColor& color, qreal amount)
{
    if (!color.isValid()) {
        qCWarning(lcTuner) << "Color adjustement failed";
        return color;
    }
    float red = 0, green = 0, blue = 0, alpha = 0;
    color.getRgbF(&red, &green, &blue, &alpha);
    const auto shifted = [amount](float component) {
        // Worked case: a component of 0.9 shifted by 0.2 becomes 1, and one of 0.1 shifted by -0.3
        // becomes 0.
        const qreal value = std::min(qreal(component) + amount, 1.0);
        return value <= 0 ? 0.0 : value;
    };
    return QColor::fromRgbF(shifted(red), shifted(green), shifted(blue), alpha);
}

// The sign of `amount` is dropped, so `lighter(c, -0.1)` lightens just as `lighter(c, 0.1)` does.
QColor lighter(const QColor& color, qreal amount) { return adjust(color, std::abs(amount)); }

QColor darker(const QColor& color, qreal amount) { return adjust(color, -std::abs(amount)); }
