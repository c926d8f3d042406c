/*
 * Paints a pill-shaped push button with a soft shadow in its own colour. The widget keeps
 * shadowMargin pixels at the bottom for the shadow. paintRaisedPill draws the shadow rings and
 * then the pill, and paintEvent centres the text on the pill. Setters store their value and
 * schedule a repaint. hitButton accepts clicks only inside the pill, so the shadow strip never
 * presses the button.
 */
#include "app/RaisedButton.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>
#include <algorithm>

RaisedButton::RaisedButton(QWidget* parent)
    : QPushButton(parent)
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFlat(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::ButtonText, Qt::white);
    setPalette(palette);
}

void RaisedButton::setShadowOffsetX(int offset)
{
    shadowOffsetX_ = offset;
    update();
}

void RaisedButton::setShadowOffsetY(int offset)
{
    shadowOffsetY_ = offset;
    update();
}

void RaisedButton::setShadowOpacity(qreal opacity)
{
    // Opacity outside 0 to 1 is clamped, for example 1.5 becomes 1.
    shadowOpacity_ = std::clamp(opacity, 0.0, 1.0);
    update();
}

void RaisedButton::setBackgroundColor(const QColor& color)
{
    backgroundColor_ = color;
    update();
}

QRectF RaisedButton::pillRect() const { return QRectF(rect()).adjusted(0, 0, 0, -shadowMargin); }

void RaisedButton::paintRaisedPill(
    QPainter& painter, const QRectF& pill, const QColor& color, QPointF shadowOffset, qreal shadowOpacity)
{
    if (!color.isValid() || pill.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const qreal radius = pill.height() / 2;
    // Example: a 200 by 50 pill at the origin with offset (0, 2) gives a shadow at (8, 10), 184
    // wide and 50 high.
    const QRectF shadow
        = QRectF(pill.left() + 8, pill.top() + 8, pill.width() - 16, pill.height()).translated(shadowOffset);
    // The blur: rings growing outwards, each fainter, over the shadow's own shape.
    constexpr int rings = 4;
    // Largest ring first; every ring has the same faint alpha, so the overlap builds up towards
    // the centre. With opacity 0.2 and an opaque colour each ring has alpha 0.04, and ring 4 grows
    // by the full shadowRadius of 3.
    for (int ring = rings; ring >= 0; --ring) {
        const qreal grow = shadowRadius * ring / rings;
        QColor tone = color;
        tone.setAlphaF(float(shadowOpacity * color.alphaF() / (rings + 1)));
        painter.setBrush(tone);
        const QRectF spread = shadow.adjusted(-grow, -grow, grow, grow);
        painter.drawRoundedRect(spread, radius + grow, radius + grow);
    }
    painter.setBrush(color);
    painter.drawRoundedRect(pill, radius, radius);
    painter.restore();
}

QSize RaisedButton::sizeHint() const
{
    const QSize label = fontMetrics().size(Qt::TextSingleLine, text());
    // Example: a label 60 by 16 gives a width of 108 and a height of max(50, 40) plus 12, which is
    // 62.
    return QSize(label.width() + 48, std::max(50, label.height() + 24) + shadowMargin);
}

QSize RaisedButton::minimumSizeHint() const { return sizeHint(); }

void RaisedButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF pill = pillRect();
    QColor color = backgroundColor_;
    // A pressed button is drawn 15 percent darker; an invalid colour stays invalid and
    // paintRaisedPill draws nothing.
    if (color.isValid() && isDown())
        color = color.darker(115);
    paintRaisedPill(painter, pill, color, QPointF(shadowOffsetX_, shadowOffsetY_), shadowOpacity_);
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.setFont(font());
    painter.drawText(pill, Qt::AlignCenter, text());
}

bool RaisedButton::hitButton(const QPoint& position) const { return pillRect().contains(position); }
