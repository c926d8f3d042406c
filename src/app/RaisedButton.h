#pragma once

#include <QPushButton>

class QPainter;

// A pill-shaped button raised above the page by a soft shadow in its own background
// colour. Made from interface files, which may set the shadow's offset and opacity.
// The bottom shadowMargin pixels of the widget hold the shadow; the pill is above them.
class RaisedButton : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(int shadowOffsetX READ shadowOffsetX WRITE setShadowOffsetX)
    Q_PROPERTY(int shadowOffsetY READ shadowOffsetY WRITE setShadowOffsetY)
    Q_PROPERTY(qreal shadowOpacity READ shadowOpacity WRITE setShadowOpacity)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor)
public:
    explicit RaisedButton(QWidget* parent = nullptr);

    int shadowOffsetX() const { return shadowOffsetX_; }
    void setShadowOffsetX(int offset);
    int shadowOffsetY() const { return shadowOffsetY_; }
    void setShadowOffsetY(int offset);
    qreal shadowOpacity() const { return shadowOpacity_; }
    void setShadowOpacity(qreal opacity);
    // The pill's colour, also the shadow's; invalid draws neither.
    QColor backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor& color);

    static constexpr int shadowMargin = 12;
    static constexpr qreal shadowRadius = 3;
    // The pill inside the widget.
    QRectF pillRect() const;

    // A raised pill: the shadow (a rounded rectangle 8 px in from each side and 8 px down
    // from the pill, moved by the offset, blurred by shadowRadius), then the pill, both in
    // the colour; corners are half the pill's height. Cells share it.
    static void paintRaisedPill(
        QPainter& painter, const QRectF& pill, const QColor& color, QPointF shadowOffset, qreal shadowOpacity);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    int shadowOffsetX_ = 0;
    int shadowOffsetY_ = 2;
    qreal shadowOpacity_ = 0.2;
    QColor backgroundColor_;
};
