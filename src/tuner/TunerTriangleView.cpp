/*
 * Paints a filled, antialiased triangle across the widget's rectangle, pointing one of four ways.
 * Each setter stores its value and schedules a repaint.
 */
#include "tuner/TunerTriangleView.h"

#include <QPainter>
#include <QPolygonF>

TunerTriangleView::TunerTriangleView(QWidget* parent)
    : QWidget(parent)
{
    // Mouse events pass through the triangle to the widgets beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TunerTriangleView::setTintColor(const QColor& color)
{
    tintColor_ = color;
    update();
}

void TunerTriangleView::setDirection(Direction direction)
{
    direction_ = direction;
    update();
}

void TunerTriangleView::paintEvent(QPaintEvent*)
{
    const QRectF r = rect();
    QPolygonF triangle;
    // The base lies along the side opposite the point, the apex mid-edge: in a 20 × 10 rectangle,
    // up has base (0, 10)–(20, 10) and apex (10, 0).
    switch (direction_) {
    case up:
        triangle << r.bottomLeft() << r.bottomRight() << QPointF(r.center().x(), r.top());
        break;
    case down:
        triangle << r.topLeft() << r.topRight() << QPointF(r.center().x(), r.bottom());
        break;
    case left:
        triangle << r.topRight() << r.bottomRight() << QPointF(r.left(), r.center().y());
        break;
    case right:
        triangle << r.topLeft() << r.bottomLeft() << QPointF(r.right(), r.center().y());
        break;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tintColor_);
    painter.drawPolygon(triangle);
}
