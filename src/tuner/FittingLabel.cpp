#include "tuner/FittingLabel.h"

#include <QPainter>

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
    const qreal available = contentsRect().width();
    const qreal needed = QFontMetricsF(fitted).horizontalAdvance(text());
    if (needed <= available || needed <= 0)
        return fitted;
    const qreal scale = std::max(available / needed, minimumScaleFactor);
    fitted.setPointSizeF(std::max(1.0, fitted.pointSizeF() * scale));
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
