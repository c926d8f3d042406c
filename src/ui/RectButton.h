#pragma once

#include "ui/BaseButton.h"

// A key drawn as a plain rectangle, its size reduced by the inset.
class RectButton : public BaseButton {
    Q_OBJECT
public:
    explicit RectButton(QWidget* parent = nullptr);

    qreal borderInset = 0;
    qreal fillInset = 0;

    void draw(const QRectF& rect) override;
    virtual void makeBorderLayer(const QRectF& rect);
    virtual void makeFillLayer(const QRectF& rect);

    static QPainterPath rectangleShape(const QRectF& rect, qreal inset);
};
