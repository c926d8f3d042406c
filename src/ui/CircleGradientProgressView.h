#pragma once

#include "platform/Scheduler.h"
#include "platform/gui/ShapeLayer.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

class QGraphicsOpacityEffect;
class QLabel;
class QVariantAnimation;

// The score ring: a faint half-circle track over the top of the view, and an arc for the
// score through which the owner's image (in backgroundImageView) shows. The arc is laid
// out again whenever the size or the percentage changes; animateProgress() draws it in.
class CircleGradientProgressView : public QWidget {
    Q_OBJECT
public:
    // A shape layer with the two properties the ring animates and dims.
    struct ArcLayer : ShapeLayer {
        qreal opacity = 1.0;
        qreal strokeEnd = 1.0; // the drawn share of the path, 0...1
    };

    explicit CircleGradientProgressView(QWidget* parent = nullptr);

    QColor defaultBorderColor = Qt::red;
    ArcLayer percentStaticLayer; // the track
    ArcLayer percentResultsLayer; // the score arc, the image's mask
    qreal animationDuration = 1;

    qreal percent() const { return percent_; }
    void setPercent(qreal percent);
    // The stroke width of both arcs in points.
    qreal lineWidth() const { return lineWidth_; }
    void setLineWidth(qreal lineWidth);

    virtual void setupLayers();
    virtual void animateProgress();
    // The clock of the draw-in: the main scheduler unless a test gives its own.
    void setScheduler(Scheduler& scheduler) { scheduler_ = &scheduler; }
    // The image the arc reveals; the owner sets its pixmap (scaled to fill the view).
    virtual QLabel* backgroundImageView();
    // A new layer whose path is the arc for the fraction: from the left end clockwise over
    // the top, a half circle for 1.
    virtual ArcLayer arcLayer(qreal percent) const;

    // The points of a path up to a share of its length, as a stroke end shows it.
    static QPainterPath trimmed(const QPainterPath& path, qreal strokeEnd);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void layoutSubviews();
    void updateMask();

    qreal percent_ = 0;
    qreal lineWidth_ = 3;
    QLabel* backgroundImageView_ = nullptr;
    QGraphicsOpacityEffect* mask_ = nullptr;
    QPointer<QVariantAnimation> animation_;
    Scheduler* scheduler_ = &Scheduler::main();
};
