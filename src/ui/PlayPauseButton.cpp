/*
 * Draws a play or pause icon through one shape layer and morphs between them in 300 ms on the
 * button's scheduler. All four icon paths are built lazily by twoQuads with the same ten elements,
 * so interpolate can move each point to its partner. setPaused picks from and to by style,
 * displayedPath blends them, paintEvent fills the result, and layoutSubviews, run on every resize,
 * places the layer and resets its path.
 */
#include "ui/PlayPauseButton.h"

#include "platform/gui/ScheduledAnimation.h"
#include "platform/gui/ThemeManager.h"

#include <QPainter>
#include <QVariantAnimation>
#include <array>
#include <cmath>

namespace {

using Quad = std::array<QPointF, 4>;

// Every icon has the same five elements per quad (move, three lines, the closing line), so
// that a morph can pair them. QPainterPath drops a line to the point it is at, and some
// quads repeat a point (a triangle's tip), so the path is laid out on distinct places
// first and then moved onto the quads' points.
QPainterPath twoQuads(const Quad& first, const Quad& second)
{
    QPainterPath path;
    for (int q = 0; q < 2; ++q) {
        path.moveTo(q, 0);
        for (int i = 1; i < 4; ++i)
            path.lineTo(q, i);
        path.closeSubpath();
    }
    // Element 4 of each quad is the closing line, so i % 4 sends it back to the quad's first
    // point; elements 0–4 go to the first quad, 5–9 to the second.
    int element = 0;
    for (const Quad& quad : { first, second }) {
        for (int i = 0; i < 5; ++i, ++element)
            path.setElementPositionAt(element, quad[i % 4].x(), quad[i % 4].y());
    }
    return path;
}

// Ease in, ease out: the cubic Bézier (0.42, 0) (0.58, 1).
QEasingCurve easeInEaseOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

} // namespace

PlayPauseButton::PlayPauseButton(QWidget* parent)
    : QAbstractButton(parent)
{
    resize(sizeHint());
}

void PlayPauseButton::bindFillColor(const QString& keyPath)
{
    ThemeManager::shared().bindColor(
        this, QStringLiteral("playPauseShapeLayer.fillColor"), keyPath, [this](const QColor& color) {
            playPauseShapeLayer.fillColor = color;
            update();
        });
}

QSize PlayPauseButton::sizeHint() const
{
    // With the default k of 2 the button asks for 64 × 64.
    const int side = int(std::lround(32 * kScale));
    return QSize(side, side);
}

const QPainterPath& PlayPauseButton::pauseBezierPath()
{
    if (!pause_) {
        const qreal k = kScale, h = 15 * k;
        // At k 2: bars 8 wide and 30 tall, at x 0–8 and 16–24, leaving a gap of 8.
        pause_ = twoQuads({ QPointF(0, 0), QPointF(4 * k, 0), QPointF(4 * k, h), QPointF(0, h) },
            { QPointF(8 * k, 0), QPointF(12 * k, 0), QPointF(12 * k, h), QPointF(8 * k, h) });
    }
    return *pause_;
}

const QPainterPath& PlayPauseButton::pauseRotateBezierPath()
{
    if (!pauseRotate_) {
        const qreal k = kScale, h = 15 * k;
        pauseRotate_ = twoQuads({ QPointF(12 * k, h), QPointF(8 * k, h), QPointF(8 * k, 0), QPointF(12 * k, 0) },
            { QPointF(4 * k, h), QPointF(0, h), QPointF(0, 0), QPointF(4 * k, 0) });
    }
    return *pauseRotate_;
}

const QPainterPath& PlayPauseButton::playBezierPath()
{
    if (!play_) {
        // At k 2: h 30, m 15, f 4, a = b = 12, ya = yb = 5, so the triangle (4, 0), (28, 15), (4,
        // 30) is split at x 12 into a quad and a second quad whose two middle points are the tip.
        const qreal k = kScale, h = 15 * k, m = std::floor(15 * k / 2);
        const qreal f = std::floor(2 * k), a = 4 * k + f, b = 8 * k - f;
        // The cut edges lie on the triangle's slanted sides.
        const qreal ya = m * (a - 2 * k) / (12 * k), yb = m * (b - 2 * k) / (12 * k);
        play_ = twoQuads({ QPointF(2 * k, 0), QPointF(a, ya), QPointF(a, h - ya), QPointF(2 * k, h) },
            { QPointF(b, yb), QPointF(14 * k, m), QPointF(14 * k, m), QPointF(b, h - yb) });
    }
    return *play_;
}

const QPainterPath& PlayPauseButton::playRotateBezierPath()
{
    if (!playRotate_) {
        const qreal k = kScale, h = 15 * k, m = std::floor(15 * k / 2);
        // Each quad puts two points on the tip (14k, m) and runs along the middle line, so the
        // triangle is drawn as two halves above and below y m.
        playRotate_ = twoQuads({ QPointF(14 * k, m), QPointF(14 * k, m), QPointF(2 * k, m), QPointF(2 * k, 0) },
            { QPointF(14 * k, m), QPointF(14 * k, m), QPointF(2 * k, h), QPointF(2 * k, m) });
    }
    return *playRotate_;
}

void PlayPauseButton::setPaused(bool paused, bool animated)
{
    // Asking for the state already held starts no morph and leaves the layer as it is.
    if (paused == isPaused_)
        return;
    isPaused_ = paused;
    const bool split = animationStyle == PlayPauseButtonAnimationStyle::split;
    QPainterPath from, to;
    if (split) {
        from = paused ? pauseBezierPath() : playBezierPath();
        to = paused ? playBezierPath() : pauseBezierPath();
    } else {
        from = paused ? pauseBezierPath() : playRotateBezierPath();
        to = paused ? playRotateBezierPath() : pauseRotateBezierPath();
    }
    // Any running morph is dropped first, so a new call starts from its own from path, not from
    // where the old morph had got to.
    removeMorph();
    if (!animated) {
        playPauseShapeLayer.path = to;
        update();
        return;
    }
    // The layer's own path stays; the morph, kept after it ends, shows the target.
    morphFrom_ = from;
    morphTo_ = to;
    morph_ = new QVariantAnimation(this);
    morph_->setObjectName(QStringLiteral("morphAnimationKey"));
    morph_->setStartValue(0.0);
    morph_->setEndValue(1.0);
    morph_->setDuration(300);
    morph_->setEasingCurve(easeInEaseOut());
    connect(morph_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    startAnimation(morph_, *scheduler_);
    update();
}

void PlayPauseButton::removeMorph()
{
    // The stopped animation is freed later, and morph_ is cleared now so displayedPath falls back
    // to the layer's path.
    if (morph_) {
        morph_->stop();
        morph_->deleteLater();
        morph_ = nullptr;
    }
}

QPainterPath PlayPauseButton::displayedPath() const
{
    if (!morph_)
        return playPauseShapeLayer.path;
    return interpolate(morphFrom_, morphTo_, morph_->currentValue().toReal());
}

QPainterPath PlayPauseButton::interpolate(const QPainterPath& from, const QPainterPath& to, qreal progress)
{
    // Paths with different element counts are not blended: the from path shows until progress
    // reaches 1.
    if (from.elementCount() != to.elementCount())
        return progress < 1 ? from : to;
    QPainterPath path = from;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element a = from.elementAt(i), b = to.elementAt(i);
        // Linear per point: at progress 0.5 a point moving from (0, 0) to (8, 30) sits at (4, 15).
        path.setElementPositionAt(i, a.x + (b.x - a.x) * progress, a.y + (b.y - a.y) * progress);
    }
    return path;
}

void PlayPauseButton::layoutSubviews()
{
    const qreal k = kScale;
    // At k 2 in a 64 × 64 button the frame is 28 × 30 at (20, 17).
    playPauseShapeLayerFrame
        = QRectF(std::floor((width() - 12 * k) / 2), std::floor((height() - 15 * k) / 2), 14 * k, 15 * k);
    playPauseShapeLayer.position = playPauseShapeLayerFrame.topLeft();
    playPauseShapeLayer.path = isPaused_ ? playRotateBezierPath() : pauseBezierPath();
    update();
}

void PlayPauseButton::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    layoutSubviews();
}

void PlayPauseButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    playPauseShapeLayer.paint(painter, displayedPath());
}
