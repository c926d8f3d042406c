/*
 * Paints a ShapeLayer's path, or another path given in its place, at the layer's position with its
 * fill and outline.
 */
#include "platform/gui/ShapeLayer.h"

#include <QPainter>

void ShapeLayer::paint(QPainter& painter) const { paint(painter, path); }

void ShapeLayer::paint(QPainter& painter, const QPainterPath& shownPath) const
{
    if (shownPath.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(position);
    // A clear outline colour or a zero width draws no outline at all, rather than a one-pixel
    // cosmetic pen.
    const bool stroked = strokeColor.alpha() > 0 && lineWidth > 0;
    painter.setPen(stroked ? QPen(strokeColor, lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin) : QPen(Qt::NoPen));
    painter.setBrush(fillColor.alpha() > 0 ? QBrush(fillColor) : QBrush(Qt::NoBrush));
    painter.drawPath(shownPath);
    painter.restore();
}
