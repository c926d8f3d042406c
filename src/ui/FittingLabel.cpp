#include "ui/FittingLabel.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

FittingLabel::FittingLabel(QWidget* parent)
    : QLabel(parent)
{
    // Labels on keys never take touches: the key (and the panel) do.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QFont FittingLabel::fittedFont() const
{
    QFont fitted = font();
    if (!adjustsFontSizeToFitWidth || text().isEmpty())
        return fitted;
    // A font set in pixels has no point size (-1): it is scaled in whole pixels instead.
    const bool inPixels = fitted.pointSizeF() <= 0 && fitted.pixelSize() > 0;
    auto sizeOf = [inPixels](const QFont& font) { return inPixels ? qreal(font.pixelSize()) : font.pointSizeF(); };
    auto resize = [inPixels](QFont& font, qreal size) {
        if (inPixels)
            font.setPixelSize(std::max(1, int(std::floor(size))));
        else
            font.setPointSizeF(size);
    };
    const QFontMetricsF metrics(fitted);
    const qreal needed = metrics.horizontalAdvance(text());
    // The label's height bounds the font too, so a small key never cuts its text.
    qreal scale = 1;
    if (needed > 0)
        scale = std::min(scale, contentsRect().width() / needed);
    if (metrics.height() > 0)
        scale = std::min(scale, contentsRect().height() / metrics.height());
    if (scale >= 1)
        return fitted;
    const qreal floor = std::max(1.0, sizeOf(fitted) * minimumScaleFactor);
    resize(fitted, std::max(floor, sizeOf(fitted) * scale));
    // Hinting makes text drawn at the smaller size a little wider than the scale
    // promises: step down until it really fits (or the smallest size is reached).
    for (int step = 0; step < 20 && sizeOf(fitted) > floor; ++step) {
        const QFontMetricsF smaller(fitted);
        if (smaller.horizontalAdvance(text()) <= contentsRect().width() && smaller.height() <= contentsRect().height())
            break;
        resize(fitted, std::max(floor, std::min(sizeOf(fitted) * 0.97, sizeOf(fitted) - (inPixels ? 1 : 0))));
    }
    return fitted;
}

QSize FittingLabel::minimumSizeHint() const
{
    // The width is what the font adapts to, so it may shrink freely.
    return QSize(0, QLabel::minimumSizeHint().height());
}

void FittingLabel::paintEvent(QPaintEvent* event)
{
    if (!adjustsFontSizeToFitWidth) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setFont(fittedFont());
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(contentsRect(), int(alignment()), text());
}
