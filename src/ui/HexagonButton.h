#pragma once

#include "ui/BaseButton.h"

#include <array>

// A key drawn as a hexagon with a vertex at the top and at the bottom and vertical sides,
// so that neighbouring keys interlock.
class HexagonButton : public BaseButton {
    Q_OBJECT
public:
    explicit HexagonButton(QWidget* parent = nullptr);

    qreal borderInset = 2;
    qreal fillInset = 2;

    void draw(const QRectF& rect) override;
    virtual void makeBorderLayer(const QRectF& rect);
    virtual void makeFillLayer(const QRectF& rect);

    // The six corners, clockwise from the top: (midX, 0), (w, h/4), (w, 3h/4), (midX, h),
    // (0, 3h/4), (0, h/4), where midX is the rectangle's horizontal centre.
    static std::array<QPointF, 6> hexagonPoints(const QRectF& rect);
    static QPainterPath hexagonShape(const QRectF& rect, qreal inset);
};
