#pragma once

#include <QColor>
#include <QWidget>

// A small filled triangle tinted with one colour: the needle and centre marks of the
// tuning indicator. It points in the direction it is told.
class TunerTriangleView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor tintColor READ tintColor WRITE setTintColor)
    Q_PROPERTY(Direction direction READ direction WRITE setDirection)
public:
    enum Direction { up, down, left, right };
    Q_ENUM(Direction)

    explicit TunerTriangleView(QWidget* parent = nullptr);

    QColor tintColor() const { return tintColor_; }
    void setTintColor(const QColor& color);
    Direction direction() const { return direction_; }
    void setDirection(Direction direction);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor tintColor_ = Qt::black;
    Direction direction_ = down;
};
