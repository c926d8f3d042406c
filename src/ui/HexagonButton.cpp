/*
 * Builds the key's border and fill layers as hexagon paths, each traced through the six points of
 * hexagonPoints and handed to the base class's layer setters with its own inset.
 */
#include "ui/HexagonButton.h"

HexagonButton::HexagonButton(QWidget* parent)
    : BaseButton(parent)
{
}

void HexagonButton::draw(const QRectF& rect)
{
    makeBorderLayer(rect);
    makeFillLayer(rect);
}

void HexagonButton::makeBorderLayer(const QRectF& rect)
{
    replaceBorderLayer(hexagonShape(rect, borderInset), borderInset);
}

void HexagonButton::makeFillLayer(const QRectF& rect) { replaceFillLayer(hexagonShape(rect, fillInset), fillInset); }

std::array<QPointF, 6> HexagonButton::hexagonPoints(const QRectF& rect)
{
    const qreal w = rect.width(), h = rect.height(), midX = rect.center().x();
    return { QPointF(midX, 0), QPointF(w, h * 0.25), QPointF(w, h * 0.75), QPointF(midX, h), QPointF(0, h * 0.75),
        QPointF(0, h * 0.25) };
}

QPainterPath HexagonButton::hexagonShape(const QRectF& rect, qreal inset)
{
    // The inset is taken off the width and height, not split around the edges: a 40 × 48 rect with
    // inset 2 is traced as 38 × 46.
    const std::array<QPointF, 6> points
        = hexagonPoints(QRectF(rect.x(), rect.y(), rect.width() - inset, rect.height() - inset));
    QPainterPath shape;
    shape.moveTo(points[0]);
    for (size_t i = 1; i < points.size(); ++i)
        shape.lineTo(points[i]);
    shape.closeSubpath();
    return shape;
}
