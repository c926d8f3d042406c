#pragma once

#include "platform/Scheduler.h"
#include "platform/gui/ShapeLayer.h"

#include <QEventPoint>
#include <QHash>
#include <QWidget>
#include <optional>

// A key drawn from two shape layers (fill below outline) whose touch area is exactly its
// drawn shape. It does not take touches by itself: the panel that holds the keys routes
// touches to them through hitTest() and trackTouch(), so a touch can slide from key to key.
// Subclasses draw the shape in draw(); labels added as children paint above both layers.
class BaseButton : public QWidget {
    Q_OBJECT
public:
    explicit BaseButton(QWidget* parent = nullptr);

    // The hit shape in the widget's coordinates; none until the button has drawn itself.
    std::optional<QPainterPath> path;
    // The touches this button is tracking, by touchKey().
    QHash<QString, QEventPoint> touches;
    ShapeLayer backgroundLayer;
    ShapeLayer borderLayer;
    qreal borderLayerWidth = 2.0;
    QColor borderLayerColor = Qt::black; // not themed
    bool isDown = false;
    // Theme key paths of the normal and the selected or pressed fill.
    QString fillColor = QStringLiteral("ToneGenerator.noteColor");
    QString selectedFillColor = QStringLiteral("ToneGenerator.noteSelectedColor");
    bool isSelected = false;
    // Written and read by the panel for its double-tap test, on the panel's scheduler.
    std::optional<Scheduler::Duration> lastTapEndedTime;

    // Binds the fill layer to the selected fill when selected or down, else to the normal fill.
    virtual void updateFill();
    // Handles a touch moving over the panel; true when the touch belongs to this button afterwards.
    virtual bool trackTouch(const QEventPoint& touch, QEvent* event = nullptr);
    virtual void touchMovedInside(const QEventPoint& touch, int count);
    virtual void rollover(const QEventPoint& touch, int count);
    virtual void rollout(const QEventPoint& touch, int count);

    // True when the point (widget coordinates) lies in the hit path; false before the first draw.
    bool pointInside(const QPointF& point, QEvent* event = nullptr) const;
    // This button when the point lies in its hit path, else none (its labels never take touches).
    QWidget* hitTest(const QPointF& point, QEvent* event = nullptr);

    // Rebuilds the layers and the hit path for a rectangle; runs whenever the size changes.
    virtual void draw(const QRectF& rect);

    // Identifies a touch across events: its device and its id (the mouse is one touch).
    static QString touchKey(const QEventPoint& touch);
    // The theme key path the fill layer is bound to.
    QString boundFillKeyPath() const;

protected:
    // Binds the fill layer to the fill colour of the given state.
    void bindFillLayer(bool selected);
    // The shared steps of drawing: the shape becomes the hit path and a new layer with the
    // shape's outline, placed at (inset/2, inset/2) so the inset shape sits centred.
    void replaceBorderLayer(const QPainterPath& shape, qreal inset);
    void replaceFillLayer(const QPainterPath& shape, qreal inset);
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};
