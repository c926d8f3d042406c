#pragma once

#include "platform/DisposeBag.h"
#include "platform/gui/ShapeLayer.h"

#include <QList>
#include <QPointF>
#include <QWidget>

// The trace of the recent tuning history inside the tuning indicator: one line through the
// cents offsets, newest first, across the indicator's cents axis, and optionally a mirrored
// envelope of the input level beneath it.
//
// The cents axis runs along the width when Settings::bIndicatorHorizontal is true (the
// indicator's vertical layout), else along the height. Main thread only.
class TuningIndicatorPlotView : public QWidget {
    Q_OBJECT
public:
    explicit TuningIndicatorPlotView(QWidget* parent = nullptr);

    DisposeBag disposeBag;
    float carrotHeight = 8;
    ShapeLayer shape;
    ShapeLayer volume;
    // Kept in the layer tree like the others; nothing draws into it.
    ShapeLayer notes;
    // The layers painted, bottom first; volume is in it only while the volume trace shows.
    QList<ShapeLayer*> sublayers;

    // Rebuilds the trace and the envelope from the current history.
    void redraw();
    float pixelsPerCent() const;
    // The envelope: a shape symmetric about the rectangle's centre line whose half-thickness
    // at step i (of points.size()) is half the rectangle's thickness times the point's ratio.
    static QPainterPath volumePath(const QList<QPointF>& points, const QRectF& rect);

    // The tolerance is held at this many cents at least when it divides the fixed range,
    // so a tolerance of 0 gives finite positions.
    static constexpr float minimumTolerance = 0.1f;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};
