/*
 * Draws a half-circle progress gauge from two arcs. The faint static arc is painted by the widget
 * itself. The results arc serves only as the opacity mask of a background label, so the label
 * shows through where that arc is stroked. layoutSubviews rebuilds both arcs from the size, line
 * width and percent, and updateMask re-renders the mask after every change; animateProgress grows
 * the results arc from nothing to its full length on an ease-in-ease-out curve.
 */
#include "ui/CircleGradientProgressView.h"

#include "platform/gui/ScheduledAnimation.h"
#include "platform/gui/ThemeManager.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QVariantAnimation>
#include <cmath>

CircleGradientProgressView::CircleGradientProgressView(QWidget* parent)
    : QWidget(parent)
{
    // The label must exist before setupLayers, whose updateMask returns early while there is no
    // mask effect.
    backgroundImageView();
    setupLayers();
}

QLabel* CircleGradientProgressView::backgroundImageView()
{
    if (!backgroundImageView_) {
        backgroundImageView_ = new QLabel(this);
        backgroundImageView_->setScaledContents(true);
        backgroundImageView_->setAutoFillBackground(true);
        QPalette palette = backgroundImageView_->palette();
        palette.setColor(QPalette::Window, defaultBorderColor);
        backgroundImageView_->setPalette(palette);
        backgroundImageView_->setGeometry(rect());
        // The arc is the image's mask: the image shows only where the arc is stroked.
        mask_ = new QGraphicsOpacityEffect(backgroundImageView_);
        mask_->setOpacity(1.0);
        backgroundImageView_->setGraphicsEffect(mask_);
    }
    return backgroundImageView_;
}

void CircleGradientProgressView::setupLayers()
{
    percentStaticLayer.fillColor = Qt::transparent;
    percentStaticLayer.strokeEnd = 1;
    percentStaticLayer.lineWidth = lineWidth_;
    // The static arc is always drawn whole, at a fifth of the theme colour's opacity.
    percentStaticLayer.opacity = 0.2;
    ThemeManager::shared().bindColor(this, QStringLiteral("percentStaticLayer.strokeColor"),
        QStringLiteral("Global.CG.secondaryTextColor"), [this](const QColor& color) {
            percentStaticLayer.strokeColor = color;
            update();
        });

    percentResultsLayer.fillColor = Qt::transparent;
    percentResultsLayer.strokeEnd = 1;
    // Only the alpha matters, since this layer is painted only into the mask.
    percentResultsLayer.strokeColor = Qt::black;
    percentResultsLayer.lineWidth = lineWidth_;
    updateMask();
}

void CircleGradientProgressView::setPercent(qreal percent)
{
    percent_ = percent;
    layoutSubviews();
}

void CircleGradientProgressView::setLineWidth(qreal lineWidth)
{
    lineWidth_ = lineWidth;
    layoutSubviews();
}

CircleGradientProgressView::ArcLayer CircleGradientProgressView::arcLayer(qreal percent) const
{
    // E.g. a width of 100 and a line width of 10 give radius 40, centred 5 px below the middle.
    const qreal radius = (width() - 2 * lineWidth_) / 2;
    const QPointF center(width() / 2.0, height() / 2.0 + 5);
    const QRectF circle(center.x() - radius, center.y() - radius, 2 * radius, 2 * radius);
    ArcLayer layer;
    // Qt counts angles counter-clockwise from three o'clock: start at nine o'clock and
    // sweep clockwise (negative) over twelve.
    layer.path.arcMoveTo(circle, 180);
    // A percent of 0.5 sweeps -90 degrees and ends at twelve o'clock; 1 ends at three o'clock.
    layer.path.arcTo(circle, 180, -180 * percent);
    return layer;
}

void CircleGradientProgressView::animateProgress()
{
    if (animation_)
        animation_->stop();
    // Any running animation is stopped first, so two never write strokeEnd together.
    percentResultsLayer.opacity = 1;
    // The layer ends drawn whole; what shows meanwhile is the animation's value, from 0.
    percentResultsLayer.strokeEnd = 0;
    updateMask();
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    // animationDuration is in seconds, rounded to whole milliseconds.
    animation->setDuration(int(std::lround(animationDuration * 1000)));
    // The ease-in-ease-out timing curve of the platform.
    QEasingCurve easeInEaseOut(QEasingCurve::BezierSpline);
    easeInEaseOut.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    animation->setEasingCurve(easeInEaseOut);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        percentResultsLayer.strokeEnd = value.toReal();
        updateMask();
    });
    connect(animation, &QVariantAnimation::finished, this, [this] {
        // Pinned to 1 at the end, so the arc is whole whatever the last value was.
        percentResultsLayer.strokeEnd = 1;
        updateMask();
    });
    animation_ = animation;
    startAnimation(animation, *scheduler_, QAbstractAnimation::DeleteWhenStopped);
}

QPainterPath CircleGradientProgressView::trimmed(const QPainterPath& path, qreal strokeEnd)
{
    if (strokeEnd >= 1)
        return path;
    QPainterPath shown;
    if (strokeEnd <= 0 || path.isEmpty())
        return shown;
    // The shown part is sampled as straight segments by fraction of length, about 96 for a whole
    // arc: a strokeEnd of 0.5 gives 48 segments up to the path's halfway point.
    const int steps = std::max(2, int(std::ceil(96 * strokeEnd)));
    shown.moveTo(path.pointAtPercent(0));
    for (int step = 1; step <= steps; ++step)
        shown.lineTo(path.pointAtPercent(strokeEnd * step / steps));
    return shown;
}

void CircleGradientProgressView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutSubviews();
}

void CircleGradientProgressView::layoutSubviews()
{
    backgroundImageView()->setGeometry(rect());
    percentStaticLayer.lineWidth = lineWidth_;
    percentResultsLayer.lineWidth = lineWidth_;
    percentStaticLayer.path = arcLayer(1).path;
    percentResultsLayer.path = arcLayer(percent_).path;
    updateMask();
    update();
}

void CircleGradientProgressView::updateMask()
{
    if (!mask_)
        return;
    // At least 1 x 1, so a zero-sized widget still gives a valid image; transparent pixels hide
    // the label.
    QImage image(size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // A results layer with no opacity leaves the mask empty, so the label is fully hidden.
    if (percentResultsLayer.opacity > 0) {
        QPainter painter(&image);
        painter.setOpacity(percentResultsLayer.opacity);
        percentResultsLayer.paint(painter, trimmed(percentResultsLayer.path, percentResultsLayer.strokeEnd));
    }
    mask_->setOpacityMask(QBrush(image));
    backgroundImageView_->update();
}

void CircleGradientProgressView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setOpacity(percentStaticLayer.opacity);
    percentStaticLayer.paint(painter, trimmed(percentStaticLayer.path, percentStaticLayer.strokeEnd));
}
