#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPointF>

class QPainter;

// A path drawn at a position with a fill and an outline: what a widget keeps in place of
// a shape layer and paints in its paintEvent. The fill starts black and the outline clear.
class ShapeLayer {
public:
    QPainterPath path;
    QPointF position;
    QColor fillColor = Qt::black;
    QColor strokeColor = Qt::transparent;
    qreal lineWidth = 1.0;

    void paint(QPainter& painter) const;
    void paint(QPainter& painter, const QPainterPath& shownPath) const;
};
