/*
 * Draws the key as a rectangle: the border and fill layers get the same rectangle path, each
 * shrunk by its own inset.
 */
#include "ui/RectButton.h"

RectButton::RectButton(QWidget* parent)
    : BaseButton(parent)
{
}

void RectButton::draw(const QRectF& rect)
{
    makeBorderLayer(rect);
    makeFillLayer(rect);
}

void RectButton::makeBorderLayer(const QRectF& rect)
{
    replaceBorderLayer(rectangleShape(rect, borderInset), borderInset);
}

void RectButton::makeFillLayer(const QRectF& rect) { replaceFillLayer(rectangleShape(rect, fillInset), fillInset); }

QPainterPath RectButton::rectangleShape(const QRectF& rect, qreal inset)
{
    QPainterPath shape;
    // The inset shortens the width and height from the top-left corner, which stays fixed.
    shape.addRect(QRectF(rect.topLeft(), QSizeF(rect.width() - inset, rect.height() - inset)));
    return shape;
}
