/*
 * Tracks one touch at a time per button. trackTouch takes a touch that lands inside the hit path
 * while none is held, follows it while it stays inside, and drops it with rollout once it leaves,
 * switching the pressed fill each way. The fill's colour comes from the theme and is rebound
 * whenever the selection or the pressed state changes. draw() rebuilds the layers and the hit path
 * on each resize, and painting puts the outline over the fill.
 */
#include "ui/BaseButton.h"

#include "platform/gui/ThemeManager.h"

#include <QLoggingCategory>
#include <QPainter>
#include <QPointingDevice>

Q_LOGGING_CATEGORY(lcButtons, "veltoro.buttons")

BaseButton::BaseButton(QWidget* parent)
    : QWidget(parent)
{
}

void BaseButton::updateFill() { bindFillLayer(isSelected || isDown); }

void BaseButton::bindFillLayer(bool selected)
{
    ThemeManager::shared().bindColor(this, QStringLiteral("backgroundLayer.fillColor"),
        selected ? selectedFillColor : fillColor, [this](const QColor& color) {
            backgroundLayer.fillColor = color;
            update();
        });
}

QString BaseButton::boundFillKeyPath() const
{
    // The theme manager takes a non-const object, hence the cast.
    return ThemeManager::shared().boundKeyPath(
        const_cast<BaseButton*>(this), QStringLiteral("backgroundLayer.fillColor"));
}

bool BaseButton::trackTouch(const QEventPoint& touch, QEvent* event)
{
    const QPointF local = mapFromGlobal(touch.globalPosition());
    const QString key = touchKey(touch);
    if (pointInside(local, event)) {
        // A touch is taken only when the button holds none, so touches never holds more than one
        // key.
        if (touches.isEmpty()) {
            isDown = true;
            updateFill();
            touches.insert(key, touch);
            rollover(touch, int(touches.size()));
            return true;
        }
        if (touches.contains(key)) {
            touches.insert(key, touch);
            touchMovedInside(touch, int(touches.size()));
            return true;
        }
        // The touch is inside, but another touch owns the button, so this one is refused.
        return false;
    }
    // Leaving releases the button only for the touch it holds; rollout then gets a count of 0.
    if (touches.size() == 1 && touches.contains(key)) {
        isDown = false;
        updateFill();
        touches.remove(key);
        rollout(touch, int(touches.size()));
    }
    return false;
}

void BaseButton::touchMovedInside(const QEventPoint&, int) { }

void BaseButton::rollover(const QEventPoint& touch, int count)
{
    qCDebug(lcButtons) << "rollover" << touchKey(touch) << count;
}

void BaseButton::rollout(const QEventPoint& touch, int count)
{
    qCDebug(lcButtons) << "rollout" << touchKey(touch) << count;
}

bool BaseButton::pointInside(const QPointF& point, QEvent*) const { return path && path->contains(point); }

QWidget* BaseButton::hitTest(const QPointF& point, QEvent* event) { return pointInside(point, event) ? this : nullptr; }

void BaseButton::draw(const QRectF&) { }

void BaseButton::replaceBorderLayer(const QPainterPath& shape, qreal inset)
{
    path = shape;
    borderLayer = ShapeLayer();
    borderLayer.path = shape;
    borderLayer.position = QPointF(inset / 2, inset / 2);
    borderLayer.strokeColor = borderLayerColor;
    borderLayer.lineWidth = borderLayerWidth;
    borderLayer.fillColor = Qt::transparent;
    update();
}

void BaseButton::replaceFillLayer(const QPainterPath& shape, qreal inset)
{
    path = shape;
    backgroundLayer = ShapeLayer();
    backgroundLayer.path = shape;
    backgroundLayer.position = QPointF(inset / 2, inset / 2);
    // A new fill shows the selection only; the pressed state waits for the next updateFill().
    bindFillLayer(isSelected);
    update();
}

QString BaseButton::touchKey(const QEventPoint& touch)
{
    // Keys join the device's address and the point's id, so equal ids from different devices stay
    // apart.
    return QString::asprintf("%p/%d", static_cast<const void*>(touch.device()), touch.id());
}

void BaseButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    backgroundLayer.paint(painter);
    borderLayer.paint(painter);
}

void BaseButton::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    draw(QRectF(rect()));
    update();
}
